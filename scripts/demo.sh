#!/usr/bin/env bash
# The kit's whole job on its sample drives, start to finish:
#   build if needed, lay out the sample drives, start the agent (on this
#   display, or on a private Xvfb when there is none), press "Collect info",
#   wait for the capsule, close the agent with F3, change two files, run the
#   analyser with the key answered, and say where the report is and what it found.
# Everything goes under one folder (default ./demo, or $KARVEX_DEMO_DIR),
# which is laid out anew on every run.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
. "$src/scripts/xvfb.sh"
work=${KARVEX_DEMO_DIR:-$src/demo}
build=${KARVEX_BUILD_DIR:-$src/build/demo}
bin=$build/bin

say() { printf '\n== %s\n' "$*"; }

need=(build demo)
bash "$src/scripts/deps.sh" "${need[@]}"

# An existing build tree is brought up to date; a missing one is made.
if [ ! -f "$build/CMakeCache.txt" ]; then
  say "Building the kit in $build"
  cmake -S "$src" -B "$build" -G Ninja -DKARVEX_TESTS=OFF -DKARVEX_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target os2karvex karvex-agent >/dev/null

say "Everything this run writes goes under $work"
rm -rf "$work"
mkdir -p "$work"
bash "$src/scripts/sample-drive.sh" "$work"

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
}
trap cleanup EXIT

# A display of our own unless the user's answers.
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  say "Using the display $DISPLAY"
else
  start_xvfb "$work" demo
  say "No display answered: started Xvfb on $DISPLAY"
fi

export OS2_DRIVE_C="$work/drive-c" OS2_DRIVE_E="$work/drive-e" OS2_BOOT_DRIVE=C

say "Starting karvex-agent (its console goes to $work/agent.log)"
# HOME for the agent alone: its store is then C:\HOME\OS2KARVEX, where the analyser looks.
(cd "$work" && HOME='C:\HOME' exec "$bin/karvex-agent") >"$work/agent.log" 2>&1 &
agent=$!
pids+=("$agent")
frame=$(timeout 20 xdotool search --sync --onlyvisible --name '^OS/2 Karvex: Agent$' | head -n1)
button=$(timeout 20 xdotool search --sync --onlyvisible --name '^Collect info$' | head -n1)

say "Pressing \"Collect info\""
xdotool mousemove --window "$button" 10 8 click 1
# The job's last line says whether its capsule was listed.
for _ in $(seq 600); do grep -q '^Capsule .* listed: ' "$work/agent.log" && break; sleep 0.1; done
line=$(grep -m1 '^Capsule .* listed: ' "$work/agent.log" || true)
if [ -z "$line" ] || [[ $line == *" not listed: "* ]]; then
  echo "demo: no capsule was listed${line:+ ($line)}; see $work/agent.log" >&2
  exit 1
fi
echo "$line"

say "Closing the agent with F3"
xdotool windowfocus --sync "$frame" 2>/dev/null || true
xdotool mousemove --window "$frame" 300 20 key F3
for _ in $(seq 100); do kill -0 "$agent" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$agent" 2>/dev/null; then echo "demo: the agent did not close on F3" >&2; exit 1; fi
wait "$agent" || true

say "Changing the system: CONFIG.SYS edited, OS2\\DLL\\MSG.DLL deleted"
printf 'RUN=C:\\TEMP\\UNKNOWN.EXE\r\n' >> "$work/drive-c/CONFIG.SYS"
rm "$work/drive-c/OS2/DLL/MSG.DLL"

say "Running os2karvex c: (the key is answered for you)"
(cd "$work" && printf ' ' | "$bin/os2karvex" c:) | tr '\r' '\n' | tee "$work/analyser.log"

report=$(ls -d "$work"/Karvex-report-* | tail -n1)
say "The report: $report/report.html"
echo "What it found in karvex-changed.html:"
grep -E '^(CRC changed|MISSING|WRONG DATA)' "$report/karvex-changed.html" | sed 's/\r$//; s/^/  /'
