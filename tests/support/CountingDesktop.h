#pragma once

// The simulated desktop, watched: it answers every call as SimulatedDesktop does, and
// counts the child walks per parent and the text queries, logs every word read, and fails
// or leaves out what a test asks it to, so that tests see what the program walked and read
// and what it does when the window system lets it down.

#include "win16/simulated/SimulatedDesktop.h"

#include <QByteArray>
#include <QStringList>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testing {

// A window of a desktop made up in a test, with its children.
struct TestWindow {
    win16::HWND handle = 0;
    std::string className;
    std::string title;
    std::vector<TestWindow> children;
};

// The windows, with one class registered for each class name they use (its first
// spelling, as class names compare without regard to case).
win16::Desktop desktopOf(const std::vector<TestWindow>& windows);

// The extra bytes of one window and of its class; bytes past the end read 0.
struct ExtraBytes {
    win16::WORD clsExtra = 0;
    win16::WORD wndExtra = 0;
    QByteArray clsBytes; // in memory order
    QByteArray wndBytes;
};

// One window, of a class of its own, with these extra bytes.
win16::Desktop desktopWithExtraBytes(win16::HWND hwnd, const ExtraBytes& extra);

class CountingDesktop : public win16::SimulatedDesktop {
public:
    explicit CountingDesktop(win16::Desktop desktop);
    explicit CountingDesktop(const std::vector<TestWindow>& windows);

    int childWalks(win16::HWND parent) const;
    int textQueries() const { return textQueries_; } // window texts and class names

    // "GetClassWord -20", "GetWindowWord 2", ... in the order asked.
    const QStringList& wordReads() const { return wordReads_; }

    // From now on a class word asked for at `index` raises WindowSystemError, as from a
    // window system that stopped answering.
    void failClassWordAt(int index) { failingIndex_ = index; }
    // From now on no icon has a picture, though icons are still copied.
    void dropIconPictures() { iconPictures_ = false; }
    // From now on the top-level walk reports handle 0 first, which names no window.
    void reportHandleZero() { handleZero_ = true; }

    // A new window appears as the last child of `parent` (its class registered first if
    // the desktop has none of that name).
    void addChild(win16::HWND parent, const TestWindow& child);

    bool enumWindows(const Visitor& visit) override;
    bool enumChildWindows(win16::HWND parent, const Visitor& visit) override;
    std::string windowText(win16::HWND hwnd) const override;
    std::string className(win16::HWND hwnd) const override;
    win16::WORD classWord(win16::HWND hwnd, int index) const override;
    win16::WORD windowWord(win16::HWND hwnd, int offset) const override;
    win16::Picture iconImage(win16::HICON icon) const override;

private:
    std::map<win16::HWND, int> childWalks_;
    mutable int textQueries_ = 0;
    mutable QStringList wordReads_;
    std::optional<int> failingIndex_;
    bool iconPictures_ = true;
    bool handleZero_ = false;
};

} // namespace testing
