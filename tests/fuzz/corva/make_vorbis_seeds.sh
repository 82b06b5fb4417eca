#!/usr/bin/env bash
# Seeds of the Ogg Vorbis fuzz target: short tones encoded by sox (from
# scripts/install-deps.sh), each after the target's option byte.
set -euo pipefail
out="$1"
for option in 00 03; do
  { printf "\\x$option"; sox -n -r 8000 -c 1 -t ogg - synth 0.05 sine 440; } > "$out/tone-$option.ogg"
done
