/*
 * Works out what changed between two recorded desktops and returns it as lists of window and class
 * changes. Both desktops are first copied into UTF-8, because the later steps compare and hash raw
 * text. Windows are then matched level by level from the top: windows paired at one level have
 * their children matched in turn, and those left over become removed or added records. A second
 * pass joins a removed record with an added one of the same shape into a move, which is why moves
 * can be found only after the whole tree has been walked. Classes are compared separately, by
 * name. The matchers keep pointers into the UTF-8 copies, so those copies must outlive them.
 */
#include "compare/DesktopDiff.h"

#include "inspect/ClassStyle.h"
#include "win16/Codepage.h"

#include <QImage>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <unordered_map>
#include <utility>

namespace compare {

namespace {

using win16::Desktop;
using win16::Window;
using win16::WindowClass;

using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;

// Every desktop is compared in UTF-8, whatever code page its file was in.
constexpr win16::CodePage kPage = win16::CodePage::Utf8;

// Class names match without regard to case: every class lookup and class comparison here goes
// through this key, while titles are compared exactly.
std::string keyOf(const std::string& className) {
    return win16::upperCase(className, kPage);
}

void toUtf8(std::string& text, win16::CodePage page) {
    if (page != kPage) {
        text = win16::toUnicode(text, page).toStdString();
    }
}

void toUtf8(std::vector<Window>& windows, win16::CodePage page) {
    for (Window& window : windows) {
        toUtf8(window.className, page);
        toUtf8(window.title, page);
        toUtf8(window.children, page);
    }
}

// Takes its argument by value, so the caller's desktop keeps its own encoding. The code page is
// set last because the conversions read it; set earlier, it would make them skip the text.
Desktop inUtf8(Desktop desktop) {
    for (win16::Module& module : desktop.modules) {
        toUtf8(module.file, desktop.codePage);
    }
    for (WindowClass& c : desktop.classes) {
        toUtf8(c.name, desktop.codePage);
    }
    toUtf8(desktop.windows, desktop.codePage);
    desktop.codePage = kPage;
    return desktop;
}

bool sameClass(const Window& a, const Window& b) {
    return keyOf(a.className) == keyOf(b.className);
}

bool sameClassAndTitle(const Window& a, const Window& b) {
    return a.title == b.title && sameClass(a, b);
}

// The bytes as the window manager reads them: missing ones are 0, up to `count`.
std::string hexBytes(const std::vector<std::uint8_t>& bytes, std::size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t byte = i < bytes.size() ? bytes[i] : 0;
        // The high half of the byte comes first. Bytes {0x1F} with a count of 3 give "1f0000", and
        // bytes beyond the count are left out.
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xF];
    }
    return hex;
}

// Counts descendants at every depth, not the window itself.
int windowsBelow(const Window& window) {
    int count = 0;
    for (const Window& child : window.children) {
        count += 1 + windowsBelow(child);
    }
    return count;
}

// Equal in classes and titles all the way down.
bool sameShape(const Window& a, const Window& b) {
    // The child counts are compared before the loop, which indexes both lists with the same
    // number.
    if (!sameClassAndTitle(a, b) || a.children.size() != b.children.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.children.size(); ++i) {
        if (!sameShape(a.children[i], b.children[i])) {
            return false;
        }
    }
    return true;
}

// Windows for which sameShape holds get equal hashes, since both use the class key, the title and
// the children in order. The reverse is not certain, so pairMoves confirms a match with sameShape.
std::uint64_t shapeHash(const Window& window) {
    std::uint64_t hash = 1469598103934665603ull;
    const auto mix = [&hash](std::string_view bytes) {
        for (const char c : bytes) {
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        }
        // Closes each piece of text. UTF-8 never contains the byte 0xFF, so class "ab" with title
        // "c" is fed in differently from class "a" with title "bc".
        hash = (hash ^ 0xFFu) * 1099511628211ull;
    };
    mix(keyOf(window.className));
    mix(window.title);
    for (const Window& child : window.children) {
        const std::uint64_t below = shapeHash(child);
        mix(std::string_view(reinterpret_cast<const char*>(&below), sizeof below));
    }
    return hash;
}

// Each window's number among the siblings of its class.
std::vector<int> siblingNumbers(const std::vector<Window>& windows) {
    std::unordered_map<std::string, int> seen;
    std::vector<int> numbers;
    numbers.reserve(windows.size());
    for (const Window& window : windows) {
        // A class not seen before starts at 0. Siblings Button, Edit, BUTTON get 0, 0, 1, as the
        // key ignores case.
        numbers.push_back(seen[keyOf(window.className)]++);
    }
    return numbers;
}

// The most pairs of the same class, in order, and of those the most with equal titles.
Pairs weighedPairs(const std::vector<Window>& olds, std::size_t oldBegin, std::size_t oldEnd,
                   const std::vector<Window>& news, std::size_t newBegin, std::size_t newEnd) {
    const std::size_t n = oldEnd - oldBegin;
    const std::size_t m = newEnd - newBegin;
    // A pair is worth more than all the equal titles together: the count comes first.
    const std::int64_t pairWorth = static_cast<std::int64_t>(std::min(n, m)) + 1;
    // best[i][j]: the most the old windows from i and the new ones from j are worth.
    std::vector<std::int64_t> best((n + 1) * (m + 1), 0);
    // The table has one row and one column more than there are windows. They stay 0 and stand for
    // an empty rest of a list, so reading i + 1 or j + 1 is in range even at the last window.
    const auto at = [m](std::size_t i, std::size_t j) { return i * (m + 1) + j; };
    const auto worth = [&](std::size_t i, std::size_t j) -> std::optional<std::int64_t> {
        const Window& a = olds[oldBegin + i];
        const Window& b = news[newBegin + j];
        if (!sameClass(a, b)) {
            return std::nullopt;
        }
        // With 3 old and 2 new windows a pair is worth 3, or 4 with equal titles. Two pairs with
        // different titles make 6 and so beat one pair with equal titles.
        return pairWorth + (a.title == b.title ? 1 : 0);
    };
    // Filled from the ends backwards, because each cell reads the cells after it. The test
    // decrements after comparing, so index 0 is handled and the unsigned counter does not wrap
    // inside the loop.
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t j = m; j-- > 0;) {
            std::int64_t value = std::max(best[at(i + 1, j)], best[at(i, j + 1)]);
            if (const auto w = worth(i, j)) {
                value = std::max(value, *w + best[at(i + 1, j + 1)]);
            }
            best[at(i, j)] = value;
        }
    }
    Pairs pairs;
    // Walks the finished table forwards and takes a pair wherever doing so still reaches the best
    // worth. Otherwise it skips the old window if that loses nothing, else the new one. Pairs
    // therefore come out in ascending order on both sides.
    for (std::size_t i = 0, j = 0; i < n && j < m;) {
        if (const auto w = worth(i, j); w && best[at(i, j)] == *w + best[at(i + 1, j + 1)]) {
            pairs.emplace_back(oldBegin + i, newBegin + j);
            ++i;
            ++j;
        } else if (best[at(i + 1, j)] == best[at(i, j)]) {
            ++i;
        } else {
            ++j;
        }
    }
    return pairs;
}

// Each old window with the next new window of its class after the last pair.
Pairs pairsInOrder(const std::vector<Window>& olds, std::size_t oldBegin, std::size_t oldEnd,
                   const std::vector<Window>& news, std::size_t newBegin, std::size_t newEnd) {
    // Replaces the table when it would be too large. The positions under each key are ascending
    // because they are added in list order, and the binary search below depends on that.
    std::unordered_map<std::string, std::vector<std::size_t>> byClass;
    for (std::size_t j = newBegin; j < newEnd; ++j) {
        byClass[keyOf(news[j].className)].push_back(j);
    }
    Pairs pairs;
    std::size_t next = newBegin;
    for (std::size_t i = oldBegin; i < oldEnd; ++i) {
        const auto found = byClass.find(keyOf(olds[i].className));
        if (found == byClass.end()) {
            continue;
        }
        const auto& places = found->second;
        // With places {2, 5} and next at 3 this finds 5, and next becomes 6. Since next only
        // grows, no two pairs cross and no new window is used twice.
        const auto place = std::lower_bound(places.begin(), places.end(), next);
        if (place != places.end()) {
            pairs.emplace_back(i, *place);
            next = *place + 1;
        }
    }
    return pairs;
}

// Returns index pairs ascending on both sides, which matchLists relies on. Equal windows at the
// start and end are paired directly, leaving the costly matching to the middle. For olds A B C and
// news A X B C, start is 1 and end is 2; the middle holds only X, which stays unpaired.
Pairs pairUp(const std::vector<Window>& olds, const std::vector<Window>& news) {
    std::size_t start = 0;
    while (start < olds.size() && start < news.size() &&
           sameClassAndTitle(olds[start], news[start])) {
        ++start;
    }
    // The end is limited to what the start left over, so a window cannot be paired twice. For olds
    // A A and news A the start takes the single new window and the end stays 0.
    std::size_t end = 0;
    while (end < olds.size() - start && end < news.size() - start &&
           sameClassAndTitle(olds[olds.size() - 1 - end], news[news.size() - 1 - end])) {
        ++end;
    }
    Pairs pairs;
    for (std::size_t i = 0; i < start; ++i) {
        pairs.emplace_back(i, i);
    }
    const std::size_t oldEnd = olds.size() - end;
    const std::size_t newEnd = news.size() - end;
    const std::size_t n = oldEnd - start;
    const std::size_t m = newEnd - start;
    // Dividing the limit instead of multiplying n by m avoids overflow, and m is tested for 0
    // before the division. If either side is empty, pairsInOrder returns no pairs.
    const Pairs middle = (n != 0 && m != 0 && n <= kMaxWeighedPairs / m)
                             ? weighedPairs(olds, start, oldEnd, news, start, newEnd)
                             : pairsInOrder(olds, start, oldEnd, news, start, newEnd);
    pairs.insert(pairs.end(), middle.begin(), middle.end());
    for (std::size_t k = 0; k < end; ++k) {
        pairs.emplace_back(oldEnd + k, newEnd + k);
    }
    return pairs;
}

// What a desktop knows of a class, found by name.
class ClassIndex {
public:
    // Where several classes share a name, emplace keeps the first one in the desktop's order.
    explicit ClassIndex(const Desktop& desktop) : desktop_(desktop) {
        for (const WindowClass& c : desktop.classes) {
            byName_.emplace(keyOf(c.name), &c);
        }
    }
    const WindowClass* find(const std::string& name) const {
        const auto found = byName_.find(keyOf(name));
        return found == byName_.end() ? nullptr : found->second;
    }
    std::string moduleFile(const WindowClass& c) const {
        for (const win16::Module& module : desktop_.modules) {
            if (module.handle == c.module) {
                return module.file;
            }
        }
        return {}; // a stale module names no file, as GetModuleFileName says
    }
    // Pictures are brought to one pixel format so that the comparison in classFields sees their
    // pixels rather than how they were stored. A class without an icon and one whose handle
    // matches no icon can both give nothing; iconText tells them apart by the handle.
    std::optional<QImage> icon(const WindowClass& c) const {
        for (const win16::Icon& icon : desktop_.icons) {
            if (icon.handle == c.icon) {
                return icon.image.convertToFormat(QImage::Format_ARGB32);
            }
        }
        return std::nullopt;
    }
    // As many window extra bytes as the window's own class gives it: the one its index
    // names where several classes share its name, else the one of its name.
    win16::WORD wndExtra(const Window& window) const {
        // An index beyond the class list is ignored, and the name decides instead.
        const WindowClass* c = window.classIndex && *window.classIndex < desktop_.classes.size()
                                   ? &desktop_.classes[*window.classIndex]
                                   : find(window.className);
        return c != nullptr ? c->wndExtra : 0;
    }

private:
    // The map's pointers lead into this desktop's class list, so the desktop must stay alive and
    // unchanged as long as the index.
    const Desktop& desktop_;
    std::unordered_map<std::string, const WindowClass*> byName_;
};

std::string iconText(const WindowClass& c, const std::optional<QImage>& image) {
    if (c.icon == 0) {
        return "none";
    }
    if (!image) {
        return "stale handle";
    }
    return std::to_string(image->width()) + "x" + std::to_string(image->height()) + " picture";
}

void addIfDifferent(std::vector<FieldChange>& fields, const char* field, std::string before,
                    std::string after) {
    if (before != after) {
        fields.push_back({field, std::move(before), std::move(after)});
    }
}

// Also serves as the equality test for classes: classChanges takes an empty result to mean that
// nothing differs.
std::vector<FieldChange> classFields(const WindowClass& a, const ClassIndex& olds,
                                     const WindowClass& b, const ClassIndex& news) {
    std::vector<FieldChange> fields;
    // Compared exactly, so a pair found through keyOf as "Edit" and "EDIT" is reported with a
    // changed name.
    addIfDifferent(fields, "name", a.name, b.name);
    addIfDifferent(fields, "style", styleNames(a.style), styleNames(b.style));
    addIfDifferent(fields, "classExtraCount", std::to_string(a.clsExtra),
                   std::to_string(b.clsExtra));
    addIfDifferent(fields, "windowExtraCount", std::to_string(a.wndExtra),
                   std::to_string(b.wndExtra));
    // Both sides are written out to the larger count. Bytes 01 02 in a class with 2 extra bytes
    // become "01020000" beside a class with 4, so only the count is reported if the added bytes
    // are 0.
    const std::size_t count = std::max(a.clsExtra, b.clsExtra);
    addIfDifferent(fields, "classExtraBytes", hexBytes(a.clsExtraBytes, count),
                   hexBytes(b.clsExtraBytes, count));
    addIfDifferent(fields, "module", olds.moduleFile(a), news.moduleFile(b));
    const auto iconA = olds.icon(a);
    const auto iconB = news.icon(b);
    if (iconA != iconB) {
        std::string before = iconText(a, iconA);
        std::string after = iconText(b, iconB);
        // Two different pictures of one size have the same text, so the change would otherwise
        // read as "32x32 picture" to "32x32 picture".
        if (before == after) {
            after = "another " + after;
        }
        fields.push_back({"icon", std::move(before), std::move(after)});
    }
    return fields;
}

class WindowMatcher {
public:
    WindowMatcher(const Desktop& older, const Desktop& newer)
        : oldClasses_(older), newClasses_(newer) {}

    // Must be given the same desktops as the constructor, whose indexes answer for their classes.
    // The order is fixed: pairMoves needs the complete records, and collect needs the links it
    // sets.
    std::vector<WindowChange> run(const Desktop& older, const Desktop& newer) {
        matchLists(older.windows, newer.windows, {}, {});
        pairMoves();
        return collect();
    }

private:
    // A change found in the first pass, with the windows it stands for.
    struct Record {
        // Changed records leave the window pointer null; pairMoves follows it only for removed and
        // added ones.
        WindowChange change;
        const Window* window = nullptr;       // the old one when removed, the new one when added
        std::optional<std::size_t> movedFrom; // an added window: the record it moved from
        bool movedAway = false;               // a removed window that was added elsewhere
    };

    std::vector<FieldChange> windowFields(const Window& a, const Window& b) const {
        std::vector<FieldChange> fields;
        addIfDifferent(fields, "title", a.title, b.title);
        addIfDifferent(fields, "class", a.className, b.className);
        // Each window's byte count comes from its class in its own desktop, and the larger one is
        // used for both.
        const std::size_t count = std::max(oldClasses_.wndExtra(a), newClasses_.wndExtra(b));
        addIfDifferent(fields, "windowExtraBytes", hexBytes(a.wndExtraBytes, count),
                       hexBytes(b.wndExtraBytes, count));
        return fields;
    }

    // Works on its own copy of the parent's path, so siblings can start from the same parent.
    static WindowPath below(WindowPath path, const Window& window, int number) {
        path.push_back({window.className, number});
        return path;
    }

    // Records the top of a removed or added subtree; the windows under it are only counted. Moves
    // are therefore looked for among these tops, not among the windows inside them.
    void addLoose(WindowChange::Kind kind, const Window& window, WindowPath path) {
        Record record;
        record.change.kind = kind;
        (kind == WindowChange::Kind::Removed ? record.change.oldPath : record.change.newPath) =
            std::move(path);
        record.change.title = window.title;
        record.change.below = windowsBelow(window);
        record.window = &window;
        records_.push_back(std::move(record));
    }

    void matchLists(const std::vector<Window>& olds, const std::vector<Window>& news,
                    const WindowPath& oldParent, const WindowPath& newParent) {
        // Numbers are taken over the full lists before any pairing, so a path names the window's
        // place in its own desktop whatever it was matched with.
        const std::vector<int> oldNumbers = siblingNumbers(olds);
        const std::vector<int> newNumbers = siblingNumbers(news);
        std::size_t i = 0;
        std::size_t j = 0;
        // Reports the windows passed over before the next pair, removed ones first. With pairs (0,
        // 0) and (2, 1), old window 1 is recorded as removed before the second pair is compared.
        const auto looseUpTo = [&](std::size_t oldEnd, std::size_t newEnd) {
            for (; i < oldEnd; ++i) {
                addLoose(WindowChange::Kind::Removed, olds[i],
                         below(oldParent, olds[i], oldNumbers[i]));
            }
            for (; j < newEnd; ++j) {
                addLoose(WindowChange::Kind::Added, news[j],
                         below(newParent, news[j], newNumbers[j]));
            }
        };
        for (const auto& [a, b] : pairUp(olds, news)) {
            looseUpTo(a, b);
            matchPair(olds[a], news[b], below(oldParent, olds[a], oldNumbers[a]),
                      below(newParent, news[b], newNumbers[b]));
            i = a + 1;
            j = b + 1;
        }
        looseUpTo(olds.size(), news.size());
    }

    void matchPair(const Window& a, const Window& b, WindowPath oldPath, WindowPath newPath) {
        if (auto fields = windowFields(a, b); !fields.empty()) {
            Record record;
            record.change.kind = WindowChange::Kind::Changed;
            record.change.oldPath = oldPath;
            record.change.newPath = newPath;
            record.change.title = b.title;
            record.change.fields = std::move(fields);
            records_.push_back(std::move(record));
        }
        // Children are compared even when the pair itself is equal. Coming after the pair's own
        // record, their changes are listed below it.
        matchLists(a.children, b.children, oldPath, newPath);
    }

    void pairMoves() {
        // Holds positions in records_ by shape hash, in the order the windows were removed.
        std::unordered_map<std::uint64_t, std::vector<std::size_t>> removed;
        for (std::size_t k = 0; k < records_.size(); ++k) {
            if (records_[k].change.kind == WindowChange::Kind::Removed) {
                removed[shapeHash(*records_[k].window)].push_back(k);
            }
        }
        for (Record& added : records_) {
            if (added.change.kind != WindowChange::Kind::Added) {
                continue;
            }
            const auto found = removed.find(shapeHash(*added.window));
            if (found == removed.end()) {
                continue;
            }
            for (const std::size_t k : found->second) {
                // Each removed window can be used for one move. If two identical windows were
                // removed and one was added, the first becomes the move and the second stays
                // removed.
                if (!records_[k].movedAway && sameShape(*records_[k].window, *added.window)) {
                    records_[k].movedAway = true;
                    added.movedFrom = k;
                    break;
                }
            }
        }
    }

    std::vector<WindowChange> collect() {
        // The first pass's records are moved aside because matchLists appends to records_ again
        // below. This list stays fixed meanwhile, so the positions in movedFrom and the reference
        // to the old record remain valid.
        const std::vector<Record> found = std::move(records_);
        records_.clear();
        std::vector<WindowChange> changes;
        for (const Record& record : found) {
            if (record.movedAway) {
                continue;
            }
            if (!record.movedFrom) {
                changes.push_back(record.change);
                continue;
            }
            const Record& from = found[*record.movedFrom];
            WindowChange moved = record.change;
            moved.kind = WindowChange::Kind::Moved;
            moved.oldPath = from.change.oldPath;
            // Titles are equal here and classes equal but for case, so the fields can hold a
            // different spelling of the class or different extra bytes, and are often empty.
            moved.fields = windowFields(*from.window, *record.window);
            changes.push_back(moved);
            // The same shape below: every window corresponds to the one in its place.
            matchLists(from.window->children, record.window->children, moved.oldPath,
                       moved.newPath);
            // Only changed records can appear here, since equal shapes leave no window unpaired.
            // They follow directly after the move they belong to.
            for (Record& inside : records_) {
                changes.push_back(std::move(inside.change));
            }
            // Emptied for the next move, which would otherwise list these changes again.
            records_.clear();
        }
        return changes;
    }

    const ClassIndex oldClasses_;
    const ClassIndex newClasses_;
    std::vector<Record> records_;
};

} // namespace

std::string styleNames(win16::WORD style) {
    std::string names;
    win16::WORD named = 0;
    const auto add = [&names](std::string_view name) {
        names += names.empty() ? "" : " | ";
        names += name;
    };
    for (const inspect::StyleBox& box : inspect::kStyleTable) {
        // Gathers every bit the table names, set or not, so that the loop below writes in hex only
        // those without a name.
        named = static_cast<win16::WORD>(named | box.bit);
        if ((style & box.bit) != 0) {
            add(box.caption);
        }
    }
    // The counter is wider than a WORD so that shifting 0x8000 gives 0x10000 and ends the loop. A
    // set bit 0x0010 missing from the table would be written as "0x0010".
    for (unsigned bit = 1; bit <= 0x8000; bit <<= 1) {
        if ((style & bit) != 0 && (named & bit) == 0) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%04X", bit);
            add(hex);
        }
    }
    return names.empty() ? "(none)" : names;
}

namespace {

// Classes are paired by name. A recording of a live desktop holds several classes of one
// name (every X client has its own "InputOutput"): each new one pairs with an equal old one
// of its name if there is one, else with the first old one of its name left, in the files'
// order; a class left without a partner was added or removed.
std::vector<ClassChange> classChanges(const Desktop& older, const Desktop& newer) {
    const ClassIndex olds(older);
    const ClassIndex news(newer);
    // Old classes still without a partner, in file order. They are held by address, which tells
    // classes of one name apart.
    std::unordered_map<std::string, std::vector<const WindowClass*>> unpaired;
    for (const WindowClass& c : older.classes) {
        unpaired[keyOf(c.name)].push_back(&c);
    }
    std::vector<const WindowClass*> partners(newer.classes.size(), nullptr);
    // Equal classes are paired for the whole list before any changed ones. If the old styles of
    // one name are 1 and 2 and the new ones 3 and 1, the new 1 takes the old 1 here, and the new 3
    // is later compared with the old 2. In a single pass the new 3 would take the old 1 and both
    // would be reported as changed.
    for (std::size_t i = 0; i < newer.classes.size(); ++i) {
        const WindowClass& c = newer.classes[i];
        auto& candidates = unpaired[keyOf(c.name)];
        const auto equal = std::ranges::find_if(candidates, [&](const WindowClass* was) {
            return classFields(*was, olds, c, news).empty();
        });
        if (equal != candidates.end()) {
            partners[i] = *equal;
            candidates.erase(equal);
        }
    }
    std::vector<ClassChange> changes;
    for (std::size_t i = 0; i < newer.classes.size(); ++i) {
        const WindowClass& c = newer.classes[i];
        if (partners[i] != nullptr) {
            continue;
        }
        auto& candidates = unpaired[keyOf(c.name)];
        if (candidates.empty()) {
            changes.push_back({ClassChange::Kind::Added, c.name, {}});
            continue;
        }
        changes.push_back(
            {ClassChange::Kind::Changed, c.name, classFields(*candidates.front(), olds, c, news)});
        // Taken out so that the next new class of this name gets the following old one, and the
        // loop below does not report it as removed.
        candidates.erase(candidates.begin());
    }
    for (const WindowClass& c : older.classes) {
        if (std::ranges::count(unpaired[keyOf(c.name)], &c) != 0) {
            changes.push_back({ClassChange::Kind::Removed, c.name, {}});
        }
    }
    return changes;
}

} // namespace

DesktopDiff diffDesktops(const win16::Desktop& olderFile, const win16::Desktop& newerFile) {
    // These copies are named so that they live until both comparisons are done; the records and
    // indexes point into them.
    const Desktop older = inUtf8(olderFile);
    const Desktop newer = inUtf8(newerFile);
    DesktopDiff diff;
    diff.windows = WindowMatcher(older, newer).run(older, newer);
    diff.classes = classChanges(older, newer);
    return diff;
}

} // namespace compare
