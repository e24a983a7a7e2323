#include "compare/DesktopDiff.h"

#include "compare/FactDiff.h"

#include "inspect/ClassStyle.h"
#include "snapshot/PngPicture.h"
#include "win16/CodePageBytes.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <optional>
#include <type_traits>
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
    // ASCII, as most texts are, is the same in both code pages.
    if (page != kPage && std::any_of(text.begin(), text.end(), [](char c) {
            return static_cast<unsigned char>(c) >= 0x80;
        })) {
        text = win16::utf8Text(text, page);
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

// Two sibling lists as the pairing reads them: each window's class key and title as a
// number, the same number for the same key or title in either list. Computed once per pair
// of lists, so that comparing two windows costs two integer comparisons.
class SiblingKeys {
public:
    SiblingKeys(const std::vector<Window>& olds, const std::vector<Window>& news) {
        std::unordered_map<std::string, std::uint32_t> classIds;
        std::unordered_map<std::string_view, std::uint32_t> titleIds;
        const auto number = [](auto& ids, auto key) {
            return ids.try_emplace(std::move(key), static_cast<std::uint32_t>(ids.size()))
                .first->second;
        };
        const auto read = [&](const std::vector<Window>& windows, Side& side) {
            side.classes.reserve(windows.size());
            side.titles.reserve(windows.size());
            for (const Window& window : windows) {
                side.classes.push_back(number(classIds, keyOf(window.className)));
                side.titles.push_back(number(titleIds, std::string_view(window.title)));
            }
        };
        read(olds, old_);
        read(news, new_);
        classCount_ = classIds.size();
    }

    std::size_t oldSize() const { return old_.classes.size(); }
    std::size_t newSize() const { return new_.classes.size(); }
    std::size_t classCount() const { return classCount_; }
    std::uint32_t oldClass(std::size_t i) const { return old_.classes[i]; }
    std::uint32_t newClass(std::size_t j) const { return new_.classes[j]; }
    std::uint32_t oldTitle(std::size_t i) const { return old_.titles[i]; }
    const std::uint32_t* newClasses() const { return new_.classes.data(); }
    const std::uint32_t* newTitles() const { return new_.titles.data(); }
    bool sameClass(std::size_t i, std::size_t j) const {
        return old_.classes[i] == new_.classes[j];
    }
    bool sameTitle(std::size_t i, std::size_t j) const { return old_.titles[i] == new_.titles[j]; }

    // Each window's number among the siblings of its class.
    std::vector<int> oldNumbers() const { return numbers(old_); }
    std::vector<int> newNumbers() const { return numbers(new_); }

private:
    struct Side {
        std::vector<std::uint32_t> classes;
        std::vector<std::uint32_t> titles;
    };
    std::vector<int> numbers(const Side& side) const {
        std::vector<int> seen(classCount_, 0);
        std::vector<int> numbers;
        numbers.reserve(side.classes.size());
        for (const std::uint32_t c : side.classes) {
            numbers.push_back(seen[c]++);
        }
        return numbers;
    }

    Side old_;
    Side new_;
    std::size_t classCount_ = 0;
};

// What the pairing of one sibling list fills, kept from one list to the next so that its
// memory is taken once: for each cell (old window i, new window j) of the middle part, the
// step the best pairing of the windows from i and from j takes first; and two rows of
// worth.
struct PairingTable {
    enum Step : std::uint8_t { kTake, kSkipOld, kSkipNew };
    std::vector<std::uint8_t> steps;
    std::vector<std::int32_t> row;
    std::vector<std::int32_t> below;
};

// The most pairs of the same class, in order, and of those the most with equal titles.
// At most kMaxWeighedPairs cells, a byte each: no more than 1,000 cells for each window of
// the two lists, since n * m <= 4,000,000 keeps n * m / (n + m) at most 1,000. A cell's
// worth is below (min(n, m) + 2) * min(n, m), which 32 bits hold.
Pairs weighedPairs(const SiblingKeys& keys, std::size_t begin, std::size_t oldEnd,
                   std::size_t newEnd, PairingTable& table) {
    const std::size_t n = oldEnd - begin;
    const std::size_t m = newEnd - begin;
    // A pair is worth more than all the equal titles together: the count comes first.
    const auto pairWorth = static_cast<std::int32_t>(std::min(n, m) + 1);
    const std::uint32_t* const newClasses = keys.newClasses() + begin;
    const std::uint32_t* const newTitles = keys.newTitles() + begin;
    table.steps.resize(n * m);
    // row[j], below[j]: the most the old windows from i (from i + 1) and the new ones from j
    // are worth. A row is the best of skipping old window i (the row below) and taking the
    // pair (i, j) with the best after both, for every j at once, then of skipping new window
    // j: a running maximum from the right.
    std::vector<std::int32_t>& row = table.row;
    std::vector<std::int32_t>& below = table.below;
    row.assign(m + 1, 0);
    below.assign(m + 1, 0);
    for (std::size_t i = n; i-- > 0;) {
        const std::uint32_t oldClass = keys.oldClass(begin + i);
        const std::uint32_t oldTitle = keys.oldTitle(begin + i);
        std::int32_t* __restrict const here = row.data();
        const std::int32_t* __restrict const next = below.data();
        std::uint8_t* __restrict const steps = &table.steps[i * m];
        for (std::size_t j = 0; j < m; ++j) {
            const std::int32_t take = next[j + 1] + pairWorth + (oldTitle == newTitles[j]);
            const std::int32_t same = -static_cast<std::int32_t>(oldClass == newClasses[j]);
            here[j] = std::max(next[j], take & same);
        }
        for (std::size_t j = m; j-- > 0;) {
            here[j] = std::max(here[j], here[j + 1]);
        }
        // kTake where the pair is taken, else kSkipOld where the row below is worth as much,
        // else kSkipNew; as arithmetic, so that many cells are done at once.
        static_assert(PairingTable::kTake == 0 && PairingTable::kSkipOld == 1 &&
                      PairingTable::kSkipNew == 2);
        for (std::size_t j = 0; j < m; ++j) {
            const std::int32_t take = next[j + 1] + pairWorth + (oldTitle == newTitles[j]);
            const std::int32_t taken = (oldClass == newClasses[j]) & (here[j] == take);
            const std::int32_t skip = 2 - static_cast<std::int32_t>(here[j] == next[j]);
            steps[j] = static_cast<std::uint8_t>(skip & (taken - 1));
        }
        std::swap(row, below);
    }
    Pairs pairs;
    for (std::size_t i = 0, j = 0; i < n && j < m;) {
        switch (table.steps[i * m + j]) {
        case PairingTable::kTake:
            pairs.emplace_back(begin + i, begin + j);
            ++i;
            ++j;
            break;
        case PairingTable::kSkipOld:
            ++i;
            break;
        default:
            ++j;
            break;
        }
    }
    return pairs;
}

// Each old window with the next new window of its class after the last pair.
Pairs pairsInOrder(const SiblingKeys& keys, std::size_t begin, std::size_t oldEnd,
                   std::size_t newEnd) {
    std::vector<std::vector<std::size_t>> byClass(keys.classCount());
    for (std::size_t j = begin; j < newEnd; ++j) {
        byClass[keys.newClass(j)].push_back(j);
    }
    Pairs pairs;
    std::size_t next = begin;
    for (std::size_t i = begin; i < oldEnd; ++i) {
        const auto& places = byClass[keys.oldClass(i)];
        const auto place = std::lower_bound(places.begin(), places.end(), next);
        if (place != places.end()) {
            pairs.emplace_back(i, *place);
            next = *place + 1;
        }
    }
    return pairs;
}

Pairs pairUp(const SiblingKeys& keys, PairingTable& table) {
    const std::size_t oldSize = keys.oldSize();
    const std::size_t newSize = keys.newSize();
    const auto same = [&](std::size_t i, std::size_t j) {
        return keys.sameClass(i, j) && keys.sameTitle(i, j);
    };
    std::size_t start = 0;
    while (start < oldSize && start < newSize && same(start, start)) {
        ++start;
    }
    std::size_t end = 0;
    while (end < oldSize - start && end < newSize - start &&
           same(oldSize - 1 - end, newSize - 1 - end)) {
        ++end;
    }
    Pairs pairs;
    for (std::size_t i = 0; i < start; ++i) {
        pairs.emplace_back(i, i);
    }
    const std::size_t oldEnd = oldSize - end;
    const std::size_t newEnd = newSize - end;
    const std::size_t n = oldEnd - start;
    const std::size_t m = newEnd - start;
    const Pairs middle = (n != 0 && m != 0 && n <= kMaxWeighedPairs / m)
                             ? weighedPairs(keys, start, oldEnd, newEnd, table)
                             : pairsInOrder(keys, start, oldEnd, newEnd);
    pairs.insert(pairs.end(), middle.begin(), middle.end());
    for (std::size_t k = 0; k < end; ++k) {
        pairs.emplace_back(oldEnd + k, newEnd + k);
    }
    return pairs;
}

// Top-level windows, whatever their order: those equal all the way down first, then those of
// the same class and title, then those of the same class, each in the desktops' order. The
// pairs come in the order of the new windows.
Pairs pairIgnoringOrder(const std::vector<Window>& olds, const std::vector<Window>& news) {
    std::vector<bool> oldTaken(olds.size(), false);
    std::vector<std::optional<std::size_t>> partner(news.size());
    const auto pass = [&](const auto& key, const auto& same) {
        std::unordered_map<std::decay_t<decltype(key(olds.front()))>, std::deque<std::size_t>>
            waiting;
        for (std::size_t i = 0; i < olds.size(); ++i) {
            if (!oldTaken[i]) {
                waiting[key(olds[i])].push_back(i);
            }
        }
        for (std::size_t j = 0; j < news.size(); ++j) {
            const auto found = partner[j] ? waiting.end() : waiting.find(key(news[j]));
            if (found == waiting.end()) {
                continue;
            }
            auto& queue = found->second;
            const auto old =
                std::ranges::find_if(queue, [&](std::size_t i) { return same(olds[i], news[j]); });
            if (old != queue.end()) {
                partner[j] = *old;
                oldTaken[*old] = true;
                queue.erase(old);
            }
        }
    };
    const auto always = [](const Window&, const Window&) { return true; };
    if (!olds.empty()) {
        pass(shapeHash, sameShape);
        pass([](const Window& w) { return keyOf(w.className) + '\0' + w.title; }, always);
        pass([](const Window& w) { return keyOf(w.className); }, always);
    }
    Pairs pairs;
    for (std::size_t j = 0; j < news.size(); ++j) {
        if (partner[j]) {
            pairs.emplace_back(*partner[j], j);
        }
    }
    return pairs;
}

// What a desktop knows of a class, found by name, with its module file and icon picture
// found by handle.
class ClassIndex {
public:
    explicit ClassIndex(const Desktop& desktop) : desktop_(desktop) {
        for (const WindowClass& c : desktop.classes) {
            byName_.emplace(keyOf(c.name), &c);
        }
        for (const win16::Module& module : desktop.modules) {
            modules_.emplace(module.handle, &module.file);
        }
        for (const win16::Icon& icon : desktop.icons) {
            if (!icons_.contains(icon.handle)) {
                // The reader has checked the picture; a pixel-for-pixel comparison needs it
                // decoded.
                icons_.emplace(icon.handle,
                               win16::pictureOfPng(icon.png).value_or(win16::Picture()));
            }
        }
    }
    const WindowClass* find(const std::string& name) const {
        const auto found = byName_.find(keyOf(name));
        return found == byName_.end() ? nullptr : found->second;
    }
    std::string moduleFile(const WindowClass& c) const {
        const auto found = modules_.find(c.module);
        // A stale module names no file, as GetModuleFileName says.
        return found == modules_.end() ? std::string() : *found->second;
    }
    // Null for a stale handle.
    const win16::Picture* icon(const WindowClass& c) const {
        const auto found = icons_.find(c.icon);
        return found == icons_.end() ? nullptr : &found->second;
    }
    // As many window extra bytes as the window's own class gives it: the one its index
    // names where several classes share its name, else the one of its name.
    win16::WORD wndExtra(const Window& window) const {
        const WindowClass* c = window.classIndex && *window.classIndex < desktop_.classes.size()
                                   ? &desktop_.classes[*window.classIndex]
                                   : find(window.className);
        return c != nullptr ? c->wndExtra : 0;
    }

private:
    const Desktop& desktop_;
    std::unordered_map<std::string, const WindowClass*> byName_;
    // The first of each handle, as a walk of the lists finds it.
    std::unordered_map<win16::HINSTANCE, const std::string*> modules_;
    std::unordered_map<win16::HICON, win16::Picture> icons_; // decoded
};

std::string iconText(const WindowClass& c, const win16::Picture* image) {
    if (c.icon == 0) {
        return "none";
    }
    if (image == nullptr) {
        return "stale handle";
    }
    return std::to_string(image->width) + "x" + std::to_string(image->height) + " picture";
}

void addIfDifferent(std::vector<FieldChange>& fields, const char* field, std::string before,
                    std::string after) {
    if (before != after) {
        fields.push_back({field, std::move(before), std::move(after)});
    }
}

std::vector<FieldChange> classFields(const WindowClass& a, const ClassIndex& olds,
                                     const WindowClass& b, const ClassIndex& news) {
    std::vector<FieldChange> fields;
    addIfDifferent(fields, "name", a.name, b.name);
    addIfDifferent(fields, "style", styleNames(a.style), styleNames(b.style));
    addIfDifferent(fields, "classExtraCount", std::to_string(a.clsExtra),
                   std::to_string(b.clsExtra));
    addIfDifferent(fields, "windowExtraCount", std::to_string(a.wndExtra),
                   std::to_string(b.wndExtra));
    const std::size_t count = std::max(a.clsExtra, b.clsExtra);
    addIfDifferent(fields, "classExtraBytes", hexBytes(a.clsExtraBytes, count),
                   hexBytes(b.clsExtraBytes, count));
    addIfDifferent(fields, "module", olds.moduleFile(a), news.moduleFile(b));
    const win16::Picture* iconA = olds.icon(a);
    const win16::Picture* iconB = news.icon(b);
    if ((iconA == nullptr) != (iconB == nullptr) || (iconA != nullptr && *iconA != *iconB)) {
        std::string before = iconText(a, iconA);
        std::string after = iconText(b, iconB);
        if (before == after) {
            after = "another " + after;
        }
        fields.push_back({"icon", std::move(before), std::move(after)});
    }
    return fields;
}

// The recorded native facts of a desktop's windows, by handle.
class FactIndex {
public:
    explicit FactIndex(const Desktop& desktop) {
        for (const win16::RecordedFacts& facts : desktop.nativeFacts) {
            byHandle_.emplace(facts.window, &facts);
        }
    }
    const win16::RecordedFacts* of(const Window& window) const {
        const auto found = byHandle_.find(window.handle);
        return found != byHandle_.end() ? found->second : nullptr;
    }
    bool empty() const { return byHandle_.empty(); }

private:
    std::unordered_map<win16::SnapshotHandle, const win16::RecordedFacts*> byHandle_;
};

class WindowMatcher {
public:
    WindowMatcher(const Desktop& older, const Desktop& newer, DiffOptions options)
        : oldClasses_(older), newClasses_(newer), oldFacts_(older), newFacts_(newer),
          options_(options) {}

    std::vector<WindowChange> run(const Desktop& older, const Desktop& newer) {
        matchLists(older.windows, newer.windows, {}, {}, {}, Order::Any);
        pairMoves();
        return collect();
    }

private:
    // Top-level windows are stacked, and their order changes with every click; children
    // keep theirs.
    enum class Order { Kept, Any };

    // The top-level windows that the windows of a list are inside; none for the top level.
    struct Inside {
        const Window* older = nullptr;
        const Window* newer = nullptr;

        // The same for the children of a pair of windows of this list.
        Inside below(const Window& a, const Window& b) const {
            return {older != nullptr ? older : &a, newer != nullptr ? newer : &b};
        }
    };

    // A change found in the first pass, with the windows it stands for.
    struct Record {
        WindowChange change;
        const Window* window = nullptr;       // the old one when removed, the new one when added
        std::optional<std::size_t> movedFrom; // an added window: the record it moved from
        bool movedAway = false;               // a removed window that was added elsewhere
        std::size_t list = 0;                 // the sibling list it was left over in
        std::size_t place = 0;                // its place there, from 1
        Inside inside;                        // of that list
    };

    static std::optional<TopLevelWindow> named(const Window* top) {
        if (top == nullptr) {
            return std::nullopt;
        }
        return TopLevelWindow{top->title, top->className};
    }

    std::vector<FieldChange> windowFields(const Window& a, const Window& b) const {
        std::vector<FieldChange> fields;
        addIfDifferent(fields, "title", a.title, b.title);
        addIfDifferent(fields, "class", a.className, b.className);
        const std::size_t count = std::max(oldClasses_.wndExtra(a), newClasses_.wndExtra(b));
        addIfDifferent(fields, "windowExtraBytes", hexBytes(a.wndExtraBytes, count),
                       hexBytes(b.wndExtraBytes, count));
        // Facts only where both recordings kept them: a recording without any says nothing.
        if (!oldFacts_.empty() && !newFacts_.empty()) {
            addFactChanges(fields, oldFacts_.of(a), newFacts_.of(b), options_.allFacts);
        }
        return fields;
    }

    // Works on its own copy of the parent's path, so siblings can start from the same parent.
    static WindowPath below(WindowPath path, const Window& window, int number) {
        path.push_back({window.className, number});
        return path;
    }

    void addLoose(WindowChange::Kind kind, const Window& window, WindowPath path, std::size_t list,
                  std::size_t place, const Inside& inside) {
        Record record;
        const bool removed = kind == WindowChange::Kind::Removed;
        record.change.kind = kind;
        (removed ? record.change.oldPath : record.change.newPath) = std::move(path);
        record.change.title = window.title;
        record.change.below = windowsBelow(window);
        record.change.inside = named(removed ? inside.older : inside.newer);
        record.window = &window;
        record.list = list;
        record.place = place;
        record.inside = inside;
        records_.push_back(std::move(record));
    }

    // Pairs two sibling lists and compares each pair; the windows left over were removed or
    // added, each where it stood among the new windows.
    void matchLists(const std::vector<Window>& olds, const std::vector<Window>& news,
                    const WindowPath& oldParent, const WindowPath& newParent, const Inside& inside,
                    Order order) {
        const SiblingKeys keys(olds, news);
        const std::vector<int> oldNumbers = keys.oldNumbers();
        const std::vector<int> newNumbers = keys.newNumbers();
        const Pairs pairs =
            order == Order::Kept ? pairUp(keys, table_) : pairIgnoringOrder(olds, news);
        const std::size_t list = lists_++;
        std::vector<bool> paired(olds.size(), false);
        for (const auto& pair : pairs) {
            paired[pair.first] = true;
        }
        std::size_t i = 0;
        std::size_t j = 0;
        const auto looseUpTo = [&](std::size_t oldEnd, std::size_t newEnd) {
            for (; i < oldEnd; ++i) {
                if (!paired[i]) {
                    addLoose(WindowChange::Kind::Removed, olds[i],
                             below(oldParent, olds[i], oldNumbers[i]), list, i + 1, inside);
                }
            }
            for (; j < newEnd; ++j) {
                addLoose(WindowChange::Kind::Added, news[j],
                         below(newParent, news[j], newNumbers[j]), list, j + 1, inside);
            }
        };
        for (const auto& [a, b] : pairs) {
            looseUpTo(a, b);
            matchPair(olds[a], news[b], below(oldParent, olds[a], oldNumbers[a]),
                      below(newParent, news[b], newNumbers[b]), inside);
            i = std::max(i, a + 1);
            j = b + 1;
        }
        looseUpTo(olds.size(), news.size());
    }

    void matchPair(const Window& a, const Window& b, WindowPath oldPath, WindowPath newPath,
                   const Inside& inside) {
        if (auto fields = windowFields(a, b); !fields.empty()) {
            Record record;
            record.change.kind = WindowChange::Kind::Changed;
            record.change.oldPath = oldPath;
            record.change.newPath = newPath;
            record.change.title = b.title;
            record.change.fields = std::move(fields);
            record.change.inside = named(inside.newer);
            records_.push_back(std::move(record));
        }
        matchLists(a.children, b.children, oldPath, newPath, inside.below(a, b), Order::Kept);
    }

    // Removed windows of one shape (by its hash), in order; the ones taken at the front are
    // stepped over once, so that many windows of one shape cost no more than a few.
    struct Shapes {
        std::vector<std::size_t> records;
        std::size_t first = 0; // the records before it have moved away

        // The first one left of the shape of `added`, marked as moved away.
        std::optional<std::size_t> take(std::vector<Record>& all, const Window& added) {
            while (first < records.size() && all[records[first]].movedAway) {
                ++first;
            }
            for (std::size_t at = first; at < records.size(); ++at) {
                Record& from = all[records[at]];
                if (!from.movedAway && sameShape(*from.window, added)) {
                    from.movedAway = true;
                    return records[at];
                }
            }
            return std::nullopt;
        }
    };

    // Each added window takes the first removed one of its shape that is left among its own
    // siblings (it was reordered), else the first one left anywhere (it moved).
    void pairMoves() {
        std::unordered_map<std::uint64_t, Shapes> removed;
        std::map<std::pair<std::uint64_t, std::size_t>, Shapes> removedFromList;
        for (std::size_t k = 0; k < records_.size(); ++k) {
            if (records_[k].change.kind == WindowChange::Kind::Removed) {
                const std::uint64_t hash = shapeHash(*records_[k].window);
                removed[hash].records.push_back(k);
                removedFromList[{hash, records_[k].list}].records.push_back(k);
            }
        }
        for (Record& added : records_) {
            if (added.change.kind != WindowChange::Kind::Added) {
                continue;
            }
            const std::uint64_t hash = shapeHash(*added.window);
            const auto sameList = removedFromList.find({hash, added.list});
            if (sameList != removedFromList.end()) {
                added.movedFrom = sameList->second.take(records_, *added.window);
            }
            const auto anywhere = removed.find(hash);
            if (!added.movedFrom && anywhere != removed.end()) {
                added.movedFrom = anywhere->second.take(records_, *added.window);
            }
        }
    }

    std::vector<WindowChange> collect() {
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
            moved.oldPath = from.change.oldPath;
            moved.fields = windowFields(*from.window, *record.window);
            if (from.list == record.list) {
                moved.kind = WindowChange::Kind::Reordered;
                moved.fields.insert(
                    moved.fields.begin(),
                    FieldChange{"place", std::to_string(from.place), std::to_string(record.place)});
            } else {
                moved.kind = WindowChange::Kind::Moved;
            }
            changes.push_back(moved);
            // The same shape below: every window corresponds to the one in its place.
            const Inside inside{from.inside.below(*from.window, *record.window).older,
                                record.inside.below(*from.window, *record.window).newer};
            matchLists(from.window->children, record.window->children, moved.oldPath, moved.newPath,
                       inside, Order::Kept);
            for (Record& below : records_) {
                changes.push_back(std::move(below.change));
            }
            records_.clear();
        }
        return changes;
    }

    const ClassIndex oldClasses_;
    const ClassIndex newClasses_;
    const FactIndex oldFacts_;
    const FactIndex newFacts_;
    const DiffOptions options_;
    std::vector<Record> records_;
    PairingTable table_;
    std::size_t lists_ = 0;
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

// Every field classFields compares, as one number: equal classes have equal fingerprints,
// so an equal partner is looked for only among the classes of the same fingerprint.
std::uint64_t fingerprint(const WindowClass& c, const ClassIndex& index) {
    std::uint64_t hash = 1469598103934665603ull;
    const auto mix = [&hash](std::string_view bytes) {
        for (const char b : bytes) {
            hash = (hash ^ static_cast<unsigned char>(b)) * 1099511628211ull;
        }
        hash = (hash ^ 0xFFu) * 1099511628211ull;
    };
    const auto mixNumber = [&mix](std::uint64_t number) {
        mix(std::string_view(reinterpret_cast<const char*>(&number), sizeof number));
    };
    mix(c.name);
    mixNumber(c.style);
    mixNumber(c.clsExtra);
    mixNumber(c.wndExtra);
    mix(hexBytes(c.clsExtraBytes, c.clsExtra));
    mix(index.moduleFile(c));
    if (const win16::Picture* icon = index.icon(c)) {
        mixNumber(static_cast<std::uint64_t>(icon->width));
        mixNumber(static_cast<std::uint64_t>(icon->height));
        mix(std::string_view(reinterpret_cast<const char*>(icon->pixels.data()),
                             icon->pixels.size() * sizeof(std::uint32_t)));
    } else {
        mix("no icon");
    }
    return hash;
}

// Old classes in the files' order, each taken at most once: `take` gives the first one left
// that a test accepts.
class Candidates {
public:
    void add(std::size_t index) { indices_.push_back(index); }
    template <typename Accept>
    std::optional<std::size_t> take(std::vector<bool>& taken, Accept accept) {
        while (first_ < indices_.size() && taken[indices_[first_]]) {
            ++first_;
        }
        for (std::size_t k = first_; k < indices_.size(); ++k) {
            if (!taken[indices_[k]] && accept(indices_[k])) {
                taken[indices_[k]] = true;
                return indices_[k];
            }
        }
        return std::nullopt;
    }

private:
    std::vector<std::size_t> indices_;
    std::size_t first_ = 0;
};

// Classes are paired by name. A recording of a live desktop holds several classes of one
// name (every X client has its own "InputOutput"): each new one pairs with an equal old one
// of its name if there is one, else with the first old one of its name left, in the files'
// order; a class left without a partner was added or removed. Each class is looked at a
// bounded number of times: its fingerprint finds the equal ones.
std::vector<ClassChange> classChanges(const Desktop& older, const Desktop& newer) {
    const ClassIndex olds(older);
    const ClassIndex news(newer);
    std::unordered_map<std::uint64_t, Candidates> byFingerprint;
    std::unordered_map<std::string, Candidates> byName;
    for (std::size_t k = 0; k < older.classes.size(); ++k) {
        const WindowClass& c = older.classes[k];
        byFingerprint[fingerprint(c, olds)].add(k);
        byName[keyOf(c.name)].add(k);
    }
    std::vector<bool> taken(older.classes.size(), false);
    std::vector<std::optional<std::size_t>> partners(newer.classes.size());
    for (std::size_t i = 0; i < newer.classes.size(); ++i) {
        const WindowClass& c = newer.classes[i];
        const auto found = byFingerprint.find(fingerprint(c, news));
        if (found != byFingerprint.end()) {
            partners[i] = found->second.take(taken, [&](std::size_t k) {
                return classFields(older.classes[k], olds, c, news).empty();
            });
        }
    }
    std::vector<ClassChange> changes;
    for (std::size_t i = 0; i < newer.classes.size(); ++i) {
        const WindowClass& c = newer.classes[i];
        if (partners[i]) {
            continue;
        }
        const auto name = byName.find(keyOf(c.name));
        const auto was = name == byName.end()
                             ? std::nullopt
                             : name->second.take(taken, [](std::size_t) { return true; });
        if (!was) {
            changes.push_back({ClassChange::Kind::Added, c.name, {}});
            continue;
        }
        changes.push_back(
            {ClassChange::Kind::Changed, c.name, classFields(older.classes[*was], olds, c, news)});
    }
    for (std::size_t k = 0; k < older.classes.size(); ++k) {
        if (!taken[k]) {
            changes.push_back({ClassChange::Kind::Removed, older.classes[k].name, {}});
        }
    }
    return changes;
}

} // namespace

DesktopDiff diffDesktops(const win16::Desktop& olderFile, const win16::Desktop& newerFile,
                         DiffOptions options) {
    const Desktop older = inUtf8(olderFile);
    const Desktop newer = inUtf8(newerFile);
    DesktopDiff diff;
    diff.windows = WindowMatcher(older, newer, options).run(older, newer);
    diff.classes = classChanges(older, newer);
    return diff;
}

} // namespace compare
