#!/usr/bin/env bash
# The sample content set read by programs that are not ours: every package
# unpacked by an independent reader of the package layout, then every XML
# document through xmllint, every WAV file through sox, every TGA and PNG
# picture through ImageMagick, and the clips through file(1). Any refusal
# fails the check, naming the file.
#   check_with_other_readers.sh TOOL_CONTENTBUILDER UNPACK_GLA_PY
set -euo pipefail
builder=$1
unpack=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$builder" "$work/data" >/dev/null
python3 "$unpack" "$work/members" "$work"/data/*.gla >/dev/null

failures=0
fail() { echo "refused: $1" >&2; failures=$((failures + 1)); }
count() { find "$work/members" -type f -iname "$1" | wc -l; }

for required in '*.xml' '*.wav' '*.tga'; do
  [ "$(count "$required")" -gt 0 ] || fail "no $required member to read"
done

while IFS= read -r -d '' f; do
  xmllint --noout "$f" 2>/dev/null || fail "$f (xmllint)"
done < <(find "$work/members" -type f -iname '*.xml' -print0)

while IFS= read -r -d '' f; do
  # sox decodes the whole file; a short one only warns, so a warning fails too.
  if ! out=$(sox -V2 "$f" -n 2>&1) || [ -n "$out" ]; then fail "$f (sox: $out)"; fi
done < <(find "$work/members" -type f -iname '*.wav' -print0)

while IFS= read -r -d '' f; do
  identify -regard-warnings "$f" >/dev/null 2>&1 || fail "$f (ImageMagick)"
done < <(find "$work/members" -type f \( -iname '*.tga' -o -iname '*.png' \) -print0)

for clip in "$work"/data/*.mp4 "$work"/data/*.m4v; do
  file -b "$clip" | grep -qi 'ISO Media\|MP4\|M4V' || fail "$clip (file)"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures file(s) refused by other readers" >&2
  exit 1
fi
echo "every file read by xmllint, sox, ImageMagick and file"
