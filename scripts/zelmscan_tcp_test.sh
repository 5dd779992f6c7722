#!/usr/bin/env bash
# zelmscan against a clamd on 127.0.0.1 over TCP, as one clamd serves
# several BBS machines: clamd runs as the clamav user and cannot read the
# board's files, so they must reach it in the stream. Clean 0, infected 1.
# Needs root (to start clamd as clamav) and clamd; skips (77) otherwise.
set -euo pipefail
zelmscan=${1:?usage: zelmscan_tcp_test.sh PATH-TO-ZELMSCAN}

skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" = 0 ] || skip "not root: clamd cannot be started as clamav"
command -v clamd >/dev/null && command -v clamdscan >/dev/null || skip "no clamd/clamdscan"
id clamav >/dev/null 2>&1 || skip "no clamav user"
command -v python3 >/dev/null || skip "no python3 to find a free port"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/zelmscan-tcp.XXXXXX")
clamd_pid=
cleanup() {
  if [ -n "$clamd_pid" ]; then
    kill "$clamd_pid" 2>/dev/null || true
    wait "$clamd_pid" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; [ -f "$tmp/db/clamd.log" ] && cat "$tmp/db/clamd.log" >&2; exit 1; }

# clamd's own directory: readable by clamav. The board: root's alone.
mkdir -m 0755 "$tmp/db"
mkdir -m 0700 "$tmp/board"
chmod 0755 "$tmp"
echo '44d88612fea8a8f36de82e1278abb02f:68:Eicar-Test-Signature' >"$tmp/db/eicar.hdb"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$tmp/db/clamd.conf" <<CONF
TCPSocket $port
TCPAddr 127.0.0.1
DatabaseDirectory $tmp/db
Foreground yes
LogFile $tmp/db/clamd.log
StreamMaxLength 100M
CONF
chown -R clamav "$tmp/db"

# At most two minutes, whatever happens.
timeout 120 runuser -u clamav -- clamd -c "$tmp/db/clamd.conf" </dev/null >/dev/null 2>&1 &
clamd_pid=$!
for _ in $(seq 300); do
  clamdscan --config-file="$tmp/db/clamd.conf" --ping 1 >/dev/null 2>&1 && break
  kill -0 "$clamd_pid" 2>/dev/null || fail "clamd ended before it answered"
  sleep 0.2
done
clamdscan --config-file="$tmp/db/clamd.conf" --ping 1 >/dev/null 2>&1 || fail "clamd never answered"

printf 'nothing to see\n' >"$tmp/board/clean.txt"
printf '%s' 'X5O!P%@AP[4\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*' >"$tmp/board/EICAR.COM"
mkdir -m 0700 "$tmp/board/cleandir" "$tmp/board/baddir"
cp "$tmp/board/clean.txt" "$tmp/board/cleandir/"
cp "$tmp/board/EICAR.COM" "$tmp/board/baddir/"
runuser -u clamav -- test -r "$tmp/board/clean.txt" && fail "clamav can read the board's files"

export ZELMSCAN_CLAMD_CONF=$tmp/db/clamd.conf
check() {  # DIR EXPECTED WORDS...: zelmscan run in DIR, as the tester runs it
  local dir=$1 expected=$2 status=0
  shift 2
  (cd "$dir" && "$zelmscan" "$@" --no-summary >"$tmp/out" 2>&1) || status=$?
  [ "$status" = "$expected" ] || fail "zelmscan $* in $dir: $status, not $expected: $(cat "$tmp/out")"
}
check "$tmp/board" 0 clean.txt
check "$tmp/board" 1 EICAR.COM
grep -q "Eicar-Test-Signature.UNOFFICIAL FOUND" "$tmp/out" || fail "no finding: $(cat "$tmp/out")"
check "$tmp/board/cleandir" 0
check "$tmp/board/baddir" 1
echo "PASS: zelmscan over TCP: clean 0, infected 1"
