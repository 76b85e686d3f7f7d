#!/bin/sh
# Rebuilds the artwork generator and rewrites the committed pictures in res/.
# Usage: tools/artwork/regenerate.sh [preview.png]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${BRINDEL_ARTWORK_BUILD:-/tmp/brindel-artwork-build}
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build"
QT_QPA_PLATFORM=offscreen "$build/brindel_draw_artwork" "$here/../../res" "$@"
