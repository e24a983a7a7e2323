/*
 * Tests the style word against each kStyleTable row: 0x0003 sets only cbHredraw and cbVredraw.
 */
#include "inspect/ClassStyle.h"

namespace inspect {

StyleFlags styleFlags(win16::WORD style) {
    StyleFlags flags{};
    for (std::size_t i = 0; i < kStyleTable.size(); ++i) {
        flags[i] = (style & kStyleTable[i].bit) != 0;
    }
    return flags;
}

} // namespace inspect
