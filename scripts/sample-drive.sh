#!/usr/bin/env bash
# Lays out the kit's sample drives under DIR: a small OS/2 boot drive in
# DIR/drive-c and a data drive with a desktop folder in DIR/drive-e.
# The content is generated, the same on every run, so capsules compare.
# Usage: scripts/sample-drive.sh DIR
set -euo pipefail
dir=${1:?usage: sample-drive.sh DIR}
c=$dir/drive-c
e=$dir/drive-e
mkdir -p "$c" "$e"

# Text files are written with CR LF, as an OS/2 editor would leave them.
crlf() { sed 's/$/\r/'; }
# A file of N bytes of repeatable filler (not text): the name seeds it.
filler() { # path bytes
  local seed; seed=$(printf '%s' "$1" | cksum | cut -d' ' -f1)
  awk -v n="$2" -v s="$seed" 'BEGIN { srand(s); for (i = 0; i < n; i++) printf "%c", 32 + int(rand() * 95) }' > "$1"
}

crlf > "$c/CONFIG.SYS" <<'TXT'
IFS=C:\OS2\HPFS.IFS /CACHE:2048 /CRECL:4
PROTSHELL=C:\OS2\PMSHELL.EXE
SET USER_INI=C:\OS2\OS2.INI
SET SYSTEM_INI=C:\OS2\OS2SYS.INI
LIBPATH=.;C:\OS2\DLL;C:\MPTN\DLL;C:\OS2\MDOS;
SET PATH=C:\OS2;C:\OS2\SYSTEM;C:\MPTN\BIN;
BUFFERS=90
DISKCACHE=D,LW
DEVICE=C:\IBMCOM\PROTOCOL\LANPDD.OS2
TXT
crlf > "$c/STARTUP.CMD" <<'TXT'
@ECHO OFF
START /MIN C:\MPTN\BIN\INETD.EXE
TXT

mkdir -p "$c/OS2/DLL" "$c/OS2/SYSTEM" "$c/MPTN/DLL" "$c/MPTN/BIN" "$c/MPTN/ETC" \
         "$c/IBMCOM/PROTOCOL" "$c/Home/Docs" "$c/Home/Mail"
for f in OS2/CMD.EXE OS2/PMSHELL.EXE OS2/HPFS.IFS OS2/SYSTEM/COUNTRY.SYS \
         OS2/DLL/NLS.DLL OS2/DLL/MSG.DLL OS2/DLL/OS2OM30.DLL OS2/DLL/DOSCALL1.DLL \
         OS2/DLL/PMWIN.DLL MPTN/DLL/SO32DLL.DLL MPTN/DLL/TCP32DLL.DLL MPTN/BIN/INETD.EXE \
         IBMCOM/PROTOCOL/LANPDD.OS2; do
  filler "$c/$f" 6000
done
crlf > "$c/MPTN/ETC/HOSTS" <<'TXT'
127.0.0.1 localhost
TXT
crlf > "$c/IBMCOM/PROTOCOL.INI" <<'TXT'
[PROT_MAN]
   DRIVERNAME = PROTMAN$
TXT
crlf > "$c/Home/Docs/letter.txt" <<'TXT'
Dear colleague,
the new machine runs well.  See you on Monday.
TXT
crlf > "$c/Home/Docs/budget, 2026.csv" <<'TXT'
item;amount
disks;120
TXT
filler "$c/Home/Mail/inbox.mbx" 3000

desk="$e/Рабочий стол"
mkdir -p "$desk/Projects"
filler "$desk/holiday-video.mpg" 262144
crlf > "$desk/todo.txt" <<'TXT'
back up the mail folder
TXT
filler "$desk/Projects/notes.txt" 2000
