#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build/fuzz and runs every target at once
# for SECONDS seconds (default 60) from its seed corpus in fuzz/corpus.
# New inputs go to build/fuzz/work/<target>, never into the tree; a crash,
# a leak or a hang leaves its input in build/fuzz/artifacts/<target>/ and
# fails the script.  Prints each target's figures at the end.
# Usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
src=$(pwd)
secs=${1:-60}
dir=$src/build/fuzz
targets=(csv caplist path)
# The targets write their input to a fixture file on every run; a file
# system in memory keeps that from setting the pace.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi

CC=clang CXX=clang++ cmake -S fuzz -B "$dir" -G Ninja -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build "$dir" -j "$(nproc)"

pids=()
for t in "${targets[@]}"; do
  rm -rf "$dir/work/$t" "$dir/artifacts/$t"
  mkdir -p "$dir/work/$t" "$dir/artifacts/$t"
  "$dir/bin/fuzz_$t" -max_total_time="$secs" -timeout=30 -print_final_stats=1 \
    -artifact_prefix="$dir/artifacts/$t/" "$dir/work/$t" "$src/fuzz/corpus/$t" \
    >"$dir/$t.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  rc=0
  wait "${pids[$i]}" || rc=$?
  found=$(find "$dir/artifacts/$t" -type f | wc -l)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/$t.log")
  added=$(sed -n 's/^stat::new_units_added: *//p' "$dir/$t.log")
  corpus=$(( $(find "$dir/work/$t" -type f | wc -l) + $(find "$src/fuzz/corpus/$t" -type f | wc -l) ))
  printf 'fuzz_%-8s %ss  %s executions  %s new inputs  corpus %s  findings %s\n' \
    "$t" "$secs" "${runs:-?}" "${added:-?}" "$corpus" "$found"
  if [ "$rc" -ne 0 ] || [ "$found" -ne 0 ]; then
    echo "fuzz_$t failed (status $rc); its log, $dir/$t.log, ends:" >&2
    tail -n 40 "$dir/$t.log" >&2
    status=1
  fi
done
exit $status
