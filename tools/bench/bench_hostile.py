#!/usr/bin/env python3
"""A hostile neighbour against `matrixctl serve` with the relay, the router server and the web remote.

Starts a simulated switcher and `matrixctl serve` on 127.0.0.1 (private settings, an access code
stored, the descriptor limit of the shipped unit unless told otherwise), then runs three phases:

  before   the relay and router round trips alone;
  during   the same while the web port is flooded from 250 addresses of 127.0.1.0/24: idle,
           half-header and slow-body connections up to the descriptor limit, a WebSocket flood, and
           8 connections from 127.0.0.1 guessing the access code;
  after    the attack ends; the same round trips, and how long until both answer again.

Relay round trip: connect, send a switch command, read until the server closes. Router round
trip: one client sends a route change and waits for the routing block that tells it back. The
figures are milliseconds (p50, p99, max) and the count of round trips that failed (no answer
within 2 s). Resident memory of the server is sampled every half second. Not a test: it prints
what it measured and exits 0 unless the set-up fails.

    tools/bench/bench_hostile.py build [--seconds 30] [--nofile 1024] [--attack 1200]
"""

import argparse
import os
import random
import resource
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

CODE = "4711-lectern-bench"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def rss_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def open_fds(pid):
    try:
        return len(os.listdir(f"/proc/{pid}/fd"))
    except OSError:
        return 0


class Figures:
    def __init__(self):
        self.lock = threading.Lock()
        self.samples = {}
        self.failures = {}

    def add(self, key, ms):
        with self.lock:
            if ms is None:
                self.failures[key] = self.failures.get(key, 0) + 1
            else:
                self.samples.setdefault(key, []).append(ms)

    def line(self, key):
        s = sorted(self.samples.get(key, []))
        failed = self.failures.get(key, 0)
        if not s:
            return f"{key:18} no answer at all ({failed} failed)"
        p99 = s[min(len(s) - 1, int(len(s) * 0.99))]
        return (f"{key:18} n={len(s):5}  p50 {statistics.median(s):8.2f}  p99 {p99:8.2f}  "
                f"max {s[-1]:8.2f} ms  failed {failed}")


def relay_round_trip(port, output):
    t = time.perf_counter()
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=2) as s:
            s.settimeout(2)
            s.sendall(b"A%02d<%02d!" % (output, random.randint(1, 16)))
            s.shutdown(socket.SHUT_WR)
            while s.recv(4096):
                pass
        return (time.perf_counter() - t) * 1000
    except OSError:
        return None


class RouterClient:
    def __init__(self, port):
        self.port = port
        self.sock = None
        self.buffer = b""

    def connect(self):
        self.sock = socket.create_connection(("127.0.0.1", self.port), timeout=2)
        self.sock.settimeout(2)
        self.read_until(b"END PRELUDE:\n\n")

    def read_until(self, marker):
        while marker not in self.buffer:
            data = self.sock.recv(65536)
            if not data:
                raise OSError("closed")
            self.buffer += data
        at = self.buffer.index(marker) + len(marker)
        self.buffer = self.buffer[at:]

    def round_trip(self, output, input_):
        t = time.perf_counter()
        try:
            if self.sock is None:
                self.connect()
            self.sock.sendall(b"VIDEO OUTPUT ROUTING:\n%d %d\n\n" % (output, input_))
            self.read_until(b"VIDEO OUTPUT ROUTING:\n%d %d\n" % (output, input_))
            return (time.perf_counter() - t) * 1000
        except OSError:
            if self.sock:
                self.sock.close()
            self.sock = None
            return None


def measure(phase, figures, ports, stop, first_ok=None):
    router = RouterClient(ports["router"])
    k = 0
    while not stop.is_set():
        k += 1
        r = relay_round_trip(ports["relay"], 1 + k % 16)
        figures.add(f"{phase} relay", r)
        v = router.round_trip(k % 16, k % 16)
        figures.add(f"{phase} router", v)
        if first_ok is not None and r is not None and v is not None and "t" not in first_ok:
            first_ok["t"] = time.perf_counter()
        time.sleep(0.05)
    if router.sock:
        router.sock.close()


def attack(ports, count, stop, held, stats):
    web = ports["web"]
    kinds = [b"", b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ",
             b"POST /api/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
             b"Content-Length: 1000000\r\n\r\n{\"code\":\"",
             b"GET /ws HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
             b"Origin: http://127.0.0.1:%d\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
             b"Sec-WebSocket-Version: 13\r\n\r\n" % (web, web)]
    serial = [0]

    def open_one():
        i = serial[0]
        serial[0] += 1
        try:
            # Many neighbours: each connection from one of 250 addresses of 127.0.1.0/24.
            s = socket.socket()
            s.settimeout(2)
            s.bind((f"127.0.1.{1 + i % 250}", 0))
            s.connect(("127.0.0.1", web))
            s.setblocking(False)
            first = kinds[i % len(kinds)]
            if first:
                s.send(first)
            held.append(s)
            stats["opened"] += 1
        except OSError:
            stats["refused"] += 1
            s.close()

    # Up to `count` at once, the whole time: what the server closes is opened again.
    while not stop.is_set():
        while len(held) < count and not stop.is_set():
            open_one()
        for s in list(held):
            try:
                s.send(b"a")
                if s.recv(4096) == b"":
                    raise OSError("closed")
            except BlockingIOError:
                pass
            except OSError:
                held.remove(s)
                s.close()
                stats["closed by server"] += 1
        time.sleep(0.5)


def guess(ports, stop, stats):
    body = b'{"code":"%s"}'
    while not stop.is_set():
        code = b"%06d" % random.randint(0, 999999)
        payload = body % code
        request = (b"POST /api/login HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nOrigin: http://127.0.0.1:%d\r\n"
                   b"Content-Type: application/json\r\nContent-Length: %d\r\nConnection: close\r\n\r\n"
                   % (ports["web"], ports["web"], len(payload))) + payload
        try:
            with socket.create_connection(("127.0.0.1", ports["web"]), timeout=5) as s:
                s.settimeout(5)
                s.sendall(request)
                answer = s.recv(64)
            status = answer.split(b" ")[1].decode() if answer.startswith(b"HTTP/") else "none"
        except (OSError, IndexError):
            status = "failed"
        with stats["lock"]:
            stats["guesses"][status] = stats["guesses"].get(status, 0) + 1
        if status == "429":
            time.sleep(0.2)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("build")
    p.add_argument("--seconds", type=int, default=30, help="length of the attack")
    p.add_argument("--nofile", type=int, default=1024, help="the server's descriptor limit")
    p.add_argument("--attack", type=int, default=1200, help="attack connections to open")
    a = p.parse_args()
    matrixctl = os.path.abspath(os.path.join(a.build, "bin", "matrixctl"))
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))

    home = tempfile.mkdtemp(prefix="bench-hostile-")
    env = dict(os.environ, XDG_CONFIG_HOME=home, XDG_DATA_HOME=home)
    subprocess.run([matrixctl, "web-code"], input=(CODE + "\n").encode(), env=env, check=True,
                   stdout=subprocess.DEVNULL)
    link = os.path.join(home, "switcher")
    sim = subprocess.Popen([matrixctl, "simulate", "--model", "AV-16x16", "--id", "A", "--link",
                            link], env=env, stdout=subprocess.PIPE)
    sim.stdout.readline()
    ports = {"relay": free_port(), "router": free_port(), "web": free_port()}

    def limit():
        resource.setrlimit(resource.RLIMIT_NOFILE, (a.nofile, a.nofile))

    serve = subprocess.Popen([matrixctl, "serve", "--serial", link, "--listen", "127.0.0.1",
                              "--port", str(ports["relay"]), "--router-port", str(ports["router"]),
                              "--web-port", str(ports["web"]), "--model", "AV-16x16", "--id", "A"],
                             env=env, cwd=home, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, preexec_fn=limit)
    try:
        deadline = time.time() + 20
        while relay_round_trip(ports["relay"], 1) is None:
            if time.time() > deadline or serve.poll() is not None:
                sys.exit("bench_hostile: the server did not start")
            time.sleep(0.2)
        figures = Figures()
        rss = {"before": [], "during": [], "after": []}
        fds = {"before": [], "during": [], "after": []}
        phase = {"name": "before"}
        done = threading.Event()

        def sample():
            while not done.is_set():
                rss[phase["name"]].append(rss_kib(serve.pid))
                fds[phase["name"]].append(open_fds(serve.pid))
                time.sleep(0.5)

        threading.Thread(target=sample, daemon=True).start()

        stop = threading.Event()
        t = threading.Thread(target=measure, args=("before", figures, ports, stop))
        t.start()
        print("before ...", file=sys.stderr, flush=True)
        time.sleep(5)
        stop.set()
        t.join()

        phase["name"] = "during"
        held = []
        stats = {"opened": 0, "refused": 0, "closed by server": 0, "guesses": {},
                 "lock": threading.Lock()}
        attack_stop = threading.Event()
        attackers = [threading.Thread(target=attack, args=(ports, a.attack, attack_stop, held,
                                                           stats), daemon=True)]
        attackers += [threading.Thread(target=guess, args=(ports, attack_stop, stats), daemon=True)
                      for _ in range(8)]
        for th in attackers:
            th.start()
        print("during ...", file=sys.stderr, flush=True)
        stop = threading.Event()
        t = threading.Thread(target=measure, args=("during", figures, ports, stop))
        t.start()
        time.sleep(a.seconds)
        stop.set()
        t.join()
        attack_stop.set()
        for s in held:
            s.close()
        ended = time.perf_counter()

        print("after ...", file=sys.stderr, flush=True)
        phase["name"] = "after"
        first_ok = {}
        stop = threading.Event()
        t = threading.Thread(target=measure, args=("after", figures, ports, stop, first_ok))
        t.start()
        time.sleep(5)
        stop.set()
        t.join()
        done.set()

        print(f"bench_hostile: serve with descriptor limit {a.nofile}, attack {a.seconds} s, "
              f"load {os.getloadavg()[0]:.2f}")
        for ph in ("before", "during", "after"):
            print(figures.line(f"{ph} relay"))
            print(figures.line(f"{ph} router"))
            r = rss[ph]
            if r:
                print(f"{ph + ' RSS':18} max {max(r) / 1024:.1f} MiB, descriptors max "
                      f"{max(fds[ph])}")
        print(f"attack connections: opened {stats['opened']}, refused {stats['refused']}, "
              f"closed by the server {stats['closed by server']}")
        print(f"code guesses by answer: {dict(sorted(stats['guesses'].items()))}")
        if "t" in first_ok:
            print(f"relay and router answer again {(first_ok['t'] - ended) * 1000:.0f} ms after "
                  f"the attack ended")
        else:
            print("relay and router did not answer again within 5 s after the attack")
    finally:
        serve.terminate()
        sim.terminate()
        serve.wait(10)
        sim.wait(10)


if __name__ == "__main__":
    main()
