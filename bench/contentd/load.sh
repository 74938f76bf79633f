#!/bin/sh
# Load figures of tavrin-contentd on this machine, over loopback only:
#   1. normal requests while 500 slow clients (a byte every 3 s, from
#      127.0.0.2 and up) are held open, default server options;
#   2. 2,000 concurrent keep-alive clients (wrk and ab), every one from
#      127.0.0.1, so the per-address bound is raised for that run;
#   3. 2,000 concurrent clients opening a connection per request (ab).
# Needs wrk and ab (Debian packages wrk and apache2-utils) and python3.
#   bench/contentd/load.sh [BUILD_DIR]
set -eu
BUILD=${1:-build}
HERE=$(dirname "$0")
VERSION=/qalvo20packopener/qalvo20Version.txt
FACE=/content/kampo20/img/players/$(ls "$BUILD/faces" | head -n 1)

serve() { # PORT [OPTIONS...]
    port=$1; shift
    "$BUILD/tavrin-contentd" --root "$BUILD/update" --faces "$BUILD/faces" --port "$port" "$@" 2>/dev/null &
    PID=$!
    sleep 0.5
}

serve 18281
python3 "$HERE/slow_clients.py" 18281 500 3 25 > /tmp/contentd-slow.log 2>&1 &
SLOW=$!
sleep 5
echo "== 500 slow clients held: $(tail -n 1 /tmp/contentd-slow.log)"
wrk -t2 -c50 -d10s --latency "http://127.0.0.1:18281$VERSION"
wrk -t2 -c50 -d5s --latency "http://127.0.0.1:18281$FACE"
wait $SLOW
echo "== after: $(tail -n 1 /tmp/contentd-slow.log)"
kill $PID

serve 18282 --max-per-address 4096
echo "== 2,000 concurrent keep-alive clients"
wrk -t8 -c2000 -d10s --latency --timeout 5s "http://127.0.0.1:18282$VERSION"
wrk -t8 -c2000 -d10s --latency --timeout 5s "http://127.0.0.1:18282$FACE"
ab -q -n 200000 -c 2000 -k "http://127.0.0.1:18282$VERSION"
echo "== 2,000 concurrent clients, a connection per request"
ab -q -n 100000 -c 2000 "http://127.0.0.1:18282$VERSION"
kill $PID
