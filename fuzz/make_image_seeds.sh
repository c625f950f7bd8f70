#!/bin/sh
# Seeds of the image reader's fuzz target, written by mtools: small FAT12
# floppies with files in the root and in a subdirectory, one with a long
# name beside its 8.3 name, and a 160 KB disk.
set -e
out=$1
mkdir -p "$out"
export MTOOLS_SKIP_CHECK=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'A small file.\r\n' > "$work/A.TXT"
head -c 3000 /dev/zero | tr '\0' 'x' > "$work/B.BIN"
rm -f "$out/tiny.img"
mformat -C -t 4 -h 1 -n 8 -v SEED -i "$out/tiny.img" ::
mcopy -i "$out/tiny.img" "$work/A.TXT" ::/A.TXT
mmd -i "$out/tiny.img" ::/SUB
mcopy -i "$out/tiny.img" "$work/B.BIN" ::/SUB/B.BIN
rm -f "$out/long.img"
mformat -C -t 4 -h 2 -n 8 -i "$out/long.img" ::
mcopy -i "$out/long.img" "$work/A.TXT" "::/A long name.txt"
mmd -i "$out/long.img" ::/SUB ::/SUB/DEEPER
mcopy -i "$out/long.img" "$work/B.BIN" ::/SUB/DEEPER/B.BIN
rm -f "$out/f160.img"
mformat -C -f 160 -i "$out/f160.img" ::
mcopy -i "$out/f160.img" "$work/B.BIN" ::/B.BIN
