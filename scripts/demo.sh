#!/usr/bin/env bash
# The demo: installs what it needs, builds zelmor, lays out a small board in
# ./demo-board (made afresh on every run), uploads a handful of files and
# lets zelmor test them. In a terminal you watch its three windows; without
# one it runs headless. Afterwards it tells where each upload went and
# prints the log, the sysop's report and what the caller received.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

bash scripts/install-packages.sh
cmake -S . -B build-demo -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-demo --target zelmor -j"$(nproc)"
zelmor=$repo/build-demo/tester/zelmor

board=$repo/demo-board
if [ -e "$board" ]; then
  chmod -R u+rwx "$board" 2>/dev/null || true
  rm -rf "$board"
fi
mkdir -p "$board"/{BBS,UP,WORK,GOOD,BAD,BIN,src}

# zelmor.cfg, layout 1.10: 26 lines, CR LF, as the editor writes them.
# Drive C: is the board (ZELM_DRIVE_C below). Scanner options begin with a
# blank: for a program file they are glued to its name.
config=(
  "SF" "1" "3F8H"
  'C:\UP' 'C:\WORK' 'C:\GOOD' 'C:\BAD'
  'C:\BBS\REPORT.TXT' "1990" 'C:\BBS\BANNER.TXT'
  "zelmscan" ' -d C:\BBS\eicar.hdb'
  "mv" "-f"
  "ZIP" "unzip" "-o"
  "LZH" "7z" "x -y"
  "ARJ" "arj" "x -y"
  "ARC" "arc" "xo"
)
printf '%s\r\n' "${config[@]}" >"$board/BBS/zelmor.cfg"
printf 'COM1:\r\nJANE DOE from Springfield\r\n' >"$board/BBS/door.sys"
printf 'This file was tested by the Zelmor demo board.\n' >"$board/BBS/BANNER.TXT"
# No virus database can be fetched here: one signature for the public EICAR
# test string does for the demo.
echo '44d88612fea8a8f36de82e1278abb02f:68:Eicar-Test-Signature' >"$board/BBS/eicar.hdb"
# ZIP banners are set by a program called pkzip; zip takes the same words.
ln -s "$(command -v zip)" "$board/BIN/pkzip"
# The scanner front: clamdscan when a clamd answers, clamscan otherwise, with
# ClamAV's limits made alerts.
ln -s "$repo/scripts/zelmscan" "$board/BIN/zelmscan"

# The uploads.
eicar='X5O!P%@AP[4\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*'
cd "$board/src"
printf 'A little game.\n' >README.TXT
printf 'game data\n' >GAME.DAT
zip -q "$board/UP/GAME.ZIP" README.TXT GAME.DAT
zip -q -0 "$board/UP/BROKEN.ZIP" README.TXT
# Damage the stored data of the first entry: unzip finds a bad CRC.
name_length=$(od -An -tu2 -j26 -N2 "$board/UP/BROKEN.ZIP" | tr -d ' ')
extra_length=$(od -An -tu2 -j28 -N2 "$board/UP/BROKEN.ZIP" | tr -d ' ')
printf 'X' | dd of="$board/UP/BROKEN.ZIP" bs=1 seek=$((30 + name_length + extra_length)) \
  conv=notrunc status=none
printf '%s' "$eicar" >EICAR.COM
zip -q "$board/UP/INFECTED.ZIP" README.TXT EICAR.COM
printf 'not a device\n' >CON
zip -q "$board/UP/DEVICE.ZIP" README.TXT CON
zip -q "$board/UP/OLDGAME.ZIP" README.TXT
touch -d '1989-06-01 12:00' "$board/UP/OLDGAME.ZIP"
printf 'MZ a harmless program\n' >"$board/UP/TOOL.EXE"
arj a -y "$board/UP/GAME.ARJ" README.TXT GAME.DAT >/dev/null
# A program no archiver unpacks is scanned itself.
printf '%s' "$eicar" >"$board/UP/VIRUS.COM"
# Two entries of one name: unzip keeps the clean last one; the scan of the
# whole archive sees the other.
python3 - "$board/UP/TWICE.ZIP" "$eicar" <<'PYTHON'
import sys, warnings, zipfile
warnings.simplefilter("ignore")
with zipfile.ZipFile(sys.argv[1], "w") as archive:
    archive.writestr("README.COM", sys.argv[2])
    archive.writestr("README.COM", "clean\n")
PYTHON
cd "$board"
rm -rf src
uploads=(GAME.ZIP BROKEN.ZIP INFECTED.ZIP DEVICE.ZIP OLDGAME.ZIP TOOL.EXE GAME.ARJ
  VIRUS.COM TWICE.ZIP)

# C: is the board, Z: the host root so that /usr/bin is on the DOS PATH.
# UNZIP=-C makes unzip match the device names without regard to case. The
# caller's line (port 3F8h) goes to a file.
run_env=(
  "PATH=$board/BIN:$PATH"
  "ZELM_DRIVE_C=$board"
  "ZELM_DRIVE_Z=/"
  "UNZIP=-C"
  "ZELM_PORT_3F8=$board/caller.txt"
  "ZELM_SCREEN_LOG=$board/screen.log"
  "ZELM_SCREEN_DUMP=$board/screen.txt"
)
echo
echo "== zelmor 'C:\\BBS' ${uploads[*]}"
status=0
started=$EPOCHREALTIME
if [ -t 1 ]; then
  env "${run_env[@]}" "$zelmor" 'C:\BBS' "${uploads[@]}" || status=$?
else
  env "${run_env[@]}" "$zelmor" 'C:\BBS' "${uploads[@]}" </dev/null >"$board/stdout.txt" || status=$?
fi
# The caller's bytes go out 5 ms apart while the tests run, so the run takes
# about as long as that pacing (bench/caller_line.sh measures it).
seconds=$(awk -v a="${started/,/.}" -v b="${EPOCHREALTIME/,/.}" 'BEGIN { printf "%.1f", b - a }')
echo "zelmor ended with exit code $status after $seconds s;" \
  "the caller's $(wc -c <"$board/caller.txt") bytes take" \
  "$(awk -v n="$(wc -c <"$board/caller.txt")" 'BEGIN { printf "%.1f", n * 0.005 }') s at 5 ms each"

echo
echo "== The screen at the end of the run"
cat "$board/screen.txt" 2>/dev/null || echo "(no screen dump)"

echo
echo "== Where each upload went"
for upload in "${uploads[@]}"; do
  if [ -e "GOOD/$upload" ]; then
    where="good directory (C:\\GOOD)"
  elif [ -e "BAD/$upload" ]; then
    where="bad directory (C:\\BAD)"
  else
    where="left in the download directory (C:\\UP)"
  fi
  printf '  %-14s %s\n' "$upload" "$where"
done
if [ -e GOOD/GAME.ZIP ]; then
  echo
  echo "== The banner in GOOD/GAME.ZIP"
  unzip -z GOOD/GAME.ZIP | tail -n +2
fi

# The log and the report are code page 437 with CR LF, as on the BBS.
show_cp437() { iconv -f CP437 -t UTF-8 "$1" | tr -d '\r'; }
echo
echo "== BBS/zelmor.log"
show_cp437 BBS/zelmor.log
echo
echo "== BBS/REPORT.TXT"
show_cp437 BBS/REPORT.TXT 2>/dev/null || echo "(no problems reported)"
echo
echo "== What the caller received (caller.txt)"
show_cp437 caller.txt
