#pragma once

// Writing a file so that it is either there whole or not changed at all: the bytes go to a
// new file in the same folder, are flushed to the disk and then renamed over the target in
// one step. A failure at any point removes the new file and leaves the target as it was.

#include "win16/WindowSystemError.h"

#include <string>
#include <string_view>

namespace win16 {

// What went wrong, in a few words ("No space left on device"), without the file's name. A
// window-system error, as every error of a backend is: the desktop cannot be kept.
class FileWriteError : public WindowSystemError {
public:
    using WindowSystemError::WindowSystemError;
};

// Replaces or creates `path` with `bytes`. A symbolic link is followed, so the file it names
// is replaced (or made, for a link that names no file yet) and the link stays. Anything but
// a regular file (a folder, a device) is never replaced. A file that is replaced keeps its
// permissions, and its owner and group where the system allows; a new one gets the usual
// ones. The file is replaced, not rewritten: another hard link to it keeps the old bytes.
// The temporary file (".NAME.RANDOM.tmp" beside it) is removed on SIGINT and SIGTERM, and
// the next write removes those that a killed writer left (older than this program, ours).
void writeFileAtomically(const std::string& path, std::string_view bytes);

// Whether both paths name one existing file (the same device and inode), however they are
// spelt: through links, "..", another mount of the folder.
bool isSameFile(const std::string& first, const std::string& second);

} // namespace win16
