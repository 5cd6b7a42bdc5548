#!/usr/bin/env python3
"""Peak resident memory of orvanel-mcp under two unauthenticated loads:
ten concurrent 2 MB registration bodies over HTTP, and one 10 MB stdio line.

usage: peak_memory.py <path to orvanel-mcp>
Prints the maximum resident set size (KiB) of each run, from /usr/bin/time -v.
"""
import os, re, signal, socket, subprocess, sys, tempfile, threading, time

def peak_kib(stderr_text):
    m = re.search(r"Maximum resident set size \(kbytes\): (\d+)", stderr_text)
    return int(m.group(1)) if m else None

def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port

def post(port, path, body, results, i):
    try:
        s = socket.create_connection(("127.0.0.1", port), timeout=60)
        head = (f"POST {path} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                f"Content-Type: application/json\r\nContent-Length: {len(body)}\r\n"
                "Connection: close\r\n\r\n").encode()
        s.sendall(head + body)
        data = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
        results[i] = data.split(b"\r\n", 1)[0].decode(errors="replace")
    except Exception as e:  # the figure is what matters; report the failure
        results[i] = f"error: {e}"

def registration_run(binary):
    data = tempfile.mkdtemp()
    port = free_port()
    proc = subprocess.Popen(
        ["/usr/bin/time", "-v", binary, "--data-dir", data, "--http", f"127.0.0.1:{port}",
         "--public-url", "https://mcp.example.com", "--access-code", "correct-horse-42"],
        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    for _ in range(100):
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            break
        except OSError:
            time.sleep(0.05)
    body = b"[" + b"0," * (1024 * 1024 - 2) + b"0]"  # just under 2 MB of [0,0,...]
    results = [None] * 10
    threads = [threading.Thread(target=post, args=(port, "/oauth/register", body, results, i))
               for i in range(10)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    # Signal the program itself (the child of time), then read time's report.
    kids = subprocess.run(["pgrep", "-P", str(proc.pid)], capture_output=True, text=True).stdout.split()
    for k in kids:
        os.kill(int(k), signal.SIGTERM)
    _, err = proc.communicate(timeout=30)
    return peak_kib(err), sorted(set(results))

def stdio_run(binary):
    data = tempfile.mkdtemp()
    line = b"[" + b"0," * (5 * 1024 * 1024 - 1) + b"0]\n"  # 10 MB
    proc = subprocess.run(["/usr/bin/time", "-v", binary, "--data-dir", data], input=line,
                          capture_output=True)
    answer = proc.stdout.decode(errors="replace")[:120]
    return peak_kib(proc.stderr.decode()), answer

if __name__ == "__main__":
    binary = sys.argv[1]
    kib, statuses = registration_run(binary)
    print(f"ten concurrent 2 MB registration bodies: peak {kib / 1024:.1f} MiB; answers {statuses}")
    kib, answer = stdio_run(binary)
    print(f"one 10 MB stdio line of zeros: peak {kib / 1024:.1f} MiB; answer {answer}")
