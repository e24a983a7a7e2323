/*
 * Judges from the text of /proc/buddyinfo whether the kernel has enough free 2 MiB pages for a
 * block of a given size. One function reads the file and sets the demand; the other counts from
 * text alone. Nothing is kept between calls, so each answer rests on a fresh reading.
 */
#include "snapshot/LargeBlockAllocator.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <string>

namespace win16 {

std::size_t freeHugePages(std::string_view buddyinfo) {
    constexpr int kHugeOrder = 9; // 2 MiB in pages of 4 KiB
    std::size_t free = 0;
    // "Node 0, zone   Normal  11845  61841 ...": free blocks of each order, from 0 up.
    while (!buddyinfo.empty()) {
        const std::size_t end = std::min(buddyinfo.find('\n'), buddyinfo.size());
        std::string_view line = buddyinfo.substr(0, end);
        buddyinfo.remove_prefix(std::min(end + 1, buddyinfo.size()));
        const std::size_t zone = line.find("zone");
        if (zone == std::string_view::npos) {
            continue;
        }
        line.remove_prefix(zone + 4);
        const auto word = [&line] {
            const std::size_t start = std::min(line.find_first_not_of(' '), line.size());
            line.remove_prefix(start);
            const std::size_t length = std::min(line.find(' '), line.size());
            const std::string_view found = line.substr(0, length);
            line.remove_prefix(length);
            return found;
        };
        // Only the exact word is skipped: a zone named DMA32 is counted.
        if (word() == "DMA") {
            continue; // it serves no user memory
        }
        for (int order = 0;; ++order) {
            const std::string_view digits = word();
            std::size_t blocks = 0;
            const auto [stop, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), blocks);
            if (digits.empty() || error != std::errc() || stop != digits.data() + digits.size()) {
                break;
            }
            // A block of order n holds 2^(n-9) huge pages: 3 blocks of order 9 and 5 of order 10
            // add 3 + 10 = 13. The upper bound keeps the shift in range.
            if (order >= kHugeOrder && order - kHugeOrder < 20) {
                free += blocks << (order - kHugeOrder);
            }
        }
    }
    return free;
}

bool hugePagesAreFree(std::size_t bytes) {
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    std::ifstream info("/proc/buddyinfo");
    const std::string text{std::istreambuf_iterator<char>(info), {}};
    const std::size_t wanted = (bytes + kHugePage - 1) / kHugePage;
    // 3 MiB rounds up to 2 pages and so needs 12 free. A file that cannot be opened gives empty
    // text, a count of 0 and false.
    return freeHugePages(text) >= 2 * wanted + 8;
}

} // namespace win16
