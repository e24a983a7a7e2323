#pragma once

// Everything the program can be shown of the installed desktop, as one text to compare: the
// tree --list prints, then for every window (each top-level window and every descendant its
// walk reports) its title and class name through the 128-byte buffers, as the windows show
// them, its five class words, the module file, the icon's pixels (or that it cannot be
// copied), the class and window words at every byte offset up to two past their counts, and
// its own child walk. Two desktops that give the same text look the same to a user.

#include <string>

namespace testing {

std::string desktopView();

} // namespace testing
