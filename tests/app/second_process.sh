#!/bin/sh
# A second game on a data folder that another one holds (the lock taken here
# by flock(1), as a running game holds it) says so, exits with 3 and leaves
# the folder as it found it.
# usage: second_process.sh TAVRIN DIR
set -u
game=$1
dir=$2
rm -rf "$dir"
mkdir -p "$dir"
out=$(flock -n "$dir/tavrin.lock" "$game" --headless --data-dir "$dir" --scene StartScene 2>&1)
rc=$?
echo "$out"
[ "$rc" -eq 3 ] || { echo "FAIL: exit $rc, not 3"; exit 1; }
echo "$out" | grep -q "already open in another window" || { echo "FAIL: no message"; exit 1; }
left=$(ls -A "$dir" | grep -v '^tavrin.lock$')
[ -z "$left" ] || { echo "FAIL: the folder was touched: $left"; exit 1; }
echo PASS
