#include "winlist/TreeListing.h"

#include "vcl/Exception.h"
#include "win16/EscapedText.h"
#include "win16/WholeDesktopRead.h"
#include "win16/WindowSystem.h"
#include "winlist/BlockOutput.h"
#include "winlist/EntryText.h"
#include "winlist/WindowList.h"

#include <exception>
#include <utility>
#include <vector>

namespace winlist {

std::string escapedEntryText(std::string_view text, win16::CodePage page) {
    return win16::escapedText(text, page);
}

std::string entryLine(const vcl::Outline& entries, const vcl::Outline& handles,
                      vcl::Outline::Index index) {
    const win16::WindowSystem& desktop = win16::InstalledWindowSystem();
    std::string line =
        escapedEntryText(entries.text(index), desktop.codePage()) + '\t' + handles.text(index);
    if (const std::string id = desktop.nativeId(handleFromText(handles.text(index))); !id.empty()) {
        line += '\t' + win16::escapedText(id, win16::CodePage::Utf8);
    }
    return line;
}

std::string treeListing(const vcl::Outline& entries, const vcl::Outline& handles) {
    const win16::CodePage page = win16::InstalledWindowSystem().codePage();
    std::string out;
    for (vcl::Outline::Index i = 1; i <= entries.count(); ++i) {
        out.append(static_cast<std::size_t>(2 * (entries.level(i) - 1)), ' ');
        win16::appendEscapedText(out, entries.text(i), page);
        out += '\t';
        out += handles.text(i);
        out += '\n';
    }
    return out;
}

namespace {

// One line of the listing, appended to `out`.
void appendLine(std::string& out, bool child, std::string_view text, win16::HWND hwnd,
                win16::CodePage page) {
    if (child) {
        out += "  ";
    }
    win16::appendEscapedText(out, text, page);
    out += '\t';
    HandleTextBuffer digits;
    out += handleText(hwnd, digits);
    out += '\n';
}

} // namespace

void listDesktop(BlockOutput& out) {
    const auto backend = win16::SharedWindowSystem();
    // Every window is read: a live desktop is read in one walk.
    const win16::WholeDesktopRead wholeRead;
    const win16::CodePage page = backend->codePage();
    // The top-level lines wait here while the walk for them runs: a live desktop is asked
    // in the order the two commands ask it.
    std::string topLevelLines;
    std::vector<std::pair<win16::HWND, std::size_t>> topLevel; // and where its line ends
    backend->enumWindows([&](win16::HWND hwnd) {
        EntryTextBuffer buffer;
        if (isListedHandle(hwnd)) {
            if (const auto text = listedEntryText(hwnd, Walk::TopLevel, buffer)) {
                appendLine(topLevelLines, false, *text, hwnd, page);
                topLevel.emplace_back(hwnd, topLevelLines.size());
            }
        }
        return true;
    });
    std::size_t lineStart = 0;
    for (const auto& [hwnd, lineEnd] : topLevel) {
        if (out.failed()) {
            return;
        }
        out.buffer().append(topLevelLines, lineStart, lineEnd - lineStart);
        lineStart = lineEnd;
        backend->enumChildWindows(hwnd, [&](win16::HWND child) {
            EntryTextBuffer buffer;
            if (isListedHandle(child)) {
                if (const auto text = listedEntryText(child, Walk::Child, buffer)) {
                    appendLine(out.buffer(), true, *text, child, page);
                    out.flushFullBlocks();
                }
            }
            return !out.failed();
        });
        out.flushFullBlocks();
    }
}

int openEveryTopLevelEntry(WindowList& list,
                           const std::function<void(const std::string&)>& report) {
    list.find();
    const vcl::Outline& entries = list.entries();
    // Item ids stay put while the indices behind an opened entry shift.
    std::vector<vcl::Outline::ItemId> topLevel;
    for (int row = 0; row < entries.childCount(vcl::Outline::kRoot); ++row) {
        topLevel.push_back(entries.childAt(vcl::Outline::kRoot, row));
    }
    int failures = 0;
    for (const auto item : topLevel) {
        // What the error box would show: the errors of the outline and of the window
        // system.
        try {
            list.select(entries.indexOf(item));
            list.children();
        } catch (const vcl::Exception& e) {
            ++failures;
            report(e.what());
        } catch (const win16::WindowSystemError& e) {
            ++failures;
            report(e.what());
        }
    }
    return failures;
}

} // namespace winlist
