#!/usr/bin/env bash
# reference_batch.sh BOARD UPLOAD...: the yardstick of bench/overhead.sh.
# Starts, for the uploads of the benchmark board, the same archiver, scanner
# and move commands as zelmor does, with the same words, in the same order
# and directories, and nothing else: per ZIP or ARJ upload the device-name
# listing in the download directory, the extraction in the work directory,
# the scanner once in every directory of the extracted tree (pre-order,
# erasing files and removing directories on the way), the move to the good
# or bad directory, and the banner command in the good directory (which
# zelmor starts for every ZIP and ARJ upload, wherever it went). Standard
# input is /dev/null for every child but the ZIP banner's, output hidden as
# zelmor hides it.
#
# It relies on the benchmark board's configuration (bench/overhead.sh):
# clamscan with the board's eicar.hdb, mv -f, unzip -o, arj x -y, a banner.
# Files are erased with bash's loadable rm and rmdir builtins (package
# bash-builtins) when they are there, so that erasing costs no process, as
# in zelmor; otherwise one rm -rf per upload does it.
set -euo pipefail
board=$1
shift
up=$board/UP
work=$board/WORK
good=$board/GOOD
bad=$board/BAD
database=$board/BBS/eicar.hdb
banner=$board/BBS/BANNER.TXT
patterns=('clock$.*' 'qemm386*.*' 'emmxxx*.*' 'com1.*' 'com2.*' 'aux.*' 'prn.*' 'con' '>' 'NUL')
shopt -s nullglob dotglob

erase_in_process=0
if enable -f /usr/lib/bash/rm rm 2>/dev/null && enable -f /usr/lib/bash/rmdir rmdir 2>/dev/null; then
  erase_in_process=1
fi

quiet() { "$@" </dev/null >/dev/null 2>&1; }

scanner_failed=0
# The scanner in directory $1 (relative to the current one), then its
# entries: files erased, subdirectories visited and removed.
visit() {
  cd -- "$1" || return 0
  quiet clamscan -d "$database" || scanner_failed=1
  local entry
  for entry in *; do
    if [[ -d $entry && ! -L $entry ]]; then
      visit "$entry"
      if ((erase_in_process)); then rmdir -- "$entry" 2>/dev/null || true; fi
    elif ((erase_in_process)); then
      rm -f -- "$entry"
    fi
  done
  cd ..
}

clear_work() {
  local entries=("$work"/*)
  if ((${#entries[@]})); then rm -rf -- "${entries[@]}"; fi
}

move_upload() { quiet mv "$up/$1" "$2" -f || true; }

for name in "$@"; do
  cd "$up"
  [[ -f $name ]] || continue
  case ${name##*.} in
    ZIP) lister=(unzip -v) passing=11 extractor=(unzip -o) ;;
    ARJ) lister=(arj v -e) passing=1 extractor=(arj x -y) ;;
    *) continue ;;
  esac

  status=0
  quiet "${lister[@]}" "$name" "${patterns[@]}" || status=$?
  if ((status != passing)); then
    # Device-name failure: moved at once, then the archive failure's move.
    move_upload "$name" "$bad"
    move_upload "$name" "$bad"
    clear_work
  else
    cd "$work"
    status=0
    quiet "${extractor[@]}" "$up/$name" || status=$?
    if ((status != 0)); then
      move_upload "$name" "$bad"
      clear_work
    else
      scanner_failed=0
      cd "$work/.."
      visit "${work##*/}"
      ((erase_in_process)) || clear_work
      if ((scanner_failed)); then
        move_upload "$name" "$bad"
      else
        move_upload "$name" "$good"
      fi
    fi
  fi

  cd "$good"
  if [[ $name == *.ZIP ]]; then
    pkzip "$name" -z <"$banner" || true
  else
    arj c "-z$banner" "$name" </dev/null || true
  fi
done
