#include "snapshot/AtomicFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win16 {

namespace {

[[noreturn]] void fail(int error) {
    throw FileWriteError(std::strerror(error));
}

// The file a path ends at, links followed; the path itself when it names nothing yet.
std::string resolved(const std::string& path) {
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : path;
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A random number in base 36, as a name part.
std::string randomName() {
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::uint32_t number = std::random_device()();
    std::string name;
    do {
        name.insert(name.begin(), kDigits[number % 36]);
        number /= 36;
    } while (number != 0);
    return name;
}

// A fresh name beside the target, hidden, so that a crash leaves nothing in plain sight.
std::string temporaryName(const std::string& target) {
    const auto slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    return folder + "." + name + "." + randomName() + ".tmp";
}

// Opened exclusively, so that a file someone else made under that name is never touched.
int createTemporary(const std::string& target, std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = temporaryName(target);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// So that the rename itself survives a crash of the machine; a folder that cannot be
// synced still holds the whole file, so a failure here is not reported.
void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

void writeFileAtomically(const std::string& path, std::string_view bytes) {
    const std::string target = resolved(path);
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        throw FileWriteError("it is a folder");
    }
    if (exists && !S_ISREG(existing.st_mode)) {
        throw FileWriteError("it is not a regular file");
    }
    std::string temporary;
    int fd = createTemporary(target, temporary);
    if (fd < 0) {
        fail(errno);
    }
    try {
        if (exists && ::fchmod(fd, existing.st_mode & 07777) != 0) {
            fail(errno);
        }
        writeAll(fd, bytes);
        if (::fsync(fd) != 0) {
            fail(errno);
        }
        // Linux frees the descriptor even when close fails: it is never closed twice.
        const int closed = ::close(fd);
        fd = -1;
        if (closed != 0) {
            fail(errno);
        }
    } catch (...) {
        if (fd >= 0) {
            ::close(fd);
        }
        ::unlink(temporary.c_str());
        throw;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        fail(error);
    }
    syncFolder(folderOf(target));
}

bool isSameFile(const std::string& first, const std::string& second) {
    struct stat a {};
    struct stat b {};
    return ::stat(first.c_str(), &a) == 0 && ::stat(second.c_str(), &b) == 0 &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace win16
