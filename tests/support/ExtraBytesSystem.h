#pragma once

// A window system that answers only what a dump of extra bytes asks: the two byte counts
// of a window's class and the words at byte offsets into the class's and the window's
// extra bytes. Every word asked for is logged, so tests see which offsets were read.

#include "win16/WindowSystem.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>

namespace testing {

class ExtraBytesSystem : public win16::WindowSystem {
public:
    struct Extra {
        win16::WORD clsExtra = 0;
        win16::WORD wndExtra = 0;
        QByteArray clsBytes; // in memory order; bytes past the end read 0
        QByteArray wndBytes;
    };

    void add(win16::HWND handle, Extra extra) { windows_[handle] = std::move(extra); }
    void setClsExtra(win16::HWND handle, win16::WORD count) { windows_[handle].clsExtra = count; }

    // "GetClassWord -20", "GetWindowWord 2", ... in the order asked.
    const QStringList& reads() const { return reads_; }
    void clearReads() { reads_.clear(); }

    bool enumWindows(const Visitor&) override { return true; }
    bool enumChildWindows(win16::HWND, const Visitor&) override { return true; }
    std::string windowText(win16::HWND) const override { return {}; }
    std::string className(win16::HWND) const override { return {}; }
    std::string moduleFileName(win16::HINSTANCE) const override { return {}; }
    win16::HICON copyIcon(win16::HINSTANCE, win16::HICON) override { return 0; }
    bool destroyIcon(win16::HICON) override { return false; }
    QImage iconImage(win16::HICON) const override { return {}; }

    win16::WORD classWord(win16::HWND hwnd, int index) const override {
        reads_ << QStringLiteral("GetClassWord %1").arg(index);
        const Extra extra = find(hwnd);
        if (index == win16::GCW_CBCLSEXTRA) {
            return extra.clsExtra;
        }
        if (index == win16::GCW_CBWNDEXTRA) {
            return extra.wndExtra;
        }
        return index >= 0 ? wordAt(extra.clsBytes, index) : 0;
    }

    win16::WORD windowWord(win16::HWND hwnd, int offset) const override {
        reads_ << QStringLiteral("GetWindowWord %1").arg(offset);
        return offset >= 0 ? wordAt(find(hwnd).wndBytes, offset) : 0;
    }

private:
    Extra find(win16::HWND hwnd) const {
        const auto it = windows_.find(hwnd);
        return it == windows_.end() ? Extra{} : it->second;
    }

    static win16::WORD byteAt(const QByteArray& bytes, int offset) {
        return offset < bytes.size() ? static_cast<unsigned char>(bytes[offset]) : 0;
    }

    // Little-endian: the byte at the offset is the low byte.
    static win16::WORD wordAt(const QByteArray& bytes, int offset) {
        return static_cast<win16::WORD>(byteAt(bytes, offset) | byteAt(bytes, offset + 1) << 8);
    }

    std::map<win16::HWND, Extra> windows_;
    mutable QStringList reads_;
};

} // namespace testing
