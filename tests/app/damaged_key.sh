#!/bin/sh
# A damaged preferences.key: the settings files are kept aside under dated
# names, the player is told, and the club's balance is untouched.
# usage: damaged_key.sh TAVRIN DIR SCRIPT
set -u
game=$1
dir=$2
script=$3
rm -rf "$dir"
"$game" --headless --data-dir "$dir" --script "$script" > "$dir.first.txt" 2>&1 || { cat "$dir.first.txt"; echo "FAIL: first run"; exit 1; }
grep -q "balance | 20000" "$dir.first.txt" || { cat "$dir.first.txt"; echo "FAIL: no start balance"; exit 1; }
printf 'short' > "$dir/preferences.key"
out=$("$game" --headless --data-dir "$dir" --script "$script" 2>&1)
echo "$out"
echo "$out" | grep -q "Settings reset" || { echo "FAIL: the player was not told"; exit 1; }
echo "$out" | grep -q "balance | 20000" || { echo "FAIL: the balance changed"; exit 1; }
ls "$dir" | grep -q '^preferences.dat.unreadable-' || { echo "FAIL: preferences.dat not kept aside"; exit 1; }
ls "$dir" | grep -q '^preferences.key.unreadable-' || { echo "FAIL: the key not kept aside"; exit 1; }
echo PASS
