#!/usr/bin/env bash
# Takes the README's picture of the agent: docs/agent.png.
# On a private Xvfb it shows a colour wheel, starts karvex-agent on a
# scratch drive, puts the pointer on the wheel, asks the agent to refresh
# (pmpost WM_USER+1) and captures the agent's window.
# Usage: scripts/screenshot.sh [OUT.png]   (default docs/agent.png)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
. "$src/scripts/xvfb.sh"
out=${1:-$src/docs/agent.png}
build=${KARVEX_BUILD_DIR:-$src/build/release}
bash "$src/scripts/deps.sh" build demo screenshot

if [ ! -x "$build/bin/karvex-agent" ] || [ ! -x "$build/bin/pmpost" ]; then
  cmake -S "$src" -B "$build" -G Ninja -DKARVEX_TESTS=OFF -DKARVEX_BENCH=OFF >/dev/null
  cmake --build "$build" >/dev/null
fi

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

start_xvfb "$work" screenshot -noreset

# A colour wheel at (700, 100) to look at.
/usr/bin/convert -size 96x96 xc: -colorspace HSL \
  -channel R -fx 'atan2(j-48,i-48)/(2*pi)+0.5' -channel G -fx '1' -channel B -fx '0.5' \
  +channel -set colorspace HSL -colorspace sRGB "$work/wheel.png"
display -geometry +700+100 -title wheel "$work/wheel.png" &
pids+=($!)
for _ in $(seq 100); do xwininfo -name wheel >/dev/null 2>&1 && break; sleep 0.1; done

mkdir -p "$work/c/HOME/OS2KARVEX"
OS2_DRIVE_C="$work/c" HOME='C:\HOME' "$build/bin/karvex-agent" >"$work/agent.log" 2>&1 &
pids+=($!)
frame=$(timeout 20 xdotool search --sync --onlyvisible --name '^OS/2 Karvex: Agent$' | head -n1)
xdotool mousemove 750 146
"$build/bin/pmpost" -title 'OS/2 Karvex: Agent' -client WM_USER+1
sleep 1
mkdir -p "$(dirname "$out")"
xwd -silent -id "$frame" | /usr/bin/convert xwd:- "$out"
echo "saved $out"
