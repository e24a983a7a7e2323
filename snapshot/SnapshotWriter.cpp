#include "snapshot/Snapshot.h"

#include "win16/CodePageBytes.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <unordered_set>

namespace win16 {

namespace {

// Keys in the order the format lists them, so that the file reads as written by hand.
using Json = nlohmann::ordered_json;

// A UTF-8 text that is not valid UTF-8 is written as it is shown: each stray byte as U+FFFD.
std::string utf8(const std::string& text, CodePage page) {
    return utf8Text(text, page);
}

std::string hex(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string digits;
    digits.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        digits.push_back(kDigits[byte >> 4]);
        digits.push_back(kDigits[byte & 0x0F]);
    }
    return digits;
}

std::string base64(std::string_view bytes) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            group = (group << 8) | (k < count ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        }
        for (std::size_t k = 0; k < 4; ++k) {
            text.push_back(k <= count ? kDigits[(group >> (18 - 6 * k)) & 0x3F] : '=');
        }
    }
    return text;
}

Json moduleJson(const Module& module, CodePage page) {
    return Json{{"handle", module.handle}, {"file", utf8(module.file, page)}};
}

Json iconJson(const Icon& icon, const std::string& path) {
    if (icon.png.empty()) {
        throw SnapshotError("", path + ".png", "the icon has no image");
    }
    return Json{{"handle", icon.handle}, {"png", base64(icon.png)}};
}

Json classJson(const WindowClass& windowClass, CodePage page) {
    Json json{{"name", utf8(windowClass.name, page)},
              {"module", windowClass.module},
              {"icon", windowClass.icon},
              {"style", windowClass.style},
              {"clsExtra", windowClass.clsExtra},
              {"wndExtra", windowClass.wndExtra}};
    if (!windowClass.clsExtraBytes.empty()) {
        json["clsExtraBytes"] = hex(windowClass.clsExtraBytes);
    }
    return json;
}

Json windowsJson(const std::vector<Window>& windows, const std::string& path, int level,
                 CodePage page);

Json windowJson(const Window& window, const std::string& path, int level, CodePage page) {
    if (level > kMaxChildLevels) {
        throw SnapshotError(
            "", path, "windows nested deeper than " + std::to_string(kMaxChildLevels) + " levels");
    }
    Json json{{"handle", window.handle}, {"class", utf8(window.className, page)}};
    if (window.classIndex) {
        json["classIndex"] = *window.classIndex;
    }
    json["title"] = utf8(window.title, page);
    if (!window.wndExtraBytes.empty()) {
        json["wndExtraBytes"] = hex(window.wndExtraBytes);
    }
    if (!window.children.empty()) {
        json["children"] = windowsJson(window.children, path + ".children", level + 1, page);
    }
    return json;
}

Json windowsJson(const std::vector<Window>& windows, const std::string& path, int level,
                 CodePage page) {
    Json list = Json::array();
    for (std::size_t i = 0; i < windows.size(); ++i) {
        list.push_back(windowJson(windows[i], path + "[" + std::to_string(i) + "]", level, page));
    }
    return list;
}

Json factJson(const Fact& fact) {
    Json json{{"group", factGroupName(fact.group).key}, {"key", fact.key}, {"label", fact.label}};
    if (fact.hasValue()) {
        json["value"] = fact.value;
    } else {
        json["missing"] = fact.missing;
    }
    if (fact.number) {
        json["number"] = *fact.number;
    }
    if (!fact.link.empty()) {
        json["link"] = fact.link;
    }
    return json;
}

// Facts are UTF-8 whatever the desktop's code page; a stray byte is written as U+FFFD.
Json nativeFactsJson(const std::vector<RecordedFacts>& recorded) {
    const auto utf8Json = [](const std::string& text) { return utf8Text(text, CodePage::Utf8); };
    Json list = Json::array();
    for (const RecordedFacts& window : recorded) {
        Json facts = Json::array();
        for (Fact fact : window.facts) {
            for (std::string* text :
                 {&fact.key, &fact.label, &fact.value, &fact.missing, &fact.link}) {
                *text = utf8Json(*text);
            }
            facts.push_back(factJson(fact));
        }
        list.push_back(
            Json{{"window", window.window}, {"id", utf8Json(window.nativeId)}, {"facts", facts}});
    }
    return list;
}

bool sharesClassNames(const Desktop& desktop) {
    std::unordered_set<std::string> names;
    for (const WindowClass& windowClass : desktop.classes) {
        if (!names.insert(upperCase(windowClass.name, desktop.codePage)).second) {
            return true;
        }
    }
    return false;
}

} // namespace

std::string writeSnapshot(const Desktop& desktop) {
    const CodePage page = desktop.codePage;
    // Version 1 stays what it always was; only UTF-8 texts and classes of one name need 2,
    // and only native facts need 3.
    const bool version3 = !desktop.nativeFacts.empty();
    const bool version2 = version3 || page == CodePage::Utf8 || sharesClassNames(desktop);
    Json document{{"format", "quarrow-snapshot"}, {"version", version3 ? 3 : version2 ? 2 : 1}};
    if (version2) {
        document["codePage"] = page == CodePage::Utf8 ? kUtf8Name : kWindows1252Name;
    }
    document["modules"] = Json::array();
    for (const Module& module : desktop.modules) {
        document["modules"].push_back(moduleJson(module, page));
    }
    document["icons"] = Json::array();
    for (std::size_t i = 0; i < desktop.icons.size(); ++i) {
        document["icons"].push_back(iconJson(desktop.icons[i], "icons[" + std::to_string(i) + "]"));
    }
    document["classes"] = Json::array();
    for (const WindowClass& windowClass : desktop.classes) {
        document["classes"].push_back(classJson(windowClass, page));
    }
    document["windows"] = windowsJson(desktop.windows, "windows", 0, page);
    if (version3) {
        document["nativeFacts"] = nativeFactsJson(desktop.nativeFacts);
    }
    return document.dump(2) + "\n";
}

} // namespace win16
