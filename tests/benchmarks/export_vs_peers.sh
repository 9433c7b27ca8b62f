#!/bin/sh
# The export of a box of floppies against the plain tools that do a part of
# its work: 200 full disks (21 documents each) made with the project's floppy
# builder, exported in Shift_JIS and in UTF-8, timed in one run against
# `cat | iconv` over the same Shift_JIS text and `cp -r` of the exported tree.
# usage: export_vs_peers.sh BUILD_DIR
set -eu
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# 21 documents of about 13 KB of text each fill a floppy.
{
  echo "# A full floppy for the benchmark."
  for document in $(seq 1 21); do
    echo "=== $document DOC$document"
    for line in $(seq 1 220); do
      echo "これはベンチマークの文書の一行です。 Half-width text $line too."
    done
  done
} > documents.txt
"$build/mkfloppy" documents.txt full.d88 > /dev/null
mkdir box
for disk in $(seq 1 200); do cp full.d88 "box/disk$disk.d88"; done
: > MOJITAB.FIL

# Milliseconds that a command takes, the best of five runs: a busy machine slows some of them.
best_of_five() {
  best=""
  for run in 1 2 3 4 5; do
    rm -rf out-sjis-run out-utf8-run copy-run
    start=$(date +%s%N)
    sh -c "$1" > /dev/null 2>&1
    end=$(date +%s%N)
    took=$(( (end - start) / 1000000 ))
    if [ -z "$best" ] || [ "$took" -lt "$best" ]; then best=$took; fi
  done
  echo "$best"
}

program=$build/rupotxt
"$program" --export out-sjis box/*.d88 2> /dev/null
cat out-sjis/*/*.TXT > all-sjis.txt
files=$(find out-sjis -type f | wc -l)
bytes=$(wc -c < all-sjis.txt)

sjis=$(best_of_five "'$program' --export out-sjis-run box/*.d88")
utf8=$(best_of_five "'$program' --export out-utf8-run --encoding utf-8 box/*.d88")
iconv_time=$(best_of_five "cat out-sjis/*/*.TXT | iconv -f CP932 -t UTF-8")
copy_time=$(best_of_five "cp -r out-sjis copy-run")

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) b = 1; printf "%.2f", a / b }'; }
echo "box: 200 disks, $files files, $bytes bytes of Shift_JIS text"
echo "export, Shift_JIS:        $sjis ms"
echo "export, UTF-8:            $utf8 ms"
echo "cat | iconv to UTF-8:     $iconv_time ms"
echo "cp -r of the export:      $copy_time ms"
echo "UTF-8 export / cat | iconv:  $(ratio "$utf8" "$iconv_time") (goal: at most 1.5)"
echo "Shift_JIS export / cp -r:    $(ratio "$sjis" "$copy_time") (goal: at most 1.6)"
