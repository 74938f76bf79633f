#!/usr/bin/env python3
"""Holds N slow clients open against a local server: each connects from one of
the loopback addresses 127.0.0.2 and up, sends a request one byte at a time
(a byte every INTERVAL seconds) and connects again when the server drops it.
Stops by itself after SECONDS. Loopback only.

    slow_clients.py PORT N INTERVAL SECONDS
"""
import asyncio
import sys

REQUEST = b"GET /qalvo20packopener/qalvo20Version.txt HTTP/1.1\r\nHost: x\r\n\r\n"


async def client(port, source, interval, stop, counts):
    while not stop.is_set():
        try:
            reader, writer = await asyncio.open_connection(
                "127.0.0.1", port, local_addr=(source, 0))
        except OSError:
            await asyncio.sleep(0.5)
            continue
        counts["open"] += 1
        try:
            for i in range(len(REQUEST)):
                if stop.is_set():
                    break
                writer.write(REQUEST[i:i + 1])
                await writer.drain()
                try:
                    data = await asyncio.wait_for(reader.read(1), timeout=interval)
                    if not data:
                        counts["dropped"] += 1
                        break
                except asyncio.TimeoutError:
                    pass
        except (ConnectionError, OSError):
            counts["dropped"] += 1
        finally:
            counts["open"] -= 1
            writer.close()


async def main():
    port, n, interval, seconds = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
    n = min(n, 5000)
    seconds = min(seconds, 600)
    stop = asyncio.Event()
    counts = {"open": 0, "dropped": 0}
    tasks = [asyncio.create_task(client(port, "127.0.0.%d" % (2 + i % 200), interval, stop, counts))
             for i in range(n)]
    end = asyncio.get_running_loop().time() + seconds
    while asyncio.get_running_loop().time() < end:
        await asyncio.sleep(1)
        print("slow clients open %d, dropped so far %d" % (counts["open"], counts["dropped"]), flush=True)
    stop.set()
    await asyncio.gather(*tasks, return_exceptions=True)


asyncio.run(main())
