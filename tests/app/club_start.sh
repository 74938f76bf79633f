#!/bin/sh
# The game itself on the club files a player meets after trouble:
#  - the files a kill left in the middle of a write (a hot journal): the game
#    opens that club, whole, and sets nothing aside;
#  - the club held by another program (an sqlite3 shell in BEGIN EXCLUSIVE):
#    the game waits, says so, exits with 3 and leaves the files as they were.
# usage: club_start.sh TAVRIN FIXTURE_DIR WORK_DIR
set -u
game=$1
fixture=$2
dir=$3
rm -rf "$dir"
mkdir -p "$dir/club"
club="$dir/club"
fail() { echo "FAIL: $*"; exit 1; }

# A first start makes the catalogue and preferences.
"$game" --headless --data-dir "$club" --scene StartScene >/dev/null 2>&1 || fail "first start"
cp "$fixture/saved20.db" "$fixture/saved20.db-journal" "$club/"
chmod u+w "$club/saved20.db" "$club/saved20.db-journal"
out=$("$game" --headless --data-dir "$club" --scene StartScene 2>&1) || fail "start on the killed club: $out"
echo "$out" | grep -q "could not be read" && fail "the club was not opened: $out"
ls "$club" | grep -q damaged && fail "a club was set aside"
[ -e "$club/saved20.db-journal" ] && fail "the journal was not rolled back"
got=$(sqlite3 "$club/saved20.db" "SELECT balance FROM club; SELECT SUM(COUNT) FROM savedPlayers;" | tr '\n' ' ')
[ "$got" = "996617500 8094 " ] || fail "the club holds '$got', not 996617500 coins and 8094 cards"

# Another program holds the club.
before=$(md5sum "$club/saved20.db")
fifo="$dir/hold"
mkfifo "$fifo"
sqlite3 "$club/saved20.db" < "$fifo" > "$dir/held" 2>&1 &
holder=$!
exec 9> "$fifo"
echo "BEGIN EXCLUSIVE; SELECT 'held';" >&9
for i in 1 2 3 4 5 6 7 8 9 10; do grep -q held "$dir/held" && break; sleep 0.2; done
grep -q held "$dir/held" || fail "the other program did not take its lock"
out=$("$game" --headless --data-dir "$club" --scene StartScene 2>&1)
rc=$?
echo "ROLLBACK;" >&9
exec 9>&-
wait $holder
echo "$out"
[ "$rc" -eq 3 ] || fail "exit $rc, not 3"
echo "$out" | grep -q "open in another program" || fail "the player is not told"
[ "$(md5sum "$club/saved20.db")" = "$before" ] || fail "the club file was changed"
ls "$club" | grep -q damaged && fail "a club was set aside"
echo PASS
