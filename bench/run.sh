#!/usr/bin/env bash
# Times the kit against the read limit and two peers, warm cache, interleaved
# and repeated, and prints one table of medians (see bench/README.md).
#
# Usage: bench/run.sh [BUILD_DIR]          (default: build/release)
# Environment:
#   ROUNDS=5                rounds; every round runs every tool on every workload
#   WORKLOADS="big small usr"
#   BENCH_DIR=/tmp/karvex-bench   where the synthetic trees, stores and outputs live
#   CPUS=0,1                run every command under taskset -c CPUS (a 2-core machine)
#   TOOLS="limit capsule check rhash aide"   also: capsule1, check1 (KARVEX_THREADS=1)
#   KARVEX_THREADS          passed through to the kit (1: one thread, no read-ahead)
#
# The workloads: "big" one file of 2 GiB, "small" 100,000 files of 0 to 16 KiB
# in 2,000 folders (both from bench/gen_workload's fixed seed, built once and
# reused), "usr" the host's /usr, mapped read-only as drive C:.
# A capsule is taken by the snapshot job's test driver (the agent's start-up
# without the window, the job on a thread of the agent's stack size), so the
# tests must be built (KARVEX_TESTS, the default).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
bin=$build/bin
rounds=${ROUNDS:-5}
workloads=${WORKLOADS:-"big small usr"}
tools=${TOOLS:-"limit capsule check rhash aide"}
bdir=${BENCH_DIR:-/tmp/karvex-bench}

for p in karvex-bench-gen karvex-readlimit karvex-timeit karvex-bench-info snapshot_driver os2karvex; do
  [ -x "$bin/$p" ] || { echo "run.sh: $bin/$p is missing; build the kit first" >&2; exit 2; }
done
for p in rhash aide; do
  command -v "$p" >/dev/null || { echo "run.sh: $p is missing (bash scripts/deps.sh bench)" >&2; exit 2; }
done

pin=()
[ -n "${CPUS:-}" ] && pin=(taskset -c "$CPUS")

mkdir -p "$bdir"
results=$bdir/results.txt
: >"$results"

tree_of() {
  case "$1" in
    usr) echo /usr ;;
    *) echo "$bdir/$1" ;;
  esac
}

# One workload's stage: a store outside the walked tree (drive S:), an empty
# folder for the agent's current directory (its relative target checks find
# nothing there, as on a fresh system), and a view for the analyser: links to
# every top-level entry of the tree plus HOME, leading to the store, so that
# c:\HOME\OS2KARVEX holds the capsule while the tree itself stays untouched.
stage() {
  local w=$1 tree st
  tree=$(tree_of "$w")
  st=$bdir/stage-$w
  rm -rf "$st"
  mkdir -p "$st/store/OS2KARVEX" "$st/cwd" "$st/view" "$st/report"
  local e
  for e in "$tree"/* "$tree"/.[!.]*; do
    [ -e "$e" ] || [ -L "$e" ] || continue
    ln -s "$e" "$st/view/$(basename "$e")"
  done
  ln -s "$st/store" "$st/view/HOME"
  printf '\n' >"$st/key"
}

# run_tool TOOL WORKLOAD -> appends "TOOL WORKLOAD seconds maxrss" to results
run_tool() {
  local t=$1 w=$2 tree st line
  tree=$(tree_of "$w")
  st=$bdir/stage-$w
  case "$t" in
    limit)
      line=$("$bin/karvex-timeit" -o "$st/limit.out" -- "${pin[@]}" "$bin/karvex-readlimit" "$tree") ;;
    capsule|capsule1)
      local threads=()
      [ "$t" = capsule1 ] && threads=(KARVEX_THREADS=1)
      rm -rf "$st/store/OS2KARVEX"
      mkdir -p "$st/store/OS2KARVEX"
      line=$(cd "$st/cwd" && "$bin/karvex-timeit" -o "$st/capsule.out" -e "$st/capsule.err" -- \
        env "${threads[@]}" OS2_DRIVE_C="$tree" OS2_BOOT_DRIVE=C OS2_DRIVE_S="$st/store" HOME='S:' \
        "${pin[@]}" "$bin/snapshot_driver" --thread) ;;
    check|check1)
      local threads=()
      [ "$t" = check1 ] && threads=(KARVEX_THREADS=1)
      rm -rf "$st/report"
      mkdir -p "$st/report"
      line=$(cd "$st/report" && "$bin/karvex-timeit" -i "$st/key" -o "$st/check.out" -e "$st/check.err" -- \
        env "${threads[@]}" OS2_DRIVE_C="$st/view" "${pin[@]}" "$bin/os2karvex" c:) ;;
    rhash)
      line=$("$bin/karvex-timeit" -o "$st/rhash.out" -e "$st/rhash.err" -- \
        "${pin[@]}" rhash -r --crc32 "$tree") ;;
    aide)
      rm -f "$st/aide.db"
      cat >"$st/aide.conf" <<EOF
database_out=file:$st/aide.db
gzip_dbout=no
num_workers=2
report_url=file:$st/aide.report
Sum = crc32b
$tree Sum
EOF
      line=$("$bin/karvex-timeit" -o "$st/aide.out" -e "$st/aide.err" -- \
        "${pin[@]}" aide --init -c "$st/aide.conf") ;;
  esac
  set -- $line
  [ "$6" = 0 ] || echo "run.sh: $t on $w ended with status $6" >&2
  echo "$t $w $2 $4" >>"$results"
  printf '  %-8s %-6s %8.3f s %8d KiB\n' "$t" "$w" "$2" "$4"
}

echo "== workloads"
for w in $workloads; do
  case "$w" in
    big|small) "$bin/karvex-bench-gen" "$w" "$bdir/$w" ;;
    usr) ;;
    *) echo "run.sh: unknown workload $w" >&2; exit 2 ;;
  esac
  stage "$w"
  # Warm the page cache and count what the limit reads.
  "$bin/karvex-readlimit" "$(tree_of "$w")" >"$bdir/stage-$w/count"
  echo "  $w: $(cat "$bdir/stage-$w/count")"
  # A first capsule, untimed, so a check that comes first in a round has one.
  run_tool capsule "$w" >/dev/null
  sed -i '$d' "$results"
done

echo "== rounds"
set -f
toolarr=($tools)
set +f
for ((r = 1; r <= rounds; r++)); do
  echo "round $r/$rounds"
  # Rotate the order every round so no tool always follows the same one.
  n=${#toolarr[@]}
  for w in $workloads; do
    for ((k = 0; k < n; k++)); do
      run_tool "${toolarr[$(((k + r) % n))]}" "$w"
    done
  done
done

# Sanity: the capsule holds a record per file the limit read, and the check
# of an unchanged tree reports nothing.
echo "== sanity"
for w in $workloads; do
  st=$bdir/stage-$w
  if [[ " $tools " == *" capsule"* ]]; then
    csv=$(ls "$st"/store/OS2KARVEX/*/crcdata.csv 2>/dev/null | tail -1)
    [ -n "$csv" ] && echo "  $w: capsule records $(grep -c '^"' "$csv"), limit $(cat "$st/count")"
  fi
  if [[ " $tools " == *" check"* ]]; then
    page=$(ls "$st"/report/Karvex-report*/karvex-changed.html 2>/dev/null | tail -1)
    [ -n "$page" ] && echo "  $w: check found $(grep -c -E '^(CRC changed|MISSING|WRONG DATA)' "$page" || true) changed, missing or wrong"
  fi
done

median() { sort -g | awk '{a[NR]=$1} END {if (NR == 0) print "-"; else if (NR % 2) print a[(NR+1)/2]; else print (a[NR/2]+a[NR/2+1])/2}'; }
col() { awk -v t="$1" -v w="$2" -v f="$3" '$1 == t && $2 == w {print $f}' "$results"; }

echo
echo "== medians of $rounds rounds, warm cache${CPUS:+, taskset -c $CPUS}"
"$bin/karvex-bench-info"
printf 'machine: %s cores, %s, %s GiB memory\n' "$(nproc)" \
  "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')" \
  "$(awk '/MemTotal/ {printf "%.1f", $2 / 1048576}' /proc/meminfo)"
echo
hdr="| work |"; sep="|---|"
for t in $tools; do hdr+=" $t |"; sep+="---|"; done
echo "$hdr"; echo "$sep"
for w in $workloads; do
  lim=$(col limit "$w" 3 | median)
  row="| $w |"
  for t in $tools; do
    s=$(col "$t" "$w" 3 | median)
    m=$(col "$t" "$w" 4 | median)
    if [ "$s" = - ]; then row+=" - |"; continue; fi
    if [ "$t" = limit ] || [ "$lim" = - ]; then
      row+=$(awk -v s="$s" -v m="$m" 'BEGIN {printf " %.3f s, %.0f MiB |", s, m / 1024}')
    else
      row+=$(awk -v s="$s" -v l="$lim" -v m="$m" 'BEGIN {printf " %.3f s (%.2fx), %.0f MiB |", s, s / l, m / 1024}')
    fi
  done
  echo "$row"
done
