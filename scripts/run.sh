#!/usr/bin/env bash
# Builds Brindel and starts it against the simulated board: press RUN.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh run
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)"
exec build/brindel --demo "$@"
