#!/usr/bin/env python3
"""Peers for the network tests, on 127.0.0.1 only.

  peer.py MODE PORTFILE

Listens on a free port, writes it to PORTFILE, serves one connection as
MODE says, and ends. Modes:
  lines    sends "um" CR LF, "dois" LF, then "abc" without a line end, closes
  echo     answers every line with "eco: " and the line, until "fim"
  silent   accepts and never sends (until the client goes)
  trickle  sends one byte a second, never a line end
  flood    sends "a" without a line end as fast as the client takes it
  escape   sends a line full of terminal control sequences
  json     sends a JSON dictionary over two lines and keeps the line open
  client   connects to the port in PORTFILE instead (a server test's peer):
           sends "oi", reads the answer, prints it, closes
"""
import os
import socket
import sys
import time

mode, portfile = sys.argv[1], sys.argv[2]

if mode == "client":
    deadline = time.time() + 20
    while not os.path.exists(portfile) and time.time() < deadline:
        time.sleep(0.05)
    port = int(open(portfile).read())
    while True:
        try:
            c = socket.create_connection(("127.0.0.1", port), timeout=20)
            break
        except OSError:
            if time.time() > deadline:
                raise
            time.sleep(0.05)
    c.sendall(b"oi\r\n")
    data = b""
    while not data.endswith(b"\n"):
        chunk = c.recv(100)
        if not chunk:
            break
        data += chunk
    print("peer got:", data.decode("latin-1").rstrip("\r\n"), flush=True)
    c.close()
    sys.exit(0)

srv = socket.socket()
srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
srv.bind(("127.0.0.1", 0))
srv.listen(1)
srv.settimeout(30)
tmp = portfile + ".tmp"
with open(tmp, "w") as f:
    f.write(str(srv.getsockname()[1]))
os.rename(tmp, portfile)
conn, _ = srv.accept()
conn.settimeout(60)

try:
    if mode == "lines":
        conn.sendall(b"um\r\ndois\nabc")
    elif mode == "echo":
        buf = b""
        while True:
            chunk = conn.recv(4096)
            if not chunk:
                break
            buf += chunk
            while b"\n" in buf:
                line, buf = buf.split(b"\n", 1)
                line = line.rstrip(b"\r")
                if line == b"fim":
                    raise SystemExit
                conn.sendall(b"eco: " + line + b"\r\n")
    elif mode == "silent":
        conn.recv(100)
    elif mode == "trickle":
        for _ in range(120):
            conn.sendall(b"x")
            time.sleep(1)
    elif mode == "flood":
        block = b"a" * 65536
        while True:
            conn.sendall(block)
    elif mode == "escape":
        conn.sendall(b"\x1b[2J\x1b]0;titulo\x07\x1b[31mvermelho\x9b1m\r\n")
        conn.recv(100)
    elif mode == "json":
        conn.sendall(b"{'nome': 'Ana',\r\n 'idade': 30}\r\n")
        conn.recv(100)
except (OSError, SystemExit):
    pass
conn.close()
