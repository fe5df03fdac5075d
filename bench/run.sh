#!/usr/bin/env bash
# Times the kit against the read limits of the machine and its peers,
# interleaved and repeated, and prints one table of medians (see bench/README.md).
#
# Usage: bench/run.sh [BUILD_DIR]          (default: build/release)
# Environment:
#   ROUNDS=5                rounds; every round runs every tool once on the workload
#   WORKLOADS="big small usr"   also: million, missing, huge
#   BENCH_DIR=/tmp/karvex-bench   where the synthetic trees, stores and outputs live
#   CPUS=0,1                run every command under taskset -c CPUS (a 2-core machine)
#   TOOLS="plimit plimit-whole limit l1 l2 l3 capsule check rhash b3sum zcrc xxhsum cksum"
#                           l1, l2: a reader per processor over the capsule's file list made
#                           in advance, without and with the CRC-32; l3: a parallel walk;
#                           l2v, l3v: l2 and l3 through the analyser's view of the tree
#                           (the overlay the checks read through), the checks' limits;
#                           a peer that is not installed is left out, and said so
#                           also: capsule1, check1 (KARVEX_THREADS=1); added, added1
#                           (os2karvex c: --added: the check and the added walk); a kit tool
#                           may carry @LABEL, see KIT_LABEL below
#   SKIP="rhash:usr ..."    TOOL:WORKLOAD pairs left out (a slow peer on a large tree)
#   COLD=1                  sync and drop the page cache before every timed run
#                           (needs a writable /proc/sys/vm/drop_caches)
#   KIT_BEFORE=DIR KIT_AFTER=DIR   bin folders of two builds of the kit: the tools
#                           capsule@before, check@after, ... run that build's
#                           snapshot_driver and os2karvex in the same rounds; with
#                           both set and TOOLS unset, TOOLS is
#                           "plimit capsule@before capsule@after check@before check@after"
#                           (any KIT_LABEL works: capsule1@label needs KIT_LABEL);
#                           a limit may carry a label too (l2@before: KIT_BEFORE's
#                           karvex-limit-list), to time two builds of a limit side by side
#   KARVEX_THREADS          passed through to the kit (1: one thread, no read-ahead)
#
# Workloads: "big" one file of 2 GiB, "small" 100,000 files of 0 to 16 KiB in
# 2,000 folders, "million" 1,000,000 such files in 20,000 folders (all three from
# bench/gen_workload's fixed seed, built once under BENCH_DIR and reused), "usr"
# the host's /usr, mapped read-only as drive C:, and "missing": a capsule of one
# folder of 200,000 files, checked against the folder with 2,000 of them gone
# (row "missing") and with all present (row "present"); only check tools run there;
# and "huge": one folder of 1,000,000 files of 0 to 64 bytes, its capsule (row
# "huge"; every tool runs there) and its check with all present (row "huge") and
# with 100 of them gone (row "huge-missing").
# The bench tools (limits, timer, generator) come from BUILD_DIR, a limit with
# a label from that label's folder; a
# capsule is taken by the snapshot job's test driver (the agent's start-up
# without the window, the job on a thread of the agent's stack size), so the
# tests must be built (KARVEX_TESTS, the default).
set -euo pipefail

# The analyser's view of a tree is made of bind mounts (see make_view), in a
# mount namespace of the run's own, so they vanish with it whatever ends it.
if [ -z "${KARVEX_BENCH_NS:-}" ]; then
  if [ "$(id -u)" -ne 0 ] || ! unshare -m true 2>/dev/null; then
    echo "run.sh: needs root and mount namespaces (unshare -m) for the analyser's view" >&2
    exit 2
  fi
  KARVEX_BENCH_NS=1 exec unshare -m --propagation private bash "$0" "$@"
fi

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
bin=$build/bin
rounds=${ROUNDS:-5}
workloads=${WORKLOADS:-"big small usr"}
if [ -n "${TOOLS:-}" ]; then
  tools=$TOOLS
elif [ -n "${KIT_BEFORE:-}" ] && [ -n "${KIT_AFTER:-}" ]; then
  tools="plimit capsule@before capsule@after check@before check@after"
else
  tools="plimit plimit-whole limit l1 l2 l3 capsule check rhash b3sum zcrc xxhsum cksum"
fi
skip=" ${SKIP:-} "
bdir=${BENCH_DIR:-/tmp/karvex-bench}
cold=${COLD:-0}

for p in karvex-bench-gen karvex-readlimit karvex-readlimit-par karvex-limit-list karvex-limit-walk \
  karvex-timeit karvex-bench-info; do
  [ -x "$bin/$p" ] || { echo "run.sh: $bin/$p is missing; build the kit first" >&2; exit 2; }
done

# The folder of the kit a tool runs: TOOL@LABEL takes KIT_LABEL's, else BUILD_DIR's.
kit_of() {
  local t=$1
  case "$t" in
    *@*)
      local label=${t#*@}
      label=${label^^}
      local var=KIT_${label//-/_}
      [ -n "${!var:-}" ] || { echo "run.sh: $t needs $var (a kit's bin folder)" >&2; exit 2; }
      (cd "${!var}" && pwd) ;;
    *) echo "$bin" ;;
  esac
}
kept=
for t in $tools; do
  base=${t%@*}
  case "$base" in
    capsule|capsule1|check|check1|added|added1)
      kb=$(kit_of "$t")
      for p in snapshot_driver os2karvex; do
        [ -x "$kb/$p" ] || { echo "run.sh: $kb/$p is missing ($t)" >&2; exit 2; }
      done ;;
    limit|plimit|plimit-whole|l1|l2|l3|l2v|l3v)
      kb=$(kit_of "$t")
      for p in karvex-readlimit karvex-readlimit-par karvex-limit-list karvex-limit-walk; do
        [ -x "$kb/$p" ] || { echo "run.sh: $kb/$p is missing ($t)" >&2; exit 2; }
      done ;;
    rhash|b3sum|xxhsum|cksum)
      if ! command -v "$base" >/dev/null; then
        echo "run.sh: $base is not installed; left out (bash scripts/deps.sh bench)" >&2
        continue
      fi ;;
    zcrc) [ -x "$bin/karvex-zcrc" ] || { echo "run.sh: $bin/karvex-zcrc is missing (zlib: scripts/deps.sh bench)" >&2; exit 2; } ;;
    *) echo "run.sh: unknown tool $t" >&2; exit 2 ;;
  esac
  kept+="$t "
done
tools=${kept% }

drop_caches() { sync && echo 3 >/proc/sys/vm/drop_caches; }
if [ "$cold" = 1 ]; then
  if ! (drop_caches) 2>/dev/null; then
    echo "run.sh: COLD=1 needs to write /proc/sys/vm/drop_caches, which this machine does not allow" \
      "(not root, or a container that mounts /proc/sys read-only); no cold runs were made." >&2
    exit 0
  fi
fi

pin=()
[ -n "${CPUS:-}" ] && pin=(taskset -c "$CPUS")
nproc_run=$("${pin[@]}" nproc)

mkdir -p "$bdir"
results=$bdir/results.txt
: >"$results"
: >"$bdir/loads.txt"
cache="warm cache"
[ "$cold" = 1 ] && cache="cold cache (sync and drop_caches before each run)"

tree_of() {
  case "$1" in
    usr) echo /usr ;;
    missing) echo "$bdir/missing/gone" ;;
    huge) echo "$bdir/huge/full" ;;
    *) echo "$bdir/$1" ;;
  esac
}
# The tree the capsule is taken of: for "missing", the folder with every file.
capsule_tree_of() {
  case "$1" in
    missing) echo "$bdir/missing/full" ;;
    *) tree_of "$1" ;;
  esac
}

# unmount_under DIR: every mount at or below DIR, deepest first.
unmount_under() {
  local m
  awk -v d="$1" '$5 == d || index($5, d "/") == 1 { print $5 }' /proc/self/mountinfo |
    sort -r | while read -r m; do umount "$m"; done
  if awk -v d="$1" '$5 == d || index($5, d "/") == 1 { f = 1 } END { exit !f }' /proc/self/mountinfo; then
    echo "run.sh: $1 still has mounts; not removing it" >&2
    exit 2
  fi
}

# make_view TREE VIEW STORE: TREE as VIEW through an overlay whose upper
# layer holds only the folder HOME, and the store bound onto it, so that
# c:\HOME\OS2KARVEX holds the capsule while the tree itself stays untouched.
# One mount for the whole tree, not a bind of each entry nor links: a drive
# is one mount, so a file on a mount of its own below the drive, like one
# behind a link whose target lies outside it, is missing; the store, read
# as the kit's own stream, may lie on its own mount.
make_view() {
  local tree=$1 view=$2
  mkdir -p "$view" "$view.upper" "$view.work"
  mount -t overlay overlay -o "lowerdir=$tree,upperdir=$view.upper,workdir=$view.work" "$view"
  mkdir -p "$view/HOME"
  mount --bind "$3" "$view/HOME"
}

# One workload's stage: a store outside the walked tree (drive S:), an empty
# folder for the agent's current directory (its relative target checks find
# nothing there, as on a fresh system), and the analyser's views.
stage() {
  local w=$1 st=$bdir/stage-$1
  # Unmounted first: removing a view with its bind mounts in place would
  # delete the tree itself.
  unmount_under "$st"
  rm -rf "$st"
  mkdir -p "$st/store/OS2KARVEX" "$st/cwd" "$st/report"
  make_view "$(tree_of "$w")" "$st/view" "$st/store"
  [ "$w" = missing ] && make_view "$(capsule_tree_of "$w")" "$st/view-present" "$st/store"
  [ "$w" = huge ] && make_view "$bdir/huge/gone" "$st/view-gone" "$st/store"
  printf '\n' >"$st/key"
}

# record TOOL ROW LINE: LINE is timeit's; appends "TOOL ROW seconds maxrss".
record() {
  local t=$1 r=$2
  set -- $3
  # rhash ends with 1 when an entry cannot be read (a dangling link in /usr);
  # it has read everything else by then, so the time still counts.
  [ "$6" = 0 ] || echo "run.sh: $t on $r ended with status $6 (see $bdir/stage-*/${t%@*}.err)" >&2
  echo "$t $r $2 $4" >>"$results"
  printf '  %-16s %-8s %8.3f s %8d KiB\n' "$t" "$r" "$2" "$4"
}

timed() {
  [ "$cold" = 1 ] && drop_caches
  "$bin/karvex-timeit" "$@"
}

# find's selection of what a capsule records, for the peers that take file
# names: regular files and links to them, no hidden folders, one file system.
find_files='find "$1" -xdev \( -type d -name ".*" ! -path "$1" \) -prune -o -xtype f -print0'

# run_tool TOOL WORKLOAD
run_tool() {
  local t=$1 w=$2 tree st kb line base=${1%@*} threads=()
  tree=$(tree_of "$w")
  st=$bdir/stage-$w
  kb=$(kit_of "$t")
  local more=()
  [ "$base" = capsule1 ] || [ "$base" = check1 ] || [ "$base" = added1 ] && threads=(KARVEX_THREADS=1)
  [ "$base" = added ] || [ "$base" = added1 ] && more=(--added)
  case "$base" in
    limit)
      line=$(timed -o "$st/limit.out" -- "${pin[@]}" "$kb/karvex-readlimit" "$tree") ;;
    plimit)
      line=$(timed -o "$st/plimit.out" -- "${pin[@]}" "$kb/karvex-readlimit-par" "$tree") ;;
    plimit-whole)
      line=$(timed -o "$st/plimit-whole.out" -- "${pin[@]}" "$kb/karvex-readlimit-par" --whole "$tree") ;;
    l1)
      line=$(timed -o "$st/l1.out" -- "${pin[@]}" "$kb/karvex-limit-list" "$st/list") ;;
    l2)
      line=$(timed -o "$st/l2.out" -- "${pin[@]}" "$kb/karvex-limit-list" --crc "$st/list") ;;
    l3)
      line=$(timed -o "$st/l3.out" -- "${pin[@]}" "$kb/karvex-limit-walk" "$tree") ;;
    l2v)
      line=$(timed -o "$st/l2v.out" -- "${pin[@]}" "$kb/karvex-limit-list" --crc "$st/list-view") ;;
    l3v)
      line=$(timed -o "$st/l3v.out" -- "${pin[@]}" "$kb/karvex-limit-walk" "$st/view") ;;
    capsule|capsule1)
      rm -rf "$st/store/OS2KARVEX"
      mkdir -p "$st/store/OS2KARVEX"
      line=$(cd "$st/cwd" && timed -o "$st/capsule.out" -e "$st/capsule.err" -- \
        env "${threads[@]}" OS2_DRIVE_C="$(capsule_tree_of "$w")" OS2_BOOT_DRIVE=C OS2_DRIVE_S="$st/store" \
        HOME='S:' "${pin[@]}" "$kb/snapshot_driver" --thread) ;;
    check|check1|added|added1)
      local view rows=("$w:view")
      [ "$w" = missing ] && rows=("missing:view" "present:view-present")
      [ "$w" = huge ] && rows=("huge:view" "huge-missing:view-gone")
      for view in "${rows[@]}"; do
        rm -rf "$st/report"
        mkdir -p "$st/report"
        line=$(cd "$st/report" && timed -i "$st/key" -o "$st/check.out" -e "$st/check.err" -- \
          env "${threads[@]}" OS2_DRIVE_C="$st/${view#*:}" "${pin[@]}" "$kb/os2karvex" c: "${more[@]}")
        if [ "${#more[@]}" -gt 0 ]; then
          cp "$st/report"/Karvex-report*/karvex-added.html "$st/added-${view%%:*}.html" 2>/dev/null || true
        fi
        if [ "$w" = missing ] || [ "$w" = huge ]; then
          cp "$st/report"/Karvex-report*/karvex-changed.html "$st/changed-${view%%:*}.html" 2>/dev/null || true
        fi
        record "$t" "${view%%:*}" "$line"
      done
      return ;;
    rhash)
      line=$(timed -o "$st/rhash.out" -e "$st/rhash.err" -- "${pin[@]}" rhash -r --crc32 "$tree") ;;
    b3sum)
      line=$(timed -o "$st/b3sum.out" -e "$st/b3sum.err" -- "${pin[@]}" sh -c \
        "$find_files | xargs -0 -r -P\"\$2\" -n 128 b3sum" sh "$tree" "$nproc_run") ;;
    xxhsum|cksum)
      line=$(timed -o "$st/$base.out" -e "$st/$base.err" -- "${pin[@]}" sh -c \
        "$find_files | xargs -0 -r -P\"\$2\" -n 128 \"\$3\"" sh "$tree" "$nproc_run" "$base") ;;
    zcrc)
      line=$(timed -o "$st/zcrc.out" -e "$st/zcrc.err" -- "${pin[@]}" sh -c \
        "$find_files | xargs -0 -r -P\"\$2\" -n 128 \"\$3\"" sh "$tree" "$nproc_run" "$bin/karvex-zcrc") ;;
  esac
  record "$t" "$w" "$line"
}

# The tools that run on a workload: on "missing" only the checks.
tools_for() {
  local w=$1 t out=()
  for t in $tools; do
    [[ "$skip" == *" $t:$w "* ]] && continue
    if [ "$w" = missing ]; then
      case "${t%@*}" in check|check1|added|added1) ;; *) continue ;; esac
    fi
    out+=("$t")
  done
  echo "${out[@]}"
}

first_kit_tool() {
  local t
  for t in $tools; do
    case "${t%@*}" in capsule|capsule1|check|check1|added|added1) echo "$t"; return ;; esac
  done
}

echo "== $cache, $rounds rounds${CPUS:+, taskset -c $CPUS} ($nproc_run processors); load $(cut -d' ' -f1-3 /proc/loadavg)"
for w in $workloads; do
  case "$w" in
    big|small|million|missing|huge) "$bin/karvex-bench-gen" "$w" "$bdir/$w" ;;
    usr) ;;
    *) echo "run.sh: unknown workload $w" >&2; exit 2 ;;
  esac
  stage "$w"
  # Warm the page cache and count what the limit reads; then a first capsule,
  # untimed, so a check that comes first in a round has one (on "missing" it
  # is the only capsule: the rounds only check).
  "$bin/karvex-readlimit" "$(capsule_tree_of "$w")" >"$bdir/stage-$w/count"
  # And the views: an overlay makes its own entries of a tree on the first
  # look, which the first tool through it would pay alone.
  for v in "$bdir/stage-$w"/view*; do
    case "$v" in *.upper|*.work) ;; *) "$bin/karvex-readlimit" "$v" >/dev/null ;; esac
  done
  # The file list l1 and l2 read, made untimed: what the limit's walk found.
  sh -c "$find_files" sh "$(tree_of "$w")" >"$bdir/stage-$w/list"
  # The same files named through the analyser's view, for l2v.
  sed -z "s#^$(tree_of "$w")#$bdir/stage-$w/view#" "$bdir/stage-$w/list" >"$bdir/stage-$w/list-view"
  echo "== $w: $(cat "$bdir/stage-$w/count"); load $(cut -d' ' -f1-3 /proc/loadavg)"
  kt=$(first_kit_tool)
  if [ -n "$kt" ]; then
    kt=${kt/check/capsule}
    kt=${kt/added/capsule}
    run_tool "$kt" "$w" >/dev/null
    sed -i '$d' "$results"
  fi
  set -f
  toolarr=($(tools_for "$w"))
  set +f
  n=${#toolarr[@]}
  for ((r = 1; r <= rounds; r++)); do
    echo "round $r/$rounds, load $(cut -d' ' -f1-3 /proc/loadavg)"
    # Rotate the order every round so no tool always follows the same one.
    for ((k = 0; k < n; k++)); do
      run_tool "${toolarr[$(((k + r) % n))]}" "$w"
    done
  done
  echo "loadavg-$w $(cut -d' ' -f1 /proc/loadavg)" >>"$bdir/loads.txt"
done

rows=()
for w in $workloads; do
  case "$w" in
    missing) rows+=(present missing) ;;
    huge) rows+=(huge huge-missing) ;;
    *) rows+=("$w") ;;
  esac
done

# Sanity: the capsule holds a record per file the limit read, the peers that
# print a line a file saw as many, and the check of an unchanged tree reported
# nothing (of the tree with files gone: one MISSING line each).
echo "== sanity"
for w in $workloads; do
  st=$bdir/stage-$w
  csv=$(ls "$st"/store/OS2KARVEX/*/crcdata.csv 2>/dev/null | tail -1)
  [ -n "$csv" ] && echo "  $w: capsule records $(grep -c '^"' "$csv"), limit $(cat "$st/count")"
  for p in zcrc b3sum xxhsum cksum; do
    [ -s "$st/$p.out" ] && echo "  $w: $p summed $(wc -l <"$st/$p.out") files"
  done
  if [ "$w" = missing ] || [ "$w" = huge ]; then
    rs="present missing"
    [ "$w" = huge ] && rs="huge huge-missing"
    for r in $rs; do
      [ -f "$st/changed-$r.html" ] &&
        echo "  $r: check found $(grep -c -E '^(CRC changed|MISSING|WRONG DATA)' "$st/changed-$r.html" || true) changed, missing or wrong"
    done
  else
    page=$(ls "$st"/report/Karvex-report*/karvex-changed.html 2>/dev/null | tail -1)
    [ -n "$page" ] && echo "  $w: check found $(grep -c -E '^(CRC changed|MISSING|WRONG DATA)' "$page" || true) changed, missing or wrong"
  fi
  for page in "$st"/added-*.html; do
    [ -f "$page" ] && echo "  $w: added walk ($(basename "$page" .html)) found $(grep -c '^ADDED: ' "$page" || true) added"
  done
done

median() { sort -g | awk '{a[NR]=$1} END {if (NR == 0) print "-"; else if (NR % 2) print a[(NR+1)/2]; else print (a[NR/2]+a[NR/2+1])/2}'; }
col() { awk -v t="$1" -v w="$2" -v f="$3" '$1 == t && $2 == w {print $f}' "$results"; }
fmin() { awk -v a="$1" -v b="$2" 'BEGIN {if (a == "-") print b; else if (b == "-" || a + 0 <= b + 0) print a; else print b}'; }

echo
echo "== medians of $rounds rounds, $cache${CPUS:+, taskset -c $CPUS}, $nproc_run processors"
"${pin[@]}" "$bin/karvex-bench-info"
for v in $(compgen -v KIT_ || true); do
  [ -x "${!v}/karvex-bench-info" ] && echo "$v (${!v}): $("${pin[@]}" "${!v}/karvex-bench-info")"
done
printf 'machine: %s cores, %s, %s GiB memory; load average during the runs: %s\n' "$(nproc)" \
  "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')" \
  "$(awk '/MemTotal/ {printf "%.1f", $2 / 1048576}' /proc/meminfo)" \
  "$(awk '{print $2}' "$bdir/loads.txt" | tr '\n' ' ' | sed 's/ $//') (at the end of each workload: $workloads)"
rm -f "$bdir/loads.txt"
echo "ratios: to the parallel read limit, the faster of plimit and plimit-whole (else to limit);"
echo "on row missing, to the same tool on row present; on row huge-missing, to the same tool's check on row huge"
echo
hdr="| work |"; sep="|---|"
for t in $tools; do hdr+=" $t |"; sep+="---|"; done
echo "$hdr"; echo "$sep"
for w in "${rows[@]}"; do
  lim=$(fmin "$(col plimit "$w" 3 | median)" "$(col plimit-whole "$w" 3 | median)")
  [ "$lim" = - ] && lim=$(col limit "$w" 3 | median)
  row="| $w |"
  for t in $tools; do
    s=$(col "$t" "$w" 3 | median)
    m=$(col "$t" "$w" 4 | median)
    if [ "$s" = - ]; then row+=" - |"; continue; fi
    base=$lim
    [ "$w" = missing ] && base=$(col "$t" present 3 | median)
    [ "$w" = huge-missing ] && base=$(col "$t" huge 3 | median)
    case "$t" in plimit|plimit-whole) [ "$w" = missing ] || [ "$w" = huge-missing ] || base=- ;; esac
    if [ "$base" = - ] || [ "$w" = present ]; then
      row+=$(awk -v s="$s" -v m="$m" 'BEGIN {printf " %.3f s, %.0f MiB |", s, m / 1024}')
    else
      row+=$(awk -v s="$s" -v l="$base" -v m="$m" 'BEGIN {printf " %.3f s (%.2fx), %.0f MiB |", s, s / l, m / 1024}')
    fi
  done
  echo "$row"
done

# ratio_table TITLE L2 L3 WHICH: every tool WHICH admits ("kit": all but the
# limits, "checks": the checks alone) against max(L2, L3) of the same rounds.
ratio_table() {
  local title=$1 ta=$2 tb=$3 which=$4 t w a b lim s row hdr="| work |" sep="|---|"
  admits() {
    case "${1%@*}" in
      plimit|plimit-whole|limit|l1|l2|l3|l2v|l3v) return 1 ;;
      check|check1|added|added1) return 0 ;;
      *) [ "$which" = kit ] ;;
    esac
  }
  echo
  echo "$title"
  for t in $tools; do admits "$t" && { hdr+=" $t |"; sep+="---|"; }; done
  echo "$hdr"; echo "$sep"
  for w in "${rows[@]}"; do
    a=$(col "$ta" "$w" 3 | median)
    b=$(col "$tb" "$w" 3 | median)
    [ "$a" = - ] || [ "$b" = - ] && continue
    lim=$(awk -v a="$a" -v b="$b" 'BEGIN {print (a + 0 > b + 0) ? a : b}')
    row="| $w |"
    for t in $tools; do
      admits "$t" || continue
      s=$(col "$t" "$w" 3 | median)
      if [ "$s" = - ]; then row+=" - |"; continue; fi
      row+=$(awk -v s="$s" -v l="$lim" 'BEGIN {printf " %.2fx |", s / l}')
    done
    echo "$row"
  done
}

# The stronger limit a program that walks and sums every file cannot beat:
# max(l2, l3) of the same rounds, where both ran.
if [[ " $tools " == *" l2 "* ]] && [[ " $tools " == *" l3 "* ]]; then
  ratio_table "ratios to max(l2, l3):" l2 l3 kit
fi

# The checks read the tree through the analyser's view, an overlay whose every
# open costs more than one of the tree itself: their limit is max(l2v, l3v),
# the same readers and walk through that view, in the same rounds.
if [[ " $tools " == *" l2v "* ]] && [[ " $tools " == *" l3v "* ]]; then
  ratio_table "ratios of the checks to max(l2v, l3v):" l2v l3v checks
fi
