#!/usr/bin/env bash
# The Debian package as a sysop meets it: builds it (scripts/package.sh),
# checks it with lintian, installs it with apt-get, runs the installed
# programs on a small temporary board with the real archivers and ClamAV,
# renders the manual pages, and purges the package again (its configuration
# in /etc goes too). Runs as root, or with sudo; changes nothing on the
# machine that it does not undo.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
sudo=""
[ "$(id -u)" = 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

bash scripts/package.sh
debs=(build-package/zelmor_*.deb)
if [ "${#debs[@]}" != 1 ]; then
  echo "package-test: expected one package, found: ${debs[*]}" >&2
  exit 1
fi
deb=$repo/${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
version=${version%-*}

work=$(mktemp -d)
installed=no
cleanup() {
  local status=$?
  if [ "$installed" = yes ]; then
    echo "== apt-get purge zelmor"
    $sudo apt-get purge -y zelmor || status=1
  fi
  chmod -R u+rwx "$work" 2>/dev/null || true
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
fail() {
  echo "package-test: $*" >&2
  exit 1
}

echo "== lintian $(basename "$deb")"
lintian --fail-on error "$deb"

# A zelmor the sysop installed stays as it is: the test would replace it
# and then remove it.
if dpkg-query -W -f='${Status}' zelmor 2>/dev/null | grep -q "install ok installed"; then
  echo "package-test: zelmor is installed on this machine already; the package was" >&2
  echo "built and checked by lintian, but not installed" >&2
  exit 0
fi
echo "== apt-get install $(basename "$deb")"
installed=yes
$sudo apt-get install -y "$deb"
[ "$(command -v zelmor)" = /usr/bin/zelmor ] || fail "zelmor is not /usr/bin/zelmor"

# Machines that leave documentation out (dpkg path-exclude, as in slim
# container images) still get the programs; the documentation is then
# checked in the package itself.
dpkg-deb -x "$deb" "$work/package"
packaged() {
  if [ -e "/$1" ]; then echo "/$1"; else echo "$work/package/$1"; fi
}

echo "== --version and --help of every installed program"
programs=()
while read -r path; do programs+=("$(basename "$path")"); done < <(
  dpkg-deb -c "$deb" | awk '$NF ~ /^\.\/usr\/bin\/./ { print $NF }')
((${#programs[@]} >= 3)) || fail "only ${programs[*]} in /usr/bin"
for program in zelmor zelmcheck zelmset zelmup zelmscan; do
  [[ " ${programs[*]} " == *" $program "* ]] || fail "the package holds no /usr/bin/$program"
done
for program in "${programs[@]}"; do
  [ -x "/usr/bin/$program" ] || fail "/usr/bin/$program is not installed"
  got=$("$program" --version)
  [ "$got" = "$program $version" ] || fail "$program --version said: $got"
  "$program" --help | grep -q "^Usage: $program" || fail "$program --help shows no usage"
done

echo "== the upload watcher's unit, installed but not enabled"
unit=$(packaged usr/lib/systemd/system/zelmcheck-watch.service)
[ -f "$unit" ] || fail "no zelmcheck-watch.service in the package"
grep -q "^ExecStart=/usr/bin/zelmcheck --json --watch " "$unit" ||
  fail "zelmcheck-watch.service does not start the watcher"
if command -v systemctl >/dev/null && [ -e /usr/lib/systemd/system/zelmcheck-watch.service ]; then
  state=$(systemctl is-enabled zelmcheck-watch.service 2>/dev/null || true)
  [ "$state" != enabled ] || fail "zelmcheck-watch.service is enabled by the package"
fi

echo "== the configuration in /etc, a conffile"
config=/etc/zelmor/zelmor.cfg
example=$(packaged usr/share/doc/zelmor/examples/zelmor.cfg)
[ -f "$config" ] || fail "$config is not installed"
cmp -s "$config" "$example" || fail "$config is not the example configuration"
dpkg-deb -I "$deb" conffiles | grep -qx "$config" || fail "the package lists no conffile $config"
dpkg-query -W -f='${Conffiles}\n' zelmor | grep -q "^ $config " ||
  fail "dpkg does not keep $config as a conffile"
# A sysop's change survives a new installation of the package.
$sudo sed -i '1s/^SF/DR32/' "$config"
$sudo apt-get install -y --reinstall "$deb" >/dev/null
[ "$(head -c 4 "$config")" = DR32 ] || fail "installing the package again replaced the changed $config"
$sudo cp "$example" "$config"

echo "== the manual pages"
for program in "${programs[@]}"; do
  page=$(packaged "usr/share/man/man1/$program.1.gz")
  [ -e "$page" ] || fail "no manual page for $program"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man $program: $warnings"
done
if [ -e /usr/share/man/man1/zelmor.1.gz ]; then
  MANPAGER=cat MANWIDTH=80 man zelmor >"$work/zelmor.txt"
else
  MANPAGER=cat MANWIDTH=80 man -l "$(packaged usr/share/man/man1/zelmor.1.gz)" >"$work/zelmor.txt"
fi
for heading in NAME SYNOPSIS ENVIRONMENT FILES "EXIT STATUS" EXAMPLES; do
  grep -q "^$heading" "$work/zelmor.txt" || fail "man zelmor shows no $heading"
done
sed -n '1,12p' "$work/zelmor.txt"

echo "== the installed zelmor on a small board"
# The example configuration, with drive C: mapped onto the board and Z:
# onto the host root; the scanner gets a one-line database for the EICAR
# test string instead of the full one, which cannot be fetched here.
board=$work/board
mkdir -p "$board"/{BBS,UP,WORK,GOOD,BAD,src}
awk 'NR == 12 { printf " -d C:\\BBS\\eicar.hdb\r\n"; next } { print }' "$example" \
  >"$board/BBS/zelmor.cfg"
echo '44d88612fea8a8f36de82e1278abb02f:68:Eicar-Test-Signature' >"$board/BBS/eicar.hdb"
printf 'COM1:\r\nJANE DOE from Springfield\r\n' >"$board/BBS/door.sys"
eicar='X5O!P%@AP[4\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*'
(
  cd "$board/src"
  printf 'A little game.\n' >README.TXT
  printf '%s' "$eicar" >EICAR.COM
  zip -q "$board/UP/GAME.ZIP" README.TXT
  zip -q "$board/UP/INFECTED.ZIP" README.TXT EICAR.COM
)
run_env=(
  "ZELM_DRIVE_C=$board"
  "ZELM_DRIVE_Z=/"
  "UNZIP=-C"
  "ZELM_PORT_3F8=$board/caller.txt"
  "ZELM_SCREEN_LOG=$board/screen.log"
)
status=0
(cd "$board" && env "${run_env[@]}" zelmor 'C:\BBS' GAME.ZIP INFECTED.ZIP \
  </dev/null >"$board/stdout.txt") || status=$?
[ "$status" = 0 ] || fail "zelmor ended with $status"
[ -e "$board/GOOD/GAME.ZIP" ] || fail "GAME.ZIP is not in the good directory"
[ -e "$board/BAD/INFECTED.ZIP" ] || fail "INFECTED.ZIP is not in the bad directory"
grep -q 'ZELMOR is done' "$board/caller.txt" || fail "the caller did not see the end"
[ "$(grep -c RECEIVING "$board/BBS/zelmor.log")" = 2 ] || fail "zelmor.log: $(cat "$board/BBS/zelmor.log")"
echo "GAME.ZIP went to GOOD, INFECTED.ZIP to BAD; zelmor.log:"
iconv -f CP437 -t UTF-8 "$board/BBS/zelmor.log" | tr -d '\r'

if command -v zelmcheck >/dev/null; then
  echo "== the installed zelmcheck"
  cp "$board/GOOD/GAME.ZIP" "$board/BAD/INFECTED.ZIP" "$work/"
  check=(env "${run_env[@]}" zelmcheck --config "$board/BBS/zelmor.cfg"
    --work-base "$work/check-work")
  mkdir -p "$work/check-work"
  status=0
  (cd "$board" && "${check[@]}" "$work/GAME.ZIP" </dev/null) || status=$?
  [ "$status" = 0 ] || fail "zelmcheck passed no sound upload: $status"
  status=0
  (cd "$board" && "${check[@]}" --json "$work/INFECTED.ZIP" </dev/null >"$work/check.json") ||
    status=$?
  cat "$work/check.json"
  [ "$status" = 1 ] || fail "zelmcheck did not reject the infected upload: $status"
  # The finding names the entry, never the private directory.
  grep -q '"verdict":"fail","reason":"virus","detail":"EICAR.COM: Eicar-Test-Signature' \
    "$work/check.json" || fail "zelmcheck gave no finding"
  [ -z "$(ls -A "$work/check-work")" ] || fail "zelmcheck left $(ls "$work/check-work")"

  echo "== the installed zelmcheck with its default configuration"
  # /etc/zelmor/zelmor.cfg as installed, no drive map. Its scanner,
  # zelmscan, is found along PATH: a zelmscan first on PATH hands the
  # one-line database to the installed one, as no full one can be fetched.
  mkdir -p "$work/scanbin"
  printf '#!/bin/sh\nexec /usr/bin/zelmscan -d %s "$@"\n' "$board/BBS/eicar.hdb" \
    >"$work/scanbin/zelmscan"
  chmod 755 "$work/scanbin/zelmscan"
  default_check=(env -u ZELMOR_CONFIG -u ZELM_DRIVE_C "PATH=$work/scanbin:$PATH" UNZIP=-C
    zelmcheck --work-base "$work/check-work")
  status=0
  (cd "$work" && "${default_check[@]}" "$work/GAME.ZIP" </dev/null) || status=$?
  [ "$status" = 0 ] || fail "zelmcheck with $config passed no sound upload: $status"
  status=0
  (cd "$work" && "${default_check[@]}" --json "$work/INFECTED.ZIP" </dev/null \
    >"$work/default.json") || status=$?
  cat "$work/default.json"
  [ "$status" = 1 ] || fail "zelmcheck with $config did not reject the infected upload: $status"
  grep -q '"reason":"virus","detail":"EICAR.COM: Eicar-Test-Signature' "$work/default.json" ||
    fail "zelmcheck with $config gave no finding"
  [ -z "$(ls -A "$work/check-work")" ] || fail "zelmcheck left $(ls "$work/check-work")"
fi

echo "== apt-get purge zelmor"
installed=no
$sudo apt-get purge -y zelmor
[ ! -e /usr/bin/zelmor ] || fail "/usr/bin/zelmor is still there"
[ ! -e /etc/zelmor/zelmor.cfg ] || fail "/etc/zelmor/zelmor.cfg is still there"
echo "package-test: all passed"
