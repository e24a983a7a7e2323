#pragma once

// The outline (tree) model: plain C++, no Qt. Items are numbered 1..count in tree order
// (each item before its children, children in the order added), whether their parents
// are expanded or not; index 0 is the invisible root, which is not an item. Adding a
// child shifts the index of every later item. Items are only added, never removed one
// by one; the outline is only cleared as a whole.
//
// Every accessor that takes an Index raises OutlineError ("Invalid outline index") for
// 0 and for any index past the last item; every accessor that takes an ItemId raises it
// for an id that names no item.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace vcl {

class Outline {
public:
    using Index = std::int32_t;
    // Names an item for as long as it lives (until clear()), whatever its index becomes.
    using ItemId = std::uint32_t;
    static constexpr ItemId kRoot = 0;

    // Told of every change, so that a view can follow the model. Calls come in pairs
    // around the change (about…, then the change, then the after-call). The outline is
    // consistent whenever an observer is called, and observers may read it then.
    class Observer {
    public:
        virtual ~Observer() = default;
        // A new item becomes child number `row` (0-based) of `parent`. Until itemAdded()
        // the parent's child count is still the old one.
        virtual void itemAboutToBeAdded(ItemId parent, int row) = 0;
        virtual void itemAdded() = 0;
        virtual void aboutToClear() = 0;
        virtual void cleared() = 0;
        // Only for an item whose flag changed. A collapse reports the item first, then
        // every descendant that was expanded, in tree order.
        virtual void expandedChanged(ItemId item, bool expanded) = 0;
        // Only when the selected index changes, after the change that moved it.
        virtual void selectedChanged(Index selected) = 0;
        // Around the outermost BatchUpdate: the observer may gather the changes between
        // them (a view showing a run of adds in one go) as long as it has caught up by
        // batchFinished(). Everything else is told as usual in between.
        virtual void batchStarted() {}
        virtual void batchFinished() {}
        // True for an observer that gathers runs of adds in a batch: it is then told only
        // the first add of each run (adds under one parent with nothing else told between
        // them), and learns how far the run went from the parent's child count.
        virtual bool gathersRunsOfAdds() const { return false; }
    };

    // A series of changes told as one batch, from construction to destruction; batches
    // nest. Filling an outline row by row inside one lets a view follow in one step.
    class BatchUpdate {
    public:
        explicit BatchUpdate(Outline& outline);
        ~BatchUpdate();
        BatchUpdate(const BatchUpdate&) = delete;
        BatchUpdate& operator=(const BatchUpdate&) = delete;

    private:
        Outline& outline_;
    };

    Outline();
    ~Outline();
    Outline(const Outline&) = delete;
    Outline& operator=(const Outline&) = delete;

    void setObserver(Observer* observer); // nullptr: none; not while a batch is open

    Index count() const;

    std::string text(Index index) const;
    int level(Index index) const; // 1 for a top-level item
    bool hasChildren(Index index) const;
    Index parent(Index index) const; // 0 for a top-level item
    bool expanded(Index index) const;

    // Adds an item behind all top-level items; returns its index.
    Index add(std::string_view text);
    // Adds an item as the new last child of `parent` (0: at top level); returns its index.
    Index addChild(Index parent, std::string_view text);

    // Removes every item; the selected index becomes 0, and 1 once an item is added.
    void clear();

    // Expanding or collapsing an item that is already so changes nothing. Collapsing
    // collapses every item below it too; a selected item below it moves up to it.
    void expand(Index index);
    void collapse(Index index);

    // The index of the current item: 1..count while there are items, 0 when empty.
    // Adding items never moves the selection off its item: the index stays the same
    // unless an item is added before the selected one, which shifts it by one like any
    // later index (the program only ever adds behind the selected item).
    Index selected() const;
    void setSelected(Index index); // raises OutlineError outside 1..count

    // Item-level access for views.
    ItemId itemAt(Index index) const;
    Index indexOf(ItemId item) const;
    int childCount(ItemId item) const; // kRoot: the number of top-level items
    ItemId childAt(ItemId item, int row) const;
    std::span<const ItemId> children(ItemId item) const; // valid until the next add or clear
    ItemId parentOf(ItemId item) const;                  // kRoot for a top-level item
    int rowOf(ItemId item) const;
    std::string_view textOf(ItemId item) const; // valid until the next add or clear
    bool expandedOf(ItemId item) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace vcl
