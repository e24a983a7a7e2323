#!/usr/bin/env bash
# Builds the package as `make package` does (the package preset: optimised, hardened,
# nothing but the program) in a build tree of its own, for the tests that judge the package
# itself, with warnings as errors when the tree under test has them (as CI builds it).
# Arguments: SOURCE_DIR BUILD_DIR WERROR. The package is left in BUILD_DIR.
set -euo pipefail

source_dir=$1
build_dir=$2
werror=$3
log=$build_dir.log
mkdir -p "$build_dir"
# The last commit's time for every time stamp, as `make package` sets it.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null || true)
fi
export SOURCE_DATE_EPOCH
echo "$SOURCE_DATE_EPOCH" >"$build_dir/source-date-epoch"
rm -f "$build_dir"/quarrow_*.deb
{
    cmake -S "$source_dir" --preset package -B "$build_dir" -DQUARROW_WERROR="$werror" &&
        cmake --build "$build_dir" -j "$(nproc)" &&
        (cd "$build_dir" && cpack -G DEB)
} >"$log" 2>&1 || {
    cat "$log" >&2
    echo "FAIL: the package preset does not build and pack" >&2
    exit 1
}
ls "$build_dir"/quarrow_*.deb
