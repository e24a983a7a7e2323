#pragma once

// Texts of the wide Windows calls as UTF-8, the form the agent hands them out in.

#include <string>
#include <string_view>

namespace agent {

// A UTF-16 text as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf8FromWide(std::wstring_view wide);

// The longest start of a UTF-8 text of at most `limit` bytes that ends on a whole character.
std::string cutUtf8(std::string text, std::size_t limit);

} // namespace agent
