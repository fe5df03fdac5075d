#!/usr/bin/env bash
# The Debian package as a user gets it.  "build" makes the package with cpack
# from the build tree and unpacks it with dpkg -x into $KARVEX_PKG_WORK/root;
# every other case works on that unpacked tree alone, running the installed
# programs on fixture drives mapped with OS2_DRIVE_<L>.
#
#   package_test.sh build|control|contents|manpages|analyser|prefix|
#                   agent-nodisplay|agent-display|desktop|remove
#
# Environment: KARVEX_BUILD_DIR (the build tree), KARVEX_PKG_WORK (scratch),
# KARVEX_VERSION (the project's version), KARVEX_CPACK and KARVEX_CMAKE (the
# cpack and cmake programs).
# Exit status 0 passed, 1 failed, 77 skipped (a tool this case needs is not
# installed).
set -euo pipefail
# (No pipe here ends its reader early: under pipefail the writer's SIGPIPE
# would end the case without a word.)

readonly PACKAGE=os2-karvex
readonly WORK=${KARVEX_PKG_WORK:?}
readonly ROOT=$WORK/root

fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*" >&2; exit 77; }
note() { echo "--- $*"; }

# expect_eq WHAT EXPECTED ACTUAL
expect_eq() {
  [ "$2" = "$3" ] || fail "$1: expected [$2], got [$3]"
}

# expect_file_eq WHAT EXPECTED_FILE ACTUAL_FILE
expect_file_eq() {
  cmp -s "$2" "$3" || fail "$1: $3 differs from $2"
}

deb_file() {
  local f
  f=$(ls "$WORK"/cpack/"$PACKAGE"_*.deb 2>/dev/null | sed -n 1p)
  [ -n "$f" ] || fail "no package in $WORK/cpack (the build case did not run)"
  echo "$f"
}

# A scratch folder of the case's own, so that cases may run side by side.
case_dir() {
  local d=$WORK/case-$1
  rm -rf "$d"
  mkdir -p "$d"
  echo "$d"
}

# The programs and man pages the package holds.
installed_programs() { ls "$ROOT/usr/bin"; }
has_program() { [ -x "$ROOT/usr/bin/$1" ]; }

# ---- build ------------------------------------------------------------------
case_build() {
  rm -rf "$WORK"
  mkdir -p "$WORK/cpack" "$ROOT"
  "${KARVEX_CPACK:?}" -G DEB --config "${KARVEX_BUILD_DIR:?}/CPackConfig.cmake" \
    -B "$WORK/cpack" >"$WORK/cpack.log" 2>&1 || { cat "$WORK/cpack.log" >&2; fail "cpack"; }
  local deb
  deb=$(deb_file)
  note "built $(basename "$deb")"
  dpkg-deb -x "$deb" "$ROOT"
  has_program os2karvex || fail "the package has no usr/bin/os2karvex"
}

# owner_of PATH: the package that holds a library, by the path as found, as
# its link resolves, and with or without /usr (a merged /usr has both).
owner_of() {
  local p cand
  p=$(readlink -f "$1")
  for cand in "$1" "$p" "${1#/usr}" "/usr$1" "${p#/usr}" "/usr$p"; do
    dpkg -S "$cand" 2>/dev/null | sed -n 1p | cut -d: -f1 && return 0
  done
  return 0
}

# ---- control: name, version, section, and the dependencies the programs need --
case_control() {
  local deb
  deb=$(deb_file)
  expect_eq Package "$PACKAGE" "$(dpkg-deb -f "$deb" Package)"
  expect_eq Version "${KARVEX_VERSION:?}" "$(dpkg-deb -f "$deb" Version)"
  expect_eq Section utils "$(dpkg-deb -f "$deb" Section)"
  expect_eq Architecture "$(dpkg --print-architecture)" "$(dpkg-deb -f "$deb" Architecture)"
  dpkg-deb -f "$deb" Maintainer | grep -q '@[a-z.]*example\.org>$' ||
    fail "Maintainer is no address in the example domain: $(dpkg-deb -f "$deb" Maintainer)"
  dpkg-deb -f "$deb" Recommends | grep -qw fonts-dejavu-core ||
    fail "fonts-dejavu-core is not recommended"

  # Every library a program loads must come from a declared package.
  local depends names
  depends=$(dpkg-deb -f "$deb" Depends)
  names=$(echo "$depends" | tr ',' '\n' | sed 's/([^)]*)//; s/^ *//; s/ *$//; s/:.*//')
  note "Depends: $depends"
  local prog lib path pkg
  for prog in $(installed_programs); do
    for lib in $(readelf -d "$ROOT/usr/bin/$prog" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
      path=$(ldconfig -p | awk -v l="$lib" '$1 == l && !f { print $NF; f = 1 }')
      [ -n "$path" ] || fail "$prog needs $lib, which this host does not have"
      pkg=$(owner_of "$path")
      [ -n "$pkg" ] || fail "$prog needs $lib ($path), which belongs to no package"
      echo "$names" | grep -qx "$pkg" || fail "$prog needs $lib from $pkg, not in Depends"
    done
  done

  # What the window and the posting command link, by name: a package whose
  # agent no longer linked X11 would be a different kit.
  local want
  for want in libc6 libstdc++6; do
    echo "$names" | grep -qx "$want" || fail "Depends lacks $want"
  done
  if has_program pmpost; then
    for want in libx11-6 libxft2 libfontconfig1; do
      echo "$names" | grep -qx "$want" || fail "Depends lacks $want"
    done
  fi
}

# ---- contents: layout, compressed pages, nothing from the build tree ----------
case_contents() {
  local deb f
  deb=$(deb_file)
  # Everything under /usr and owned by root; programs 0755, other files
  # 0644, folders 0755.
  local mode owner
  dpkg-deb -c "$deb" | awk '{ print $1, $2, $6 }' | while read -r mode owner f; do
    case "$f" in ./usr/*|./) ;; *) fail "$f lies outside /usr" ;; esac
    expect_eq "owner of $f" root/root "$owner"
    case "$mode:$f" in
      d*) expect_eq "mode of $f" drwxr-xr-x "$mode" ;;
      *:./usr/bin/*) expect_eq "mode of $f" -rwxr-xr-x "$mode" ;;
      *) expect_eq "mode of $f" -rw-r--r-- "$mode" ;;
    esac
  done
  for f in usr/share/karvex/karvex.png usr/share/doc/$PACKAGE/copyright \
           usr/share/doc/$PACKAGE/changelog.gz usr/share/man/man5/karvex-capsule.5.gz; do
    [ -f "$ROOT/$f" ] || fail "$f is missing"
  done
  expect_file_eq "the installed logo" "$KARVEX_SOURCE_DIR/analyser/resources/karvex.png" \
    "$ROOT/usr/share/karvex/karvex.png"
  zcat "$ROOT/usr/share/doc/$PACKAGE/changelog.gz" | sed -n 1p |
    grep -q "^$PACKAGE ($KARVEX_VERSION) " || fail "the changelog's first entry is not $KARVEX_VERSION"

  # Pages and changelog: gzip without name and time stamp (gzip -9n), so
  # that the package is the same on every build.
  for f in $(find "$ROOT/usr/share" -name '*.gz'); do
    gzip -t "$f" || fail "$f is no gzip file"
    local flags mtime
    flags=$(od -An -tu1 -j3 -N1 "$f" | tr -d ' ')
    mtime=$(od -An -tu4 -j4 -N4 "$f" | tr -d ' ')
    [ $((flags & 8)) -eq 0 ] || fail "$f keeps a file name"
    expect_eq "time stamp of $f" 0 "$mtime"
  done

  # Programs: no search path into the build tree, nothing left unstripped.
  local prog
  for prog in $(installed_programs); do
    f=$ROOT/usr/bin/$prog
    if readelf -d "$f" | grep -Eq '\((RPATH|RUNPATH)\)'; then
      fail "$prog has a library search path: $(readelf -d "$f" | grep -E 'R(UN)?PATH')"
    fi
    readelf -S "$f" | grep -q '\.debug_info' && fail "$prog is not stripped"
    [ -f "$ROOT/usr/share/man/man1/$prog.1.gz" ] || fail "$prog has no manual page"
  done
  # Build tools stay in the build tree.
  [ ! -e "$ROOT/usr/bin/karvex-iconpng" ] || fail "the icon tool is installed"
}

# ---- manpages: render without warnings, whatis entries, cross references ---------
case_manpages() {
  command -v man >/dev/null && command -v lexgrog >/dev/null || skip "man-db is not installed"
  local page name sect base err th ref
  local pages=("$ROOT"/usr/share/man/man*/*.gz)
  [ ${#pages[@]} -ge 3 ] || fail "only ${#pages[@]} manual pages"
  for page in "${pages[@]}"; do
    base=$(basename "$page" .gz)
    name=${base%.*}
    sect=${base##*.}
    # Both a UTF-8 terminal and plain ASCII, at two widths.
    for loc in C.UTF-8 C; do
      for width in 80 60; do
        err=$(LC_ALL=$loc MANWIDTH=$width man --warnings -l "$page" 2>&1 >/dev/null) ||
          fail "$base: man -l failed: $err"
        [ -z "$err" ] || fail "$base renders with warnings ($loc, $width columns): $err"
      done
    done
    err=$(zcat "$page" | groff -ww -man -z 2>&1) || true
    [ -z "$err" ] || fail "$base: groff -ww: $err"

    lexgrog "$page" >/dev/null || fail "lexgrog finds no NAME section in $base"
    lexgrog "$page" | grep -q ": \"$name - " || fail "$base: the NAME line does not name $name: $(lexgrog "$page")"

    th=$(zcat "$page" | sed -n 's/^\.TH //p')
    echo "$th" | grep -q "^$(echo "$name" | tr a-z A-Z | sed 's/-/\\\\-/g') $sect " ||
      fail "$base: title line [$th] does not name the page"
    echo "$th" | grep -q "\"OS/2 Karvex $KARVEX_VERSION\"" ||
      fail "$base: title line [$th] does not carry version $KARVEX_VERSION"

    # Each of the kit's own pages that this one refers to is in the package.
    for ref in $(LC_ALL=C MANWIDTH=200 man -l "$page" 2>/dev/null |
                 grep -oE '\b(os2karvex|karvex-[a-z]+|pmpost)\([0-9]\)' | sort -u); do
      local rn=${ref%(*} rs=${ref#*(}
      rs=${rs%)}
      if [ "$rn" = pmpost ] && ! has_program pmpost; then continue; fi
      [ -f "$ROOT/usr/share/man/man$rs/$rn.$rs.gz" ] || fail "$base refers to $ref, which is not installed"
    done
  done
}

# ---- fixture drive --------------------------------------------------------------
# make_drive DIR: a small boot drive; the capsule of karvex-capsule(5)'s
# example: CONFIG.SYS of the nine digits, an empty OS2\EMPTY.TXT and an
# OS2\DLL\DOSCALL1.DLL of 2048 zero bytes, plus the system directories.
make_drive() {
  local c=$1
  mkdir -p "$c/OS2/DLL" "$c/Home" "$c/IBMCOM" "$c/MPTN"
  printf 123456789 >"$c/CONFIG.SYS"
  : >"$c/OS2/EMPTY.TXT"
  head -c 2048 /dev/zero >"$c/OS2/DLL/DOSCALL1.DLL"
}

# The example capsule, each line ending in CR LF.
example_csv() {
  printf '"OS2/DLL/DOSCALL1.DLL","2048","-236406114"\r\n'
  printf '"OS2/EMPTY.TXT","0","0"\r\n'
  printf '"CONFIG.SYS","9","-873187034"\r\n'
  printf '[END]\r\n'
}

# ---- analyser: the installed os2karvex on a drive with a written capsule ---------
# run_analyser CWD DRIVE: the installed program, the key piped in; sets OUT,
# ERR, RC and REPORT (the report directory it created).
run_analyser() {
  local cwd=$1 drive=$2
  RC=0
  (cd "$cwd" && printf k | env -u DISPLAY -u HOME OS2_DRIVE_C="$drive" \
     timeout 60 "$ROOT/usr/bin/os2karvex" c: >"$cwd/.out" 2>"$cwd/.err") || RC=$?
  OUT=$(cat "$cwd/.out")
  ERR=$(cat "$cwd/.err")
  REPORT=$(ls -d "$cwd"/Karvex-report-* 2>/dev/null | sed -n 1p)
}

case_analyser() {
  local d c
  d=$(case_dir analyser)
  c=$d/c
  make_drive "$c"
  mkdir -p "$c/HOME/OS2KARVEX/20261222-140210"
  example_csv >"$c/HOME/OS2KARVEX/20261222-140210/crcdata.csv"
  printf '20261201-090000\r\n20261222-140210\r\n' >"$c/HOME/OS2KARVEX/os2karvex.list"
  # Since the capsule: one file edited, one deleted, one left alone.
  printf 'REM edited\r\n' >>"$c/CONFIG.SYS"
  rm "$c/OS2/DLL/DOSCALL1.DLL"

  # The logo: none in the current directory gives the installed one; one
  # there wins.  Either way no diagnostic.
  printf 'not the shipped logo' >"$d/own-logo.png"
  local row cwd logo
  for row in "installed:$ROOT/usr/share/karvex/karvex.png" "current:$d/own-logo.png"; do
    cwd=$d/run-${row%%:*}
    logo=${row#*:}
    mkdir -p "$cwd"
    [ "${row%%:*}" = current ] && cp "$logo" "$cwd/karvex.png"
    run_analyser "$cwd" "$c"
    expect_eq "exit status (${row%%:*} logo)" 0 "$RC"
    expect_eq "last console line" Success. "$(echo "$OUT" | tail -n1)"
    echo "$OUT" | grep -qx 'Found: 2 capsules (= savings, sessions)' ||
      fail "no capsule count line in: $OUT"
    [ -z "$ERR" ] || fail "diagnostics with the ${row%%:*} logo: $ERR"
    [ -n "$REPORT" ] || fail "no report directory in $cwd"
    [ -f "$REPORT/report.html" ] || fail "no report.html"
    expect_file_eq "logo.jpg (${row%%:*} logo)" "$logo" "$REPORT/logo.jpg"
    expect_eq "changed-files page" \
      "$(printf '%s\r\n' '<P>  CSV: [c:\HOME\OS2KARVEX\20261222-140210\crcdata.csv]' '<PRE>' \
         'MISSING: c:\OS2/DLL/DOSCALL1.DLL' 'CRC changed: c:\CONFIG.SYS' '</PRE>' | od -c)" \
      "$(od -c <"$REPORT/karvex-changed.html")"
  done

  # A wrong argument: the usage text, status 0, nothing created.
  cwd=$d/run-usage
  mkdir -p "$cwd"
  RC=0
  (cd "$cwd" && OS2_DRIVE_C="$c" timeout 20 "$ROOT/usr/bin/os2karvex" C: </dev/null >"$cwd/.out") || RC=$?
  expect_eq "exit status after the usage text" 0 "$RC"
  grep -q '^Usage: os2karvex.exe x:' "$cwd/.out" || fail "no usage text"
  [ -z "$(ls "$cwd")" ] || fail "a wrong argument created $(ls "$cwd")"
}

# ---- prefix: cmake --install into a folder of its own, run from there --------------
case_prefix() {
  local d p c cwd
  d=$(case_dir prefix)
  p=$d/opt/karvex
  "${KARVEX_CMAKE:?}" --install "$KARVEX_BUILD_DIR" --prefix "$p" >"$d/install.log" 2>&1 ||
    { cat "$d/install.log" >&2; fail "cmake --install"; }
  [ -x "$p/bin/os2karvex" ] || fail "no bin/os2karvex under the prefix"
  [ -f "$p/share/man/man5/karvex-capsule.5.gz" ] || fail "no manual pages under the prefix"
  # Nothing outside the prefix.
  grep -E '^-- (Installing|Up-to-date): ' "$d/install.log" | sed 's/^-- [^:]*: //' |
    while read -r f; do
      case "$f" in "$p"/*) ;; *) fail "installed outside the prefix: $f" ;; esac
    done

  # The program finds the logo of its own prefix, wherever that is.
  c=$d/c
  make_drive "$c"
  # A capsule of nothing, so that the run compares and can end well.
  mkdir -p "$c/HOME/OS2KARVEX/20261222-140210"
  printf '[END]\r\n' >"$c/HOME/OS2KARVEX/20261222-140210/crcdata.csv"
  printf '20261222-140210\r\n' >"$c/HOME/OS2KARVEX/os2karvex.list"
  cwd=$d/run
  mkdir -p "$cwd"
  RC=0
  (cd "$cwd" && printf k | env -u DISPLAY OS2_DRIVE_C="$c" timeout 60 "$p/bin/os2karvex" c: \
     >"$cwd/.out" 2>"$cwd/.err") || RC=$?
  expect_eq "exit status" 0 "$RC"
  [ -z "$(cat "$cwd/.err")" ] || fail "diagnostics: $(cat "$cwd/.err")"
  expect_file_eq "logo.jpg" "$p/share/karvex/karvex.png" "$(ls -d "$cwd"/Karvex-report-* | sed -n 1p)/logo.jpg"
}

# ---- agent without a display ---------------------------------------------------------
case_agent_nodisplay() {
  has_program karvex-agent || fail "the package has no karvex-agent"
  readelf -d "$ROOT/usr/bin/karvex-agent" | grep -q 'libX11' ||
    skip "this karvex-agent has no window layer yet"
  local d c rc=0 row
  d=$(case_dir agent-nodisplay)
  c=$d/c
  make_drive "$c"
  # DISPLAY unset, and DISPLAY naming a display that does not exist.
  for row in unset ":nodisplay.0"; do
    rc=0
    if [ "$row" = unset ]; then
      (cd "$d" && env -u DISPLAY HOME='C:\HOME' OS2_DRIVE_C="$c" \
         timeout 30 "$ROOT/usr/bin/karvex-agent" >"$d/.out" 2>"$d/.err" </dev/null) || rc=$?
    else
      (cd "$d" && env DISPLAY="$row" HOME='C:\HOME' OS2_DRIVE_C="$c" \
         timeout 30 "$ROOT/usr/bin/karvex-agent" >"$d/.out" 2>"$d/.err" </dev/null) || rc=$?
    fi
    [ "$rc" -ne 0 ] || fail "karvex-agent ended with 0 without a display (DISPLAY $row)"
    [ "$rc" -ne 124 ] || fail "karvex-agent did not end without a display (DISPLAY $row)"
    grep -qi 'display' "$d/.err" || fail "karvex-agent did not say why (DISPLAY $row): $(cat "$d/.err")"
  done
}

# ---- agent on a display: a capsule taken by the installed agent --------------------
XPID=
AGENTPID=
# The agent and Xvfb that the case started, by their ids.
stop_display() {
  [ -z "$AGENTPID" ] || kill "$AGENTPID" 2>/dev/null || true
  [ -z "$XPID" ] || kill "$XPID" 2>/dev/null || true
  [ -z "$XPID" ] || wait "$XPID" 2>/dev/null || true
}

case_agent_display() {
  command -v Xvfb >/dev/null || skip "Xvfb is not installed"
  has_program pmpost || skip "the package has no pmpost (the window layer is not built)"
  local d c store xlog dispfile
  d=$(case_dir agent-display)
  c=$d/c
  make_drive "$c"
  # The store lies on a drive of its own (D:), outside the walked tree, so the
  # capsule holds the example's files alone; for the analyser it is then moved
  # to C:\HOME, where that program looks.  (A link from C:\HOME to it would
  # lead off the drive, and the host layer follows no such link.)
  store=$d/d/HOME/OS2KARVEX
  mkdir -p "$store"
  rmdir "$c/Home"

  dispfile=$d/display
  xlog=$d/xvfb.log
  # Neither Xvfb nor the agent keeps the case's output open: a process left
  # behind must not hold up the test's end.  -noreset: the server would
  # otherwise reset when the probe below, its last client, leaves, and the
  # agent connecting meanwhile would be refused ("cannot open the X display").
  Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$dispfile" >"$xlog" 2>&1 </dev/null &
  XPID=$!
  trap stop_display EXIT
  local i
  for i in $(seq 1 100); do
    [ -s "$dispfile" ] && break
    sleep 0.1
  done
  [ -s "$dispfile" ] || { cat "$xlog" >&2; fail "Xvfb did not start"; }
  export DISPLAY=:$(head -n1 "$dispfile")
  # Many servers start at once under a parallel test run; take the display
  # only once it answers a client, so the agent never meets one still settling.
  for i in $(seq 1 100); do
    xdpyinfo >/dev/null 2>&1 && break
    kill -0 "$XPID" 2>/dev/null || { cat "$xlog" >&2; fail "Xvfb ended: $(cat "$xlog")"; }
    sleep 0.1
  done
  xdpyinfo >/dev/null 2>&1 || { cat "$xlog" >&2; fail "Xvfb on $DISPLAY does not answer"; }

  (cd "$d" && exec env HOME='D:\HOME' OS2_DRIVE_C="$c" OS2_DRIVE_D="$d/d" OS2_BOOT_DRIVE=c \
     "$ROOT/usr/bin/karvex-agent" >"$d/agent.out" 2>"$d/agent.err" </dev/null) &
  AGENTPID=$!
  local post=("$ROOT/usr/bin/pmpost" -title "OS/2 Karvex: Agent")
  for i in $(seq 1 200); do
    "${post[@]}" -client WM_USER+1 2>/dev/null && break
    kill -0 "$AGENTPID" 2>/dev/null || fail "the agent ended early: $(cat "$d/agent.err")"
    sleep 0.1
  done
  "${post[@]}" -client WM_USER+1 || fail "the agent's window did not appear"

  # Collect info: the button's command, as the dialog gets it on a press.
  "${post[@]}" -id 1002 WM_COMMAND 501 || fail "pmpost could not reach the dialog"
  local list=$store/os2karvex.list
  for i in $(seq 1 300); do
    [ -s "$list" ] && break
    sleep 0.1
  done
  [ -s "$list" ] || fail "no capsule was listed: $(cat "$d/agent.out")"
  grep -qx BUTTON_START "$d/agent.out" || fail "no BUTTON_START line"

  # F3's command closes the window; the agent ends with 0.
  "${post[@]}" -client WM_COMMAND 261 || fail "pmpost could not reach the client"
  local rc=0
  for i in $(seq 1 100); do
    kill -0 "$AGENTPID" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$AGENTPID" 2>/dev/null && fail "the agent did not end after F3's command"
  wait "$AGENTPID" || rc=$?
  AGENTPID=
  expect_eq "the agent's exit status" 0 "$rc"

  # The capsule is the example of karvex-capsule(5), byte for byte.
  local name
  name=$(tr -d '\r' <"$list")
  echo "$name" | grep -Eqx '[0-9]{8}-[0-9]{6}' || fail "capsule name [$name]"
  expect_eq "capsule list" "$(printf '%s\r\n' "$name" | od -c)" "$(od -c <"$list")"
  expect_eq "crcdata.csv" "$(example_csv | od -c)" \
    "$(od -c <"$store/$name/crcdata.csv")"
  LC_ALL=C MANWIDTH=200 man -l "$ROOT/usr/share/man/man5/karvex-capsule.5.gz" 2>/dev/null |
    sed 's/^ *//' >"$d/page.txt"
  local line
  while IFS= read -r line; do
    grep -qxF -- "${line%$'\r'}" "$d/page.txt" || fail "karvex-capsule(5)'s example lacks ${line%$'\r'}"
  done < <(example_csv)

  # The installed analyser reads it back: nothing changed yet.
  mkdir -p "$d/reports"
  mv "$d/d/HOME" "$c/HOME"
  run_analyser "$d/reports" "$c"
  expect_eq "analyser exit status" 0 "$RC"
  grep -q -e 'CRC changed' -e MISSING "$REPORT/karvex-changed.html" &&
    fail "changes reported on an unchanged drive: $(cat "$REPORT/karvex-changed.html")"
  true
}

# ---- remove: installed into a scratch dpkg root and removed without a trace -------
case_remove() {
  local deb d r before after
  deb=$(deb_file)
  d=$(case_dir remove)
  r=$d/root
  mkdir -p "$r/var/lib/dpkg/info" "$r/var/lib/dpkg/updates" "$r/var/log"
  : >"$r/var/lib/dpkg/status"
  : >"$r/var/lib/dpkg/available"
  # The tree outside dpkg's own database, before and after.
  before=$(cd "$r" && find . -path ./var/lib/dpkg -prune -o -print | sort)
  # Its dependencies live in the host's database, not in this one.
  dpkg --root="$r" --log=/dev/null --force-depends -i "$deb" >"$d/install.log" 2>&1 ||
    { cat "$d/install.log" >&2; fail "dpkg -i into the scratch root"; }
  [ -x "$r/usr/bin/os2karvex" ] || fail "dpkg -i installed no os2karvex"
  dpkg --root="$r" --log=/dev/null -s "$PACKAGE" | grep -q '^Status: install ok installed' ||
    fail "the package is not installed in the scratch root"
  # Every file dpkg lists is the one in the package.
  local f
  while read -r f; do
    [ -e "$r$f" ] || fail "dpkg lists $f, which is not there"
  done < <(dpkg --root="$r" -L "$PACKAGE")

  dpkg --root="$r" --log=/dev/null --purge "$PACKAGE" >"$d/remove.log" 2>&1 ||
    { cat "$d/remove.log" >&2; fail "dpkg --purge"; }
  after=$(cd "$r" && find . -path ./var/lib/dpkg -prune -o -print | sort)
  [ "$before" = "$after" ] || fail "left behind after purge: $(comm -13 <(echo "$before") <(echo "$after"))"
  [ ! -e "$r/var/lib/dpkg/info/$PACKAGE.list" ] || fail "dpkg still keeps a file list"
}

# ---- desktop: the menu entry and its icons ------------------------------------------
case_desktop() {
  has_program karvex-agent || fail "the package has no karvex-agent"
  local entry=$ROOT/usr/share/applications/karvex-agent.desktop
  [ -f "$entry" ] || fail "no desktop entry"
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry" || fail "desktop-file-validate"
  fi
  local exec icon
  exec=$(sed -n 's/^Exec=//p' "$entry")
  icon=$(sed -n 's/^Icon=//p' "$entry")
  has_program "${exec%% *}" || fail "Exec=$exec names no installed program"
  expect_eq Name "OS/2 Karvex Agent" "$(sed -n 's/^Name=//p' "$entry")"

  # The icon theme finds Icon= in hicolor at the sizes the resource has.
  if [ ! -f "$KARVEX_SOURCE_DIR/agent/resources/icon.cpp" ]; then
    note "the agent has no icon resource yet: no menu icons to check"
    return 0
  fi
  local dirs=("$ROOT"/usr/share/icons/hicolor/*/apps/"$icon".png)
  [ -e "${dirs[0]}" ] || fail "no menu icons named $icon"
  local png size w h
  for png in "${dirs[@]}"; do
    size=$(basename "$(dirname "$(dirname "$png")")")
    grep -q "^\[$size/apps\]" /usr/share/icons/hicolor/index.theme 2>/dev/null ||
      [ ! -f /usr/share/icons/hicolor/index.theme ] || fail "hicolor has no size $size"
    expect_eq "PNG signature of $size" "89504e470d0a1a0a" "$(od -An -tx1 -N8 "$png" | tr -d ' ')"
    w=$(od -An -tu1 -j16 -N4 "$png" | awk '{ print $1*16777216 + $2*65536 + $3*256 + $4 }')
    h=$(od -An -tu1 -j20 -N4 "$png" | awk '{ print $1*16777216 + $2*65536 + $3*256 + $4 }')
    expect_eq "icon size in $size" "$size" "${w}x$h"
  done
  for size in 16x16 32x32 48x48; do
    [ -f "$ROOT/usr/share/icons/hicolor/$size/apps/$icon.png" ] || fail "no $size icon"
  done
}

case "${1:-}" in
  build) case_build ;;
  control) case_control ;;
  contents) case_contents ;;
  manpages) case_manpages ;;
  analyser) case_analyser ;;
  prefix) case_prefix ;;
  agent-nodisplay) case_agent_nodisplay ;;
  agent-display) case_agent_display ;;
  desktop) case_desktop ;;
  remove) case_remove ;;
  *) echo "usage: $0 build|control|contents|manpages|analyser|prefix|agent-nodisplay|agent-display|desktop|remove" >&2
     exit 2 ;;
esac
