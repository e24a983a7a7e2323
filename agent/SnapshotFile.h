#pragma once

// Writes a snapshot whole or not at all: a temporary file in the same folder, flushed, then
// moved over the target. On failure the target is as it was and no temporary file is left.

#include <string>

namespace agent {

// Empty on success, else what went wrong.
std::string writeFileWhole(const std::wstring& path, const std::string& contents);

} // namespace agent
