#include "win16/JsonTreeBuilder.h"

#include <string_view>

namespace win16 {

bool JsonTreeBuilder::key(string_t& name) {
    Frame& frame = open_.back();
    frame.key = std::move(name);
    if (frame.container->contains(frame.key)) {
        return fail("key given twice");
    }
    return true;
}

// The parser's message without its "[json.exception.parse_error.101] " tag.
bool JsonTreeBuilder::parse_error(std::size_t, const std::string&,
                                  const nlohmann::detail::exception& error) {
    std::string_view message = error.what();
    if (const auto tagEnd = message.find("] "); tagEnd != std::string_view::npos) {
        message.remove_prefix(tagEnd + 2);
    }
    return fail("invalid JSON: " + std::string(message));
}

bool JsonTreeBuilder::add(nlohmann::json value) {
    place(std::move(value));
    return true;
}

bool JsonTreeBuilder::open(nlohmann::json container) {
    if (open_.size() >= maxDepth_) {
        return fail("nested deeper than " + std::to_string(maxDepth_) + " levels");
    }
    open_.push_back(Frame{place(std::move(container)), {}});
    return true;
}

bool JsonTreeBuilder::close() {
    open_.pop_back();
    return true;
}

bool JsonTreeBuilder::fail(std::string text) {
    errorPath_ = path();
    errorText_ = std::move(text);
    return false;
}

// Only the innermost open container grows, so the pointers to the outer ones stay valid.
nlohmann::json* JsonTreeBuilder::place(nlohmann::json value) {
    if (open_.empty()) {
        document_ = std::move(value);
        return &document_;
    }
    Frame& frame = open_.back();
    if (frame.container->is_array()) {
        frame.container->push_back(std::move(value));
        return &frame.container->back();
    }
    nlohmann::json& slot = (*frame.container)[frame.key];
    slot = std::move(value);
    return &slot;
}

// The place of the value being read: in an array the element after the last one
// completed, in an object the current key.
std::string JsonTreeBuilder::path() const {
    std::string text;
    for (std::size_t i = 0; i < open_.size(); ++i) {
        const Frame& frame = open_[i];
        if (frame.container->is_array()) {
            const bool innermost = i + 1 == open_.size();
            const std::size_t index = frame.container->size() - (innermost ? 0 : 1);
            text.append("[").append(std::to_string(index)).append("]");
        } else if (!frame.key.empty() || i + 1 < open_.size()) {
            text.append(text.empty() ? "" : ".").append(frame.key);
        }
    }
    return text;
}

} // namespace win16
