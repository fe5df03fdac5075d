# Sourced by the scripts that need a display of their own.
#
# start_xvfb DIR WHO [Xvfb options...] starts Xvfb on a free display,
# waits until it says which (-displayfd), adds its pid to the caller's pids
# array and exports DISPLAY.  When Xvfb dies or never gives its number, it
# prints Xvfb's log under WHO's name and exits 1: going on with DISPLAY=":"
# would only fail later with a message about something else.
start_xvfb() {
  local dir=$1 who=$2 num xvfb
  shift 2
  exec 3>"$dir/xvfb.display"
  Xvfb -screen 0 1024x768x24 -nolisten tcp "$@" -displayfd 3 >"$dir/xvfb.log" 2>&1 &
  xvfb=$!
  pids+=("$xvfb")
  exec 3>&-
  for _ in $(seq 200); do
    [ -s "$dir/xvfb.display" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
  done
  num=$(head -n1 "$dir/xvfb.display")
  if [ -z "$num" ]; then
    echo "$who: Xvfb did not start (it never wrote its display number); its log:" >&2
    cat "$dir/xvfb.log" >&2
    exit 1
  fi
  export DISPLAY=":$num"
}
