#!/usr/bin/env bash
# Runs the libFuzzer targets on the seed corpus in tests/fuzz/corpus.
#   scripts/fuzz.sh short   a few seconds each (part of scripts/test.sh)
#   scripts/fuzz.sh long    FUZZ_SECONDS each (default 600); new inputs are
#                           kept in build-fuzz/corpus-long/, never in the repository
# Exits non-zero when any fuzzer finds a crash, a leak or a failed check; the
# input that did it is left in build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-short}
case "$mode" in
  short) seconds=${FUZZ_SECONDS:-5} ;;
  long) seconds=${FUZZ_SECONDS:-600} ;;
  *) echo "usage: $0 short|long" >&2; exit 2 ;;
esac
scripts/deps.sh test
jobs=${FUZZ_JOBS:-2}

fuzzers=(settings port_path polling recording)
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$jobs" --target "${fuzzers[@]/%/_fuzzer}"

artifacts=build-fuzz/artifacts
mkdir -p "$artifacts"
work=$(mktemp -d /tmp/brindel-fuzz-run.XXXXXX)
trap 'rm -rf "$work"' EXIT

status=0
for name in "${fuzzers[@]}"; do
  seeds=tests/fuzz/corpus/$name
  if [[ $mode == long ]]; then
    out=build-fuzz/corpus-long/$name
  else
    out=$work/$name  # new inputs of a short run are thrown away
  fi
  mkdir -p "$out"
  # The first directory receives new inputs; the seeds are only read.
  max_len=4096
  [[ $name == polling ]] && max_len=512  # every byte is a tick over a pseudo-terminal
  echo "== $name: ${seconds}s =="
  if ! build-fuzz/fuzz/${name}_fuzzer "$out" "$seeds" \
      -max_total_time="$seconds" -max_len="$max_len" -timeout=20 -rss_limit_mb=1024 \
      -artifact_prefix="$artifacts/${name}-" -print_final_stats=1 >"$work/$name.log" 2>&1; then
    status=1
    echo "!! $name failed; last lines of its log:"
    tail -n 40 "$work/$name.log"
  else
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+ +DONE)' "$work/$name.log" || true
  fi
done
exit $status
