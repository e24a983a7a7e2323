#pragma once

// A generated desktop written as a snapshot file in the temporary folder, for as long as the
// object lives: what the benchmarks that read a real file read.

#include "DesktopGenerator.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace bench {

class SnapshotFile {
public:
    explicit SnapshotFile(const DesktopShape& shape);
    ~SnapshotFile();
    SnapshotFile(const SnapshotFile&) = delete;
    SnapshotFile& operator=(const SnapshotFile&) = delete;

    std::string path() const { return path_.string(); }
    std::int64_t size() const;

private:
    std::filesystem::path path_;
};

} // namespace bench
