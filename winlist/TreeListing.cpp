#include "winlist/TreeListing.h"

#include "vcl/Exception.h"
#include "win16/EscapedText.h"
#include "win16/WholeDesktopRead.h"
#include "win16/WindowSystem.h"
#include "winlist/BlockOutput.h"
#include "winlist/EntryText.h"
#include "winlist/FactListing.h"
#include "winlist/WindowList.h"

#include <algorithm>
#include <exception>
#include <memory>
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

// A window of the listing: its level below the top and where its text (listedLineText) lies
// in the listing's block of texts, so that a desktop of 65,535 windows waits in two blocks.
struct Row {
    win16::HWND hwnd = 0;
    int level = 0;
    std::size_t textOffset = 0;
    std::size_t textLength = 0;
};

class Listing {
public:
    Listing(BlockOutput& out, const ListingOptions& options)
        : out_(out), options_(options), backend_(win16::SharedWindowSystem()),
          page_(backend_->codePage()) {}

    void run() {
        if (options_.tree && listWholeTree()) {
            return;
        }
        // The top-level lines wait here while the walk for them runs: a live desktop is asked
        // in the order the two commands ask it.
        std::vector<Row> topLevel;
        std::string topLevelTexts;
        backend_->enumWindows([&](win16::HWND hwnd) {
            if (isListedHandle(hwnd)) {
                if (auto text = listedLineText(hwnd, Walk::TopLevel)) {
                    topLevel.push_back({hwnd, 0, topLevelTexts.size(), text->size()});
                    topLevelTexts += *text;
                }
            }
            return true;
        });
        for (const Row& top : topLevel) {
            if (out_.failed()) {
                return;
            }
            add(top.hwnd, 0,
                std::string_view(topLevelTexts).substr(top.textOffset, top.textLength));
            listDescendants(top.hwnd);
        }
        if (options_.json) {
            writeJson();
        }
    }

private:
    // The tree from the backend's one walk of the whole desktop, where it has one: the same
    // windows in the same order and at the same depths as the child walks below give them,
    // without a walk of each window's subtree to learn its depth. False where it has none.
    bool listWholeTree() {
        const auto walked = backend_->walkDesktop();
        if (!walked) {
            return false;
        }
        bool topListed = false; // what is below a top-level window not listed is not either
        for (const win16::WalkedWindow& window : *walked) {
            if (out_.failed()) {
                return true;
            }
            const bool top = window.depth == 0;
            if (top) {
                topListed = false;
            } else if (!topListed) {
                continue;
            }
            if (isListedHandle(window.hwnd)) {
                if (auto text = listedLineText(window.hwnd, top ? Walk::TopLevel : Walk::Child)) {
                    add(window.hwnd, window.depth, *text);
                    topListed = topListed || top;
                }
            }
        }
        if (options_.json) {
            writeJson();
        }
        return true;
    }

    // Every window below a top-level one, depth first, each before its children: at one
    // level, or at its own depth, found by how many windows each one's subtree holds.
    void listDescendants(win16::HWND top) {
        std::vector<win16::HWND> below;
        backend_->enumChildWindows(top, [&](win16::HWND child) {
            below.push_back(child);
            return true;
        });
        std::vector<std::size_t> subtreeEnds; // of the windows open above the current one
        for (std::size_t i = 0; i < below.size() && !out_.failed(); ++i) {
            while (!subtreeEnds.empty() && i >= subtreeEnds.back()) {
                subtreeEnds.pop_back();
            }
            const int level = options_.tree ? static_cast<int>(subtreeEnds.size()) + 1 : 1;
            if (options_.tree) {
                std::size_t inside = 0;
                backend_->enumChildWindows(below[i], [&](win16::HWND) {
                    ++inside;
                    return true;
                });
                subtreeEnds.push_back(i + 1 + inside);
            }
            if (isListedHandle(below[i])) {
                if (auto text = listedLineText(below[i], Walk::Child)) {
                    add(below[i], level, *text);
                }
            }
        }
    }

    void add(win16::HWND hwnd, int level, std::string_view text) {
        if (options_.json) {
            rows_.push_back({hwnd, level, texts_.size(), text.size()});
            texts_ += text;
            return;
        }
        std::string& line = out_.buffer();
        line.append(static_cast<std::size_t>(2 * level), ' ');
        win16::appendEscapedText(line, text, page_);
        line += '\t';
        HandleTextBuffer digits;
        line += handleText(hwnd, digits);
        if (options_.nativeIds) {
            if (const std::string id = backend_->nativeId(hwnd); !id.empty()) {
                line += '\t';
                line += id;
            }
        }
        line += '\n';
        out_.flushFullBlocks();
    }

    // Every window with its facts, nested as the lines. The facts come a window at a time
    // (a live backend reads the next ones meanwhile), so that the records of a large desktop
    // are never all held together.
    void writeJson() {
        std::vector<win16::HWND> handles;
        handles.reserve(rows_.size());
        for (const Row& row : rows_) {
            handles.push_back(row.hwnd);
        }
        std::string& json = out_.buffer();
        json += "{\"windows\":[";
        // The level of the last window written: it and each window above it are open, their
        // children arrays too. A window whose parent is not listed (hidden) nests one level
        // below the last one, so that the document stays whole.
        int open = -1;
        std::size_t i = 0;
        backend_->eachNativeFacts(handles, [&](win16::NativeFacts&& own) {
            if (out_.failed()) {
                return;
            }
            const Row& row = rows_[i++];
            const std::string_view text =
                std::string_view(texts_).substr(row.textOffset, row.textLength);
            const int level = std::min(row.level, open + 1);
            for (; open > level; --open) {
                json += "]}";
            }
            if (open == level) {
                json += "]},";
            }
            json += "{\"text\":";
            if (page_ == win16::CodePage::Utf8) {
                appendJsonString(json, text);
            } else {
                appendJsonString(json, win16::utf8Text(text, page_));
            }
            json += ",\"handle\":";
            json += std::to_string(row.hwnd);
            json += ",\"native_id\":";
            appendJsonString(json, own.nativeId);
            json += ",\"facts\":";
            appendFactsJson(json, own);
            json += ",\"children\":[";
            open = level;
            out_.flushFullBlocks();
        });
        for (; open >= 0; --open) {
            json += "]}";
        }
        json += "]}\n";
    }

    BlockOutput& out_;
    const ListingOptions& options_;
    std::shared_ptr<win16::WindowSystem> backend_;
    win16::CodePage page_;
    std::vector<Row> rows_; // for JSON
    std::string texts_;     // their texts
};

} // namespace

void listDesktop(BlockOutput& out, const ListingOptions& options) {
    // Every window is read: a live desktop is read in one walk.
    const win16::WholeDesktopRead wholeRead;
    Listing(out, options).run();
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
