#include "snapshot/Snapshot.h"

#include <array>
#include <utility>

// What the reader and the writer share.

namespace win16 {

namespace {

std::string joinMessage(const std::string& file, const std::string& path, const std::string& what) {
    std::string message;
    for (const std::string* part : {&file, &path}) {
        if (!part->empty()) {
            message += *part + ": ";
        }
    }
    return message + what;
}

} // namespace

SnapshotError::SnapshotError(const std::string& file, const std::string& path,
                             const std::string& what)
    : WindowSystemError(joinMessage(file, path, what)), file_(file), path_(path) {}

std::optional<CodePage> codePageNamed(std::string_view name) {
    if (name == kWindows1252Name) {
        return CodePage::Windows1252;
    }
    if (name == kUtf8Name) {
        return CodePage::Utf8;
    }
    return std::nullopt;
}

namespace {

constexpr std::array<std::pair<FactGroup, std::string_view>, 6> kFactGroupKeys{{
    {FactGroup::General, "general"},
    {FactGroup::Styles, "styles"},
    {FactGroup::Links, "links"},
    {FactGroup::Class, "class"},
    {FactGroup::Process, "process"},
    {FactGroup::Properties, "properties"},
}};

} // namespace

std::string_view factGroupKey(FactGroup group) {
    for (const auto& [known, key] : kFactGroupKeys) {
        if (known == group) {
            return key;
        }
    }
    return "general";
}

std::optional<FactGroup> factGroupNamed(std::string_view name) {
    for (const auto& [group, key] : kFactGroupKeys) {
        if (key == name) {
            return group;
        }
    }
    return std::nullopt;
}

} // namespace win16
