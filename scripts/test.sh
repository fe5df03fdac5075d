#!/usr/bin/env bash
# Builds the kit twice (plain, and with AddressSanitizer + UndefinedBehaviorSanitizer)
# and runs every test in both builds, then once more with ThreadSanitizer, then
# builds the fuzz targets with clang and runs each for a minute.  Installs what
# it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh build test

jobs=$(nproc)
status=0
passed=0
failed=0
# Adds one ctest summary ("N% tests passed, F tests failed out of T") to the totals.
count() {
  local line total bad
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -n1)
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
  bad=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
  if [ -z "$line" ]; then failed=$((failed + 1)); return; fi
  passed=$((passed + total - bad))
  failed=$((failed + bad))
}
for variant in release asan; do
  dir=build/$variant
  # Warnings are errors here, and the plain build is what packagers build.
  flags=(-DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DKARVEX_TESTS=ON)
  if [ "$variant" = asan ]; then
    flags+=(-DKARVEX_SANITIZE=ON -DKARVEX_BENCH=OFF)
  else
    flags+=(-DCMAKE_BUILD_TYPE=Release)
  fi
  echo "=== $variant build"
  cmake -S . -B "$dir" -G Ninja "${flags[@]}" >/dev/null
  cmake --build "$dir" -j "$jobs"
  echo "=== $variant tests"
  if ! ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 600 | tee "$dir/ctest.log"; then
    status=1
  fi
  count "$dir/ctest.log"
done

# ThreadSanitizer: the tests again on a build of their own.  A finding makes
# its program say so and end with status 66, which fails its test.
# tests/tsan.supp would hold findings known from before, each with its reason.
# Left out: the keyboard's Ctrl-C test, which starts no thread (under the
# sanitizer, which intercepts signals, its probe never ends on the Ctrl-C),
# and the package tests, whose installed programs are stripped of the names
# that the suppressions and the reports need.
echo "=== tsan build"
cmake -S . -B build/tsan -G Ninja -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DKARVEX_TESTS=ON \
  -DKARVEX_TSAN=ON -DKARVEX_BENCH=OFF >/dev/null
cmake --build build/tsan -j "$jobs"
echo "=== tsan tests"
if ! TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp" ctest --test-dir build/tsan -j "$jobs" \
    --output-on-failure --timeout 600 -E '^(KbdCharIn\.CtrlC|package\.)' | tee build/tsan/ctest.log; then
  status=1
fi
count build/tsan/ctest.log

# The fuzz targets, about a minute each (all at once); a finding fails the run.
echo "=== fuzz targets"
if bash scripts/fuzz.sh 60; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
  status=1
fi
echo "=== all: release, sanitizer and ThreadSanitizer tests, and the fuzz stage"
echo "$passed passed, $failed failed"
exit $status
