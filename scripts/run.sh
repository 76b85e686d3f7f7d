#!/usr/bin/env bash
# Builds Brindel and starts it against the simulated board: press RUN.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh run
cmake --preset default >/dev/null
# Only the two programs it starts: the tests are for scripts/test.sh.
cmake --build --preset default -j"$(nproc)" --target brindel brindel-target
exec build/brindel --demo "$@"
