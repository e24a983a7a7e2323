#include "snapshot/AtomicFile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win16 {

namespace {

[[noreturn]] void fail(int error) {
    throw FileWriteError(std::strerror(error));
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a path ends at, links followed; the path itself when it names nothing yet. A
// link that names no file yet (dangling) leads to the name it holds, so that the file is
// made there and the link stays.
std::string resolved(const std::string& path) {
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) != nullptr) {
        return buffer;
    }
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat link {};
        if (::lstat(at.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
            return at;
        }
        const ssize_t length = ::readlink(at.c_str(), buffer, sizeof buffer);
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) {
            return at;
        }
        const std::string next(buffer, static_cast<std::size_t>(length));
        at = next.starts_with('/') ? next : folderOf(at) + '/' + next;
    }
    return at;
}

// The owner and group of the file replaced, where the system lets us give them (root can;
// a user can give a group of their own).
void keepOwner(int fd, const struct stat& existing) {
    if (::fchown(fd, existing.st_uid, existing.st_gid) != 0 &&
        ::fchown(fd, static_cast<uid_t>(-1), existing.st_gid) != 0) {
        return; // another owner's file becomes ours, as any new file is
    }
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

// The temporary file being written, for the signal handlers: SIGINT or SIGTERM in the
// middle of a write removes it and then ends the program as the signal would have.
char theTemporary[PATH_MAX + 1];
volatile std::sig_atomic_t haveTemporary = 0;
constexpr std::array kEndingSignals{SIGINT, SIGTERM};

extern "C" void removeTemporaryAndEnd(int signal) {
    if (haveTemporary != 0) {
        ::unlink(theTemporary);
    }
    struct sigaction ending {};
    ending.sa_handler = SIG_DFL;
    ::sigaction(signal, &ending, nullptr);
    ::raise(signal);
}

// While it lives, the temporary file is removed by a SIGINT or SIGTERM that would end the
// program (one that is ignored, or handled by the program itself, is left alone).
class TemporaryOnSignal {
public:
    explicit TemporaryOnSignal(const std::string& name) {
        if (name.size() >= sizeof theTemporary) {
            return;
        }
        std::memcpy(theTemporary, name.c_str(), name.size() + 1);
        haveTemporary = 1;
        for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
            struct sigaction handler {};
            handler.sa_handler = removeTemporaryAndEnd;
            ::sigemptyset(&handler.sa_mask);
            installed_[i] = ::sigaction(kEndingSignals[i], nullptr, &previous_[i]) == 0 &&
                            previous_[i].sa_handler == SIG_DFL &&
                            ::sigaction(kEndingSignals[i], &handler, nullptr) == 0;
        }
    }
    ~TemporaryOnSignal() {
        for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
            if (installed_[i]) {
                ::sigaction(kEndingSignals[i], &previous_[i], nullptr);
            }
        }
        haveTemporary = 0;
    }
    TemporaryOnSignal(const TemporaryOnSignal&) = delete;
    TemporaryOnSignal& operator=(const TemporaryOnSignal&) = delete;

private:
    std::array<struct sigaction, kEndingSignals.size()> previous_{};
    std::array<bool, kEndingSignals.size()> installed_{};
};

// While it lives, SIGINT and SIGTERM wait: none comes between the making of the temporary
// file and the handler that removes it.
class EndingSignalsHeld {
public:
    EndingSignalsHeld() {
        sigset_t ending;
        ::sigemptyset(&ending);
        for (const int signal : kEndingSignals) {
            ::sigaddset(&ending, signal);
        }
        held_ = ::pthread_sigmask(SIG_BLOCK, &ending, &previous_) == 0;
    }
    ~EndingSignalsHeld() {
        if (held_) {
            ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
        }
    }
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

private:
    sigset_t previous_{};
    bool held_ = false;
};

// When this program started, by the system's clock; 0 when /proc cannot tell.
std::time_t programStart() {
    std::ifstream uptime("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(uptime)), std::istreambuf_iterator<char>());
    const auto end = stat.rfind(')');
    std::istringstream fields(end == std::string::npos ? std::string() : stat.substr(end + 2));
    std::string field;
    unsigned long long startTicks = 0;
    // After the name: state is field 3; the start time is field 22.
    for (int number = 3; number <= 22 && fields >> field; ++number) {
        if (number == 22) {
            startTicks = std::stoull(field);
        }
    }
    std::ifstream system("/proc/stat");
    std::time_t boot = 0;
    for (std::string line; std::getline(system, line);) {
        if (line.starts_with("btime ")) {
            boot = static_cast<std::time_t>(std::stoll(line.substr(6)));
        }
    }
    const long ticks = ::sysconf(_SC_CLK_TCK);
    if (boot == 0 || startTicks == 0 || ticks <= 0) {
        return 0;
    }
    return boot + static_cast<std::time_t>(startTicks / static_cast<unsigned long long>(ticks));
}

// A temporary file of this writer's own for the target named `name`: ".NAME.", a random
// name in base 36, ".tmp".
bool isTemporaryOf(std::string_view entry, const std::string& name) {
    const std::string head = "." + name + ".";
    constexpr std::string_view kTail = ".tmp";
    if (!entry.starts_with(head) || !entry.ends_with(kTail) ||
        entry.size() <= head.size() + kTail.size()) {
        return false;
    }
    const std::string_view middle =
        entry.substr(head.size(), entry.size() - head.size() - kTail.size());
    return middle.size() <= 7 && std::ranges::all_of(middle, [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
           });
}

// Temporary files left beside the target by a writer that was killed (SIGKILL, a crash, the
// machine going down): those of our own name pattern and owner, older than this program,
// and not locked (a writer holds a lock on its temporary file while it writes).
void removeStaleTemporaries(const std::string& target) {
    const std::time_t started = programStart();
    DIR* folder = ::opendir(folderOf(target).c_str());
    if (started == 0 || folder == nullptr) {
        if (folder != nullptr) {
            ::closedir(folder);
        }
        return;
    }
    const auto slash = target.rfind('/');
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    while (const dirent* entry = ::readdir(folder)) {
        struct stat status {};
        if (isTemporaryOf(entry->d_name, name) &&
            ::fstatat(::dirfd(folder), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(status.st_mode) && status.st_uid == ::geteuid() && status.st_mtime < started) {
            const int fd =
                ::openat(::dirfd(folder), entry->d_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                ::unlinkat(::dirfd(folder), entry->d_name, 0);
            }
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    ::closedir(folder);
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
    removeStaleTemporaries(target);
    std::string temporary;
    int fd = -1;
    std::optional<TemporaryOnSignal> removedOnSignal;
    {
        const EndingSignalsHeld held;
        fd = createTemporary(target, temporary);
        if (fd < 0) {
            fail(errno);
        }
        removedOnSignal.emplace(temporary);
    }
    try {
        // Held until the file is renamed: no writer takes it for one left behind.
        ::flock(fd, LOCK_EX);
        if (exists) {
            keepOwner(fd, existing);
        }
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
