// What `quarrow --list --snapshot FILE` must do at the least, written as plainly as it can be
// with simdjson's on-demand parser: the file read, and for each top-level window a line of
// its entry text and handle, then a line for each of its descendants, two spaces in, depth
// first; the same lines, escaped alike, for a snapshot whose texts are ASCII or UTF-8. Nothing
// is checked beyond what the walk needs, and no window is kept.
//
// Usage: bench_simdjson_list FILE

#include <simdjson.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

// The window manager's buffers hold 127 bytes and a NUL; a cut never splits a character.
std::string_view cut(std::string_view text) {
    if (text.size() <= 127) {
        return text;
    }
    std::size_t end = 127;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

void appendEscaped(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\\') {
            out += "\\\\";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte < 0x20 || byte == 0x7F || (i == 0 && byte == ' ')) {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else if (byte == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            const auto c1 = static_cast<unsigned char>(text[++i]); // U+0080..U+009F
            out += "\\x";
            out += kHex[c1 >> 4];
            out += kHex[c1 & 0xF];
        } else {
            out += static_cast<char>(byte);
        }
    }
}

struct Lister {
    std::string out;
    std::string text;

    // A window's line, then its descendants' lines (none below a hidden top-level window). A
    // writer gives the keys in any order ("children" first, alphabetically): the window is
    // read once for its own keys, and again for its children where it has any.
    void window(simdjson::ondemand::object window, bool topLevel) {
        std::string_view title;
        std::string_view className;
        std::uint64_t handle = 0;
        bool hasChildren = false;
        for (auto field : window) {
            const std::string_view key = field.unescaped_key().value();
            if (key == "title") {
                title = field.value().get_string().value();
            } else if (key == "class") {
                className = field.value().get_string().value();
            } else if (key == "handle") {
                handle = field.value().get_uint64().value();
            } else if (key == "children") {
                hasChildren = true;
            }
        }
        text.clear();
        const bool hidden =
            title.empty() && (className.find("#32") != std::string_view::npos ||
                              (topLevel && className.find("#42") != std::string_view::npos));
        if (hidden && topLevel) {
            return; // with everything below it
        }
        if (!hidden) {
            if (!title.empty()) {
                appendEscaped(text, cut(title));
            } else {
                text += "{ ClassName: ";
                appendEscaped(text, cut(className));
                text += " }";
            }
            line(topLevel ? 0 : 2, handle);
        }
        if (hasChildren) {
            window.reset();
            for (auto child : window["children"].get_array()) {
                this->window(child.get_object().value(), false);
            }
        }
    }

    void line(int indent, std::uint64_t handle) {
        out.append(static_cast<std::size_t>(indent), ' ');
        out += text;
        out += '\t';
        out += std::to_string(handle);
        out += '\n';
        if (out.size() >= (1 << 16)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: bench_simdjson_list FILE\n", stderr);
        return 2;
    }
    simdjson::padded_string file;
    if (simdjson::padded_string::load(argv[1]).get(file) != simdjson::SUCCESS) {
        std::fprintf(stderr, "bench_simdjson_list: cannot read %s\n", argv[1]);
        return 1;
    }
    simdjson::ondemand::parser parser;
    Lister lister;
    try {
        simdjson::ondemand::document document = parser.iterate(file);
        for (auto top : document["windows"].get_array()) {
            lister.window(top.get_object().value(), true);
        }
    } catch (const simdjson::simdjson_error& error) {
        std::fprintf(stderr, "bench_simdjson_list: %s\n", error.what());
        return 1;
    }
    std::fwrite(lister.out.data(), 1, lister.out.size(), stdout);
    return 0;
}
