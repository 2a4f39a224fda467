#!/usr/bin/env python3
"""HTTP and HTTPS peers for the download tests, on 127.0.0.1 only.

    download_server.py FOLDER

Makes a test CA, a server certificate it signed (for 127.0.0.1 and
localhost) and a self-signed one in FOLDER with openssl, starts a plain
server and two TLS servers (CA-signed, self-signed) on free ports, prints
"PORTS plain tls untrusted" and serves until its standard input ends.

Paths:
  /len/N        N bytes with Content-Length      /chunked/N  N bytes, chunked
  /close/N      N bytes, no length, then close   /short      says 100, sends 40
  /status/404   a 404 page                       /abs301     301 to an absolute URL
  /a/rel302     302 to "../len/7"                /redirs/K   K redirects, then /len/5
  /badlen       Content-Length: 12abc            /longheader a 100 kB header line
  /stall        says 10, sends 3, then waits     /silent     never answers
  /type         a Content-Type with an escape    /echo...    the request's path
"""
import os
import socket
import ssl
import subprocess
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PORTS = {}


def body(n):
    block = bytes(range(256)) * 256
    while n > 0:
        piece = block[:min(n, len(block))]
        yield piece
        n -= len(piece)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def head(self, status, headers):
        self.send_response_only(status)
        for k, v in headers:
            self.send_header(k, v)
        self.end_headers()

    def fixed(self, status, data, ctype="application/octet-stream"):
        self.head(status, [("Content-Type", ctype), ("Content-Length", str(len(data)))])
        self.wfile.write(data)

    def redirect(self, status, where):
        self.head(status, [("Location", where), ("Content-Length", "0")])

    def do_GET(self):
        p = self.path
        parts = p.strip("/").split("/")
        if parts[0] == "len":
            n = int(parts[1])
            self.head(200, [("Content-Type", "text/plain"), ("Content-Length", str(n))])
            for piece in body(n):
                self.wfile.write(piece)
        elif parts[0] == "chunked":
            self.head(200, [("Content-Type", "text/plain"), ("Transfer-Encoding", "chunked")])
            for piece in body(int(parts[1])):
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.write(b"0\r\n\r\n")
        elif parts[0] == "close":
            self.close_connection = True
            self.head(200, [("Content-Type", "text/plain"), ("Connection", "close")])
            for piece in body(int(parts[1])):
                self.wfile.write(piece)
        elif p == "/short":
            self.close_connection = True
            self.head(200, [("Content-Length", "100")])
            self.wfile.write(b"x" * 40)
        elif p == "/status/404":
            self.fixed(404, b"nada aqui\n", "text/plain")
        elif p == "/abs301":
            self.redirect(301, "http://127.0.0.1:%d/len/10" % PORTS["plain"])
        elif p == "/a/rel302":
            self.redirect(302, "../len/7")
        elif parts[0] == "redirs":
            k = int(parts[1])
            self.redirect(302, "/redirs/%d" % (k - 1) if k > 1 else "/len/5")
        elif p == "/badlen":
            self.close_connection = True
            self.head(200, [("Content-Length", "12abc")])
            self.wfile.write(b"x" * 12)
        elif p == "/longheader":
            self.close_connection = True
            self.head(200, [("X-Big", "a" * 100000), ("Content-Length", "2")])
            self.wfile.write(b"ok")
        elif p == "/stall":
            self.head(200, [("Content-Length", "10")])
            self.wfile.write(b"abc")
            self.wfile.flush()
            time.sleep(60)
        elif p == "/silent":
            time.sleep(60)
        elif p == "/type":
            self.fixed(200, b"ok", "text/html\x1b[2J")
        elif p.startswith("/echo"):
            self.fixed(200, p.encode("latin-1"), "text/plain")
        else:
            self.fixed(404, b"?", "text/plain")


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_certificates(d):
    j = lambda name: os.path.join(d, name)
    with open(j("san.ext"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n")
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Zentril Test CA",
            "-keyout", j("ca.key"), "-out", j("ca.pem"))
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1",
            "-keyout", j("server.key"), "-out", j("server.csr"))
    openssl("x509", "-req", "-in", j("server.csr"), "-CA", j("ca.pem"), "-CAkey", j("ca.key"),
            "-CAcreateserial", "-days", "2", "-extfile", j("san.ext"), "-out", j("server.pem"))
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
            "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", j("self.key"), "-out", j("self.pem"))


class TlsServer(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, cert, key):
        super().__init__(("127.0.0.1", 0), Handler)
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(cert, key)

    def get_request(self):
        sock, addr = self.socket.accept()
        sock.settimeout(10)
        try:
            return self.context.wrap_socket(sock, server_side=True), addr
        except (ssl.SSLError, OSError):
            sock.close()
            raise


class PlainServer(ThreadingHTTPServer):
    daemon_threads = True


def main():
    d = sys.argv[1]
    make_certificates(d)
    servers = {
        "plain": PlainServer(("127.0.0.1", 0), Handler),
        "tls": TlsServer(os.path.join(d, "server.pem"), os.path.join(d, "server.key")),
        "untrusted": TlsServer(os.path.join(d, "self.pem"), os.path.join(d, "self.key")),
    }
    for name, s in servers.items():
        PORTS[name] = s.server_address[1]
        threading.Thread(target=s.serve_forever, daemon=True).start()
    print("PORTS %d %d %d" % (PORTS["plain"], PORTS["tls"], PORTS["untrusted"]), flush=True)
    sys.stdin.read()


if __name__ == "__main__":
    main()
