#!/usr/bin/env bash
# zelmcheck_reference.sh DATABASE FILE: the yardstick of bench/zelmcheck.sh.
# Starts for one upload the programs zelmcheck starts, with the same words,
# in the same directories and order, and nothing else: a private directory
# made with mktemp holding in/ and work/, the upload under the name
# zelmcheck gives its copy, the device-name listing in in/, the extraction
# in work/, the scanner once in every directory of the extracted tree
# (pre-order, erasing on the way), then on the upload itself in in/ when
# the tree was clean (an upload no archiver takes: only that), and the
# directory removed. Exit 0 for a
# pass, 1 for a rejection. It relies on the benchmark configuration:
# clamscan -d DATABASE, unzip -o, arj x -y.
#
# With bash's loadable builtins (package bash-builtins) mktemp, mkdir, ln
# and rm cost no process, as in zelmcheck; and where zelmcheck copies the
# upload, the script only links it: a yardstick that errs on the strict
# side.
set -uo pipefail
database=$1
file=$2
patterns=('clock$.*' 'qemm386*.*' 'emmxxx*.*' 'com1.*' 'com2.*' 'aux.*' 'prn.*' 'con' '>' 'NUL')
shopt -s nullglob dotglob
for builtin in mktemp mkdir ln rm rmdir; do
  enable -f "/usr/lib/bash/$builtin" "$builtin" 2>/dev/null || true
done

quiet() { "$@" </dev/null >/dev/null 2>&1; }

base=$(mktemp -d "${TMPDIR:-/tmp}/zelmcheck-XXXXXX")
trap 'rm -rf "$base"' EXIT
mkdir "$base/in" "$base/work"
suffix=${file##*.}
suffix=${suffix^^}
copy=U1.$suffix
ln "$file" "$base/in/$copy"

scanner_failed=0
visit() {
  cd -- "$1" || return 0
  quiet clamscan -d "$database" || scanner_failed=1
  local entry
  for entry in *; do
    if [[ -d $entry && ! -L $entry ]]; then
      visit "$entry"
      rmdir -- "$entry" 2>/dev/null || true
    else
      rm -f -- "$entry"
    fi
  done
  cd ..
}

# The upload scanned whole, as one file, from in/.
scan_whole() {
  cd "$base/in" || exit 2
  quiet clamscan "$copy" -d "$database" || exit 1
  exit 0
}

case $suffix in
  ZIP) lister=(unzip -v) passing=11 extractor=(unzip -o) ;;
  ARJ) lister=(arj v -e) passing=1 extractor=(arj x -y) ;;
  *) scan_whole ;;
esac
cd "$base/in" || exit 2
status=0
quiet "${lister[@]}" "$copy" "${patterns[@]}" || status=$?
((status == passing)) || exit 1
cd "$base/work" || exit 2
status=0
quiet "${extractor[@]}" "$base/in/$copy" || status=$?
((status == 0)) || exit 1
cd "$base" || exit 2
visit work
((scanner_failed == 0)) || exit 1
scan_whole
