"""A loopback HTTP server for the fetch tests. Prints its port, then serves:
/echo            the method, the request headers and the body, one per line
/redirect        ?n=K&status=S&to=URL: K redirects with status S, then /echo
/to              ?status=S&location=L: one redirect to L
/bytes           ?n=N: N bytes with a Content-Length
/chunked         ?n=N: N bytes without one
/declared        ?n=N: declares N bytes and sends none
/slow            a head, then a body that never ends
/cookies         two Set-Cookie lines, the first with an Expires date
/digest          the body's length and SHA-256, as "N HEX"
/peer            the client's port: the connection the request came on
"""
import hashlib
import sys
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def body(self):
        n = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(n) if n else b""

    def send(self, status, payload, headers=()):
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        self.wfile.write(payload)

    def handle_any(self):
        url = urllib.parse.urlparse(self.path)
        q = dict(urllib.parse.parse_qsl(url.query))
        data = self.body()
        if url.path == "/echo":
            lines = [self.command, url.path + ("?" + url.query if url.query else "")]
            lines += ["%s: %s" % (k.lower(), v) for k, v in self.headers.items()]
            lines.append("body=" + data.decode("latin-1"))
            self.send(200, ("\n".join(lines)).encode("latin-1"))
        elif url.path == "/redirect":
            n = int(q.get("n", "1"))
            status = int(q.get("status", "302"))
            if n <= 0:
                return self.send(200, b"done")
            rest = dict(q, n=str(n - 1))
            self.send(status, b"", [("Location", "/redirect?" + urllib.parse.urlencode(rest))])
        elif url.path == "/to":
            self.send(int(q.get("status", "302")), b"moved", [("Location", q["location"])])
        elif url.path == "/peer":
            self.send(200, str(self.client_address[1]).encode())
        elif url.path == "/digest":
            self.send(200, b"%d %s" % (len(data), hashlib.sha256(data).hexdigest().encode()))
        elif url.path == "/bytes":
            self.send(200, b"x" * int(q["n"]))
        elif url.path == "/chunked":
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            n = int(q["n"])
            while n > 0:
                piece = min(n, 4096)
                self.wfile.write(b"%x\r\n%s\r\n" % (piece, b"y" * piece))
                n -= piece
            self.wfile.write(b"0\r\n\r\n")
        elif url.path == "/declared":
            self.send_response(200)
            self.send_header("Content-Length", q["n"])
            self.end_headers()
            self.wfile.flush()
            time.sleep(2)
        elif url.path == "/slow":
            self.send_response(200)
            self.send_header("Content-Length", "1000000")
            self.end_headers()
            try:
                for _ in range(200):
                    self.wfile.write(b"z" * 10)
                    self.wfile.flush()
                    time.sleep(0.05)
            except OSError:
                pass
        elif url.path == "/cookies":
            self.send_response(200)
            self.send_header("Set-Cookie", "a=1; Expires=Wed, 21 Oct 2015 07:28:00 GMT")
            self.send_header("Set-Cookie", "b=2")
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", "0")
            self.end_headers()
        else:
            self.send(404, b"no such path")

    do_GET = do_POST = do_PUT = do_HEAD = do_DELETE = do_PATCH = handle_any


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
