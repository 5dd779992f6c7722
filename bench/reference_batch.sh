#!/usr/bin/env bash
# reference_batch.sh BOARD UPLOAD...: the yardstick of bench/overhead.sh.
# Starts, for the uploads of the benchmark board, the same archiver, scanner
# and move commands as zelmor does, with the same words, in the same order
# and directories, and nothing else: per ZIP or ARJ upload the device-name
# listing in the download directory, the extraction in the work directory,
# the scanner once in every directory of the extracted tree that holds a
# file (pre-order, erasing files and removing directories on the way), the
# scanner on the archive as a whole in the download directory, the move to
# the good or bad directory, and, for an upload in the good directory, the
# banner command on a copy in the work directory, which then replaces the
# upload. Standard input is /dev/null for every child but the ZIP banner's,
# output hidden as zelmor hides it.
#
# It relies on the benchmark board's configuration (bench/overhead.sh):
# clamscan with the board's eicar.hdb, mv -f, unzip -o, arj x -y, a banner.
# Files are erased, copied and linked with bash's loadable rm, rmdir, tee
# and ln builtins (package bash-builtins), so that none of it costs a
# process, as in zelmor.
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

for builtin in rm rmdir tee ln; do
  enable -f "/usr/lib/bash/$builtin" "$builtin" || {
    echo "reference_batch.sh: bash's loadable $builtin is missing (bash-builtins)" >&2
    exit 1
  }
done

quiet() { "$@" </dev/null >/dev/null 2>&1; }

scanner_failed=0
# The scanner in directory $1 (relative to the current one) when it holds a
# file, then its entries: files erased, subdirectories visited and removed.
visit() {
  cd -- "$1" || return 0
  local entry holds_file=0
  for entry in *; do
    if [[ ! -d $entry || -L $entry ]]; then holds_file=1; fi
  done
  if ((holds_file)); then quiet clamscan -d "$database" || scanner_failed=1; fi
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
      if ((!scanner_failed)); then
        cd "$up"
        quiet clamscan "$name" -d "$database" || scanner_failed=1
      fi
      if ((scanner_failed)); then
        move_upload "$name" "$bad"
      else
        move_upload "$name" "$good"
      fi
    fi
  fi

  [[ -f $good/$name ]] || continue
  copy=ZLM00001.${name##*.}
  tee "$work/$copy" <"$good/$name" >/dev/null
  cd "$work"
  status=0
  if [[ $name == *.ZIP ]]; then
    pkzip "$copy" -z <"$banner" || status=$?
  else
    arj c "-z$banner" "$copy" </dev/null || status=$?
  fi
  if ((status == 0)); then ln -f "$work/$copy" "$good/$name"; fi
  rm -f "$work/$copy"
done
