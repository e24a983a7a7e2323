#pragma once

// A recording as a snapshot document, laid out as Quarrow writes one (two-space indents,
// keys in the order of the format). Version 1 when every text shows the same in
// Windows-1252, else version 2 with "codePage": "utf-8".

#include "Recording.h"

#include <string>

namespace agent {

std::string snapshotDocument(const Recording& recording);

// True when a UTF-8 text shows the same in Windows-1252: every character is one of its
// defined ones, and a 128-byte buffer cuts it at the same character in both.
bool showsTheSameInWindows1252(const std::string& utf8);

} // namespace agent
