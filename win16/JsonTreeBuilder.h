#pragma once

// Builds a JSON tree from the parser's events, as nlohmann's own builder does, but with
// what a strict reader needs on top: a bound on the nesting depth, checked before each
// array or object is opened (so that no input can exhaust the memory or the stack),
// refusal of a key given twice in one object, and the JSON path of the place where
// reading stopped.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace win16 {

class JsonTreeBuilder : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit JsonTreeBuilder(std::size_t maxDepth) : maxDepth_(maxDepth) {}

    bool null() override { return add(nullptr); }
    bool boolean(bool value) override { return add(value); }
    bool number_integer(number_integer_t value) override { return add(value); }
    bool number_unsigned(number_unsigned_t value) override { return add(value); }
    bool number_float(number_float_t value, const string_t&) override { return add(value); }
    bool string(string_t& value) override { return add(std::move(value)); }
    bool binary(binary_t& value) override { return add(std::move(value)); }
    bool start_object(std::size_t) override { return open(nlohmann::json::object()); }
    bool key(string_t& name) override;
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(nlohmann::json::array()); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t position, const std::string& lastToken,
                     const nlohmann::detail::exception& error) override;

    // After a failed parse: where and why. The path is empty at the top of the document.
    const std::string& errorPath() const { return errorPath_; }
    const std::string& errorText() const { return errorText_; }

    nlohmann::json& document() { return document_; }

private:
    struct Frame {
        nlohmann::json* container;
        std::string key; // the key being read, in an object
    };

    bool add(nlohmann::json value);
    bool open(nlohmann::json container);
    bool close();
    bool fail(std::string text);
    nlohmann::json* place(nlohmann::json value);
    std::string path() const;

    std::size_t maxDepth_;
    nlohmann::json document_;
    std::vector<Frame> open_;
    std::string errorPath_;
    std::string errorText_;
};

} // namespace win16
