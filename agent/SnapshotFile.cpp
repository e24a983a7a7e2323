/*
 * Replaces a file in one step, so that a reader of the path finds the old contents or the new, not
 * a half-written mix. The bytes go to a temporary file beside the target, are flushed and the
 * handle closed, and a rename then puts them in place. Failures come back as text built from the
 * thread's last error, which has to be read before another system call can overwrite it.
 */
#include "SnapshotFile.h"

#include "Utf8Text.h"

#include <windows.h>

#include <vector>

namespace agent {

namespace {

std::string lastErrorText() {
    // Read first: the calls below may set a last error of their own.
    const DWORD error = GetLastError();
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through the buffer
    // argument, hence the cast of &text. The block belongs to this function until LocalFree.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = text != nullptr ? utf8FromWide(text) : std::string();
    LocalFree(text);
    // System messages end in a full stop and a line break, which would spoil a sentence that
    // quotes them.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    return message.empty() ? "error " + std::to_string(error) : message;
}

} // namespace

std::string writeFileWhole(const std::wstring& path, const std::string& contents) {
    std::vector<wchar_t> full(32768);
    wchar_t* name = nullptr;
    // The name part is null when the path ends in a separator and so names a folder.
    if (GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), &name) == 0 ||
        name == nullptr) {
        return "not a file name";
    }
    // Keeps the trailing separator: C:\out\a.txt gives C:\out\. The same folder means the same
    // volume, which the final move needs because it doesn't allow copying.
    const std::wstring folder(full.data(), static_cast<std::size_t>(name - full.data()));
    std::vector<wchar_t> temporary(32768);
    // Passing 0 makes the system pick an unused name and create the file, so from here on each
    // failure has to delete it.
    if (GetTempFileNameW(folder.c_str(), L"qrw", 0, temporary.data()) == 0) {
        return lastErrorText();
    }
    HANDLE file = CreateFileW(temporary.data(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const std::string why = lastErrorText();
        DeleteFileW(temporary.data());
        return why;
    }
    std::size_t done = 0;
    bool written = true;
    while (written && done < contents.size()) {
        DWORD put = 0;
        // At most 1048576 bytes a call: 2500000 bytes go out as two full pieces and one of 402848.
        const DWORD wanted =
            static_cast<DWORD>(std::min<std::size_t>(contents.size() - done, 1 << 20));
        // A write that succeeds with no bytes counts as a failure, or the loop would not end.
        written = WriteFile(file, contents.data() + done, wanted, &put, nullptr) && put > 0;
        done += put;
    }
    written = written && FlushFileBuffers(file);
    std::string why = written ? std::string() : lastErrorText();
    // The file was opened without sharing, so it can't be renamed until this handle is closed.
    CloseHandle(file);
    if (written && !MoveFileExW(temporary.data(), full.data(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        why = lastErrorText();
        written = false;
    }
    if (!written) {
        DeleteFileW(temporary.data());
    }
    return why;
}

} // namespace agent
