#!/usr/bin/env python3
"""The Python side of the round-trip benchmark: N lines sent and read back
one at a time with asyncio streams.   client.py PORT N"""
import asyncio
import sys


async def main(port, n):
    reader, writer = await asyncio.open_connection("127.0.0.1", port)
    for i in range(n):
        writer.write(b"linha %d\r\n" % i)
        await writer.drain()
        await reader.readline()
    writer.close()
    print(n)

asyncio.run(main(int(sys.argv[1]), int(sys.argv[2])))
