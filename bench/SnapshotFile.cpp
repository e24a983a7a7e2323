/*
 * The constructor writes the whole file; everything after works from its path alone.
 */
#include "SnapshotFile.h"

#include "snapshot/Snapshot.h"

#include <unistd.h>

#include <atomic>
#include <fstream>

namespace bench {

SnapshotFile::SnapshotFile(const DesktopShape& shape) {
    static std::atomic<int> serial = 0;
    // The pid separates processes, the serial the objects within one.
    path_ =
        std::filesystem::temp_directory_path() /
        ("quarrow-bench-" + std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".json");
    // The temporary stream closes with this statement, flushing before size() can look.
    std::ofstream(path_, std::ios::binary) << win16::writeSnapshot(generateDesktop(shape));
}

SnapshotFile::~SnapshotFile() {
    std::filesystem::remove(path_);
}

std::int64_t SnapshotFile::size() const {
    return static_cast<std::int64_t>(std::filesystem::file_size(path_));
}

} // namespace bench
