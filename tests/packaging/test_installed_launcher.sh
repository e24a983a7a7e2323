#!/usr/bin/env bash
# cmake --install puts a valid launcher, its icons and valid AppStream metadata where a
# freedesktop desktop looks for them, under any prefix.
. "$(dirname "$0")/common.sh"

install_into_scratch
check_launcher "$PREFIX"
check_metainfo "$PREFIX"
echo "launcher, icons and metadata installed and valid under $PREFIX"
