#!/bin/sh
# On a machine without sound the game says once that it goes on silently;
# the sound library's own error lines ("ALSA lib ... cannot find card") do
# not reach the terminal. The window runs for a few seconds on SDL's dummy
# video driver with ALSA asked for by name.
# usage: quiet_sound.sh TAVRIN DIR
set -u
game=$1
dir=$2
rm -rf "$dir"
mkdir -p "$dir"
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=alsa timeout 4 "$game" --data-dir "$dir/club" --window 270x480 \
  >"$dir/out.log" 2>&1
if grep -q "^ALSA lib" "$dir/out.log"; then
  echo "FAIL: the sound library printed its own errors:"
  grep "^ALSA lib" "$dir/out.log" | head -3
  exit 1
fi
echo PASS
