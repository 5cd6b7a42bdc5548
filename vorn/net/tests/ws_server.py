"""A loopback WebSocket server for the socket tests. Prints its port, then
answers by path (the query may name a protocol to select: ?select=NAME):
/echo      echoes every message; answers a close with the same code
/close     sends close 4001 "bye" at once
/drop      ends the connection without a close frame
/big       ?n=N: sends one binary message of N bytes
/ping      sends a ping, then echoes
/silent    reads and never answers a message (a close is answered)
/status    ?code=N: refuses the upgrade with that HTTP status
"""
import base64
import hashlib
import socket
import struct
import sys
import threading
import urllib.parse

GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"


def recv_exact(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            raise ConnectionError
        data += chunk
    return data


def read_frame(conn):
    b0, b1 = recv_exact(conn, 2)
    n = b1 & 0x7F
    if n == 126:
        n = struct.unpack(">H", recv_exact(conn, 2))[0]
    elif n == 127:
        n = struct.unpack(">Q", recv_exact(conn, 8))[0]
    mask = recv_exact(conn, 4) if b1 & 0x80 else b"\0\0\0\0"
    payload = bytearray(recv_exact(conn, n))
    for i in range(n):
        payload[i] ^= mask[i % 4]
    return b0 & 0x0F, bytes(payload)


def frame(opcode, payload):
    n = len(payload)
    if n < 126:
        head = struct.pack(">BB", 0x80 | opcode, n)
    elif n < 65536:
        head = struct.pack(">BBH", 0x80 | opcode, 126, n)
    else:
        head = struct.pack(">BBQ", 0x80 | opcode, 127, n)
    return head + payload


def serve(conn):
    try:
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = conn.recv(4096)
            if not chunk:
                return
            head += chunk
        lines = head.decode("latin-1").split("\r\n")
        target = lines[0].split(" ")[1]
        url = urllib.parse.urlparse(target)
        q = dict(urllib.parse.parse_qsl(url.query))
        headers = {}
        for line in lines[1:]:
            if ": " in line:
                k, v = line.split(": ", 1)
                headers[k.lower()] = v
        if url.path == "/status":
            conn.sendall(("HTTP/1.1 %s Nope\r\nContent-Length: 0\r\n\r\n" % q["code"]).encode())
            return
        accept = base64.b64encode(hashlib.sha1((headers["sec-websocket-key"] + GUID).encode()).digest()).decode()
        answer = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        answer += "Sec-WebSocket-Accept: %s\r\n" % accept
        if "select" in q:
            answer += "Sec-WebSocket-Protocol: %s\r\n" % q["select"]
        conn.sendall((answer + "\r\n").encode())
        if url.path == "/close":
            conn.sendall(frame(8, struct.pack(">H", 4001) + b"bye"))
            read_frame(conn)
            return
        if url.path == "/drop":
            return
        if url.path == "/big":
            conn.sendall(frame(2, b"b" * int(q["n"])))
        if url.path == "/ping":
            conn.sendall(frame(9, b"hello"))
        while True:
            opcode, payload = read_frame(conn)
            if opcode == 8:
                conn.sendall(frame(8, payload[:2]))
                return
            if url.path == "/silent":
                continue
            if opcode in (1, 2):
                conn.sendall(frame(opcode, payload))
            if opcode == 10 and url.path == "/ping":
                conn.sendall(frame(1, b"pong:" + payload))
    except (ConnectionError, OSError):
        pass
    finally:
        conn.close()


def main():
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(16)
    print(server.getsockname()[1], flush=True)
    while True:
        conn, _ = server.accept()
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    sys.exit(main())
