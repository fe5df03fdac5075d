#!/usr/bin/env bash
# Builds the kit twice (plain, and with AddressSanitizer + UndefinedBehaviorSanitizer)
# and runs every test in both builds, then builds the fuzz targets with clang
# and runs each for a minute.  Installs what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh build test

jobs=$(nproc)
status=0
for variant in release asan; do
  dir=build/$variant
  flags=()
  [ "$variant" = asan ] && flags+=(-DKARVEX_SANITIZE=ON -DKARVEX_BENCH=OFF)
  echo "=== $variant build"
  cmake -S . -B "$dir" -G Ninja "${flags[@]}" >/dev/null
  cmake --build "$dir" -j "$jobs"
  echo "=== $variant tests"
  if ! ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 600; then
    status=1
  fi
done

# The fuzz targets, about a minute each (all at once); a finding fails the run.
echo "=== fuzz targets"
if ! bash scripts/fuzz.sh 60; then
  status=1
fi
exit $status
