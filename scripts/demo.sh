#!/usr/bin/env bash
# Packs the sample tree with bundra, unpacks the archive with spillet into a
# fresh folder, shows that the two trees are the same, lists the archive with
# gob, and says where the programs and the archive are: the archive is kept
# to try things on.
set -euo pipefail
bundra=$1 spillet=$2 gob=$3 sample=$4 work=$5

rm -rf "$work"
mkdir -p "$work"
cp -r "$sample" "$work/tree"
archive=$work/tree/GOB/SAMPLE.GOB
echo "== bundra SAMPLE (in $work/tree)"
(cd "$work/tree" && "$bundra" SAMPLE)
echo "== archive: $(stat -c %s "$archive") bytes"
mkdir "$work/unpacked"
echo "== spillet ../tree/GOB/SAMPLE.GOB (in $work/unpacked)"
(cd "$work/unpacked" && "$spillet" ../tree/GOB/SAMPLE.GOB)
# bundra never packs a folder named GOB, so the comparison leaves it out.
if diff -r --exclude=GOB "$work/tree" "$work/unpacked"; then
  echo "== the unpacked tree is the same as the sample tree"
else
  echo "== the trees differ" >&2
  exit 1
fi
echo "== gob list tree/GOB/SAMPLE.GOB"
"$gob" list "$archive"

cat << END

The programs: $bundra
              $spillet
              $gob
The archive:  $archive
              (packed from $work/tree, unpacked into $work/unpacked)

Try next, from the source folder:
  unpack it elsewhere:     cd "\$(mktemp -d)" && $spillet $archive
  pack a folder of yours:  cd <folder> && $bundra mine   (writes GOB/MINE.GOB there)
  check it:                $gob test $archive
  show one entry:          $gob cat $archive README.TXT
  read every detail:       man -l man/bundra.1 man/spillet.1 man/gob.1
  run every test:          bash scripts/test.sh
END
