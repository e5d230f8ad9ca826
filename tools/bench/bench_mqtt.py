#!/usr/bin/env python3
"""MQTT bridge benchmark on 127.0.0.1: a mosquitto broker of its own, `matrixctl simulate` with a
big switcher on a pseudo-terminal, `matrixctl serve --mqtt` on it, one commanding client and N
subscribers (a small MQTT 3.1.1 client of this script, so every receipt is timed in one process).

The commander sends CHANGES_PER_SECOND commands a second for SECONDS seconds to
vududoro/bench/output/O/set, each to an output in turn with an input other than its current one.
Each subscriber watches vududoro/bench/output/+; a change counts as published to a subscriber
when the state of output O with input I reaches it. Measured against these targets and printed
with PASS or FAIL:

  every change published   each change reached each subscriber
  command to publish (p99) <= 50 ms  from just before the command is written to its socket to
                                     the state's arrival, over every change and subscriber
  memory flat              serve's resident memory (VmRSS) at the end at most 2 MiB or 5 %
                           above its level after the first 10 s

Usage: tools/bench/bench_mqtt.py BUILD_DIR [--model TEXT] [--seconds N] [--rate N]
                                 [--subscribers N]

Command line:
  tools/bench/bench_mqtt.py build       # AV-128x128, 10 changes/s, 60 s, 50 subscribers
"""
import argparse
import json
import os
import re
import selectors
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time

LATENCY_TARGET_MS = 50.0
ID = "bench"


def encode_length(n):
    out = bytearray()
    while True:
        byte = n % 128
        n //= 128
        out.append(byte | (0x80 if n else 0))
        if not n:
            return bytes(out)


def utf8(text):
    data = text.encode()
    return struct.pack("!H", len(data)) + data


def packet(kind, body):
    return bytes([kind]) + encode_length(len(body)) + body


class Client:
    """Just enough MQTT 3.1.1: connect, subscribe at QoS 0, publish at QoS 0, read PUBLISH."""

    def __init__(self, port, client_id):
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.buf = b""
        body = utf8("MQTT") + bytes([4, 0x02]) + struct.pack("!H", 60) + utf8(client_id)
        self.sock.sendall(packet(0x10, body))
        self.sock.settimeout(10)
        while len(self.buf) < 4:
            self.buf += self.sock.recv(4096)
        if self.buf[0] != 0x20 or self.buf[3] != 0:
            raise SystemExit("the broker refused the connection")
        self.buf = self.buf[4:]
        self.sock.setblocking(False)
        self.next_id = 1

    def subscribe(self, topic):
        body = struct.pack("!H", self.next_id) + utf8(topic) + b"\x00"
        self.next_id += 1
        self.sock.setblocking(True)
        self.sock.sendall(packet(0x82, body))
        self.sock.setblocking(False)

    def publish(self, topic, payload):
        self.sock.setblocking(True)
        self.sock.sendall(packet(0x30, utf8(topic) + payload))
        self.sock.setblocking(False)

    def read(self):
        """The PUBLISH messages that have arrived: (topic, payload) pairs."""
        try:
            data = self.sock.recv(1 << 16)
        except BlockingIOError:
            return []
        if not data:
            raise SystemExit("the broker closed a connection")
        self.buf += data
        messages = []
        while True:
            if len(self.buf) < 2:
                break
            length, shift, i = 0, 0, 1
            while True:
                if i >= len(self.buf):
                    return messages
                byte = self.buf[i]
                length |= (byte & 0x7F) << shift
                shift += 7
                i += 1
                if not byte & 0x80:
                    break
            if len(self.buf) < i + length:
                break
            kind, body = self.buf[0], self.buf[i:i + length]
            self.buf = self.buf[i + length:]
            if kind >> 4 == 3:
                qos = (kind >> 1) & 3
                tlen = struct.unpack("!H", body[:2])[0]
                topic = body[2:2 + tlen].decode()
                rest = body[2 + tlen + (2 if qos else 0):]
                messages.append((topic, rest))
        return messages


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def pct(values, p):
    s = sorted(values)
    return s[min(len(s) - 1, int(round(p / 100.0 * (len(s) - 1))))]


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def wait_until(check, seconds, what):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if check():
            return
        time.sleep(0.05)
    raise SystemExit("timed out waiting for " + what)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--model", default="AV-128x128")
    ap.add_argument("--seconds", type=int, default=60)
    ap.add_argument("--rate", type=int, default=10, help="changes per second")
    ap.add_argument("--subscribers", type=int, default=50)
    opt = ap.parse_args()
    matrixctl = os.path.join(os.path.abspath(opt.build), "bin", "matrixctl")
    mosquitto = shutil.which("mosquitto", path="/usr/sbin:/usr/bin:" + os.environ["PATH"])
    if not mosquitto:
        raise SystemExit("mosquitto is not installed (Debian package mosquitto)")
    outputs = int(re.findall(r"\d+", opt.model)[-1])
    inputs = int(re.findall(r"\d+", opt.model)[-2])

    load_before = open("/proc/loadavg").read().strip()
    work = tempfile.mkdtemp(prefix="bench-mqtt-")
    procs = []
    try:
        port = free_port()
        conf = os.path.join(work, "mosquitto.conf")
        with open(conf, "w") as f:
            f.write("listener %d 127.0.0.1\nallow_anonymous true\npersistence false\n"
                    "max_queued_messages 100000\nset_tcp_nodelay true\n" % port)
        broker = subprocess.Popen([mosquitto, "-c", conf], stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        procs.append(broker)
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"))
        link = os.path.join(work, "pty")
        sim = subprocess.Popen([matrixctl, "simulate", "--model", opt.model, "--id", "A",
                                "--link", link], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, env=env)
        procs.append(sim)
        wait_until(lambda: os.path.exists(link), 10, "the simulator")
        wait_until(lambda: socket.socket().connect_ex(("127.0.0.1", port)) == 0, 10,
                   "the broker")
        log = open(os.path.join(work, "serve.log"), "w")
        serve = subprocess.Popen([matrixctl, "serve", "--serial", link, "--listen", "127.0.0.1",
                                  "--port", "0", "--model", opt.model, "--id", "A", "--mqtt",
                                  "mqtt://127.0.0.1:%d" % port, "--mqtt-id", ID],
                                 stdout=log, stderr=subprocess.STDOUT, env=env, cwd=work)
        procs.append(serve)

        sel = selectors.DefaultSelector()
        subs = []
        for n in range(opt.subscribers):
            c = Client(port, "bench-sub-%d" % n)
            c.subscribe("vududoro/%s/output/+" % ID)
            c.subscribe("vududoro/%s/link" % ID)
            sel.register(c.sock, selectors.EVENT_READ, n)
            subs.append(c)
        commander = Client(port, "bench-commander")
        state = [dict() for _ in subs]  # per subscriber: topic -> payload

        def pump(timeout):
            arrivals = []
            for key, _ in sel.select(timeout):
                n = key.data
                now = time.monotonic()
                for topic, payload in subs[n].read():
                    state[n][topic] = payload
                    arrivals.append((n, topic, payload, now))
            return arrivals

        online = "vududoro/%s/link" % ID
        end = time.monotonic() + 20
        while time.monotonic() < end and not all(
                s.get(online) == b"online" and
                len([t for t in s if "/output/" in t]) == outputs for s in state):
            pump(0.1)
        if not all(s.get(online) == b"online" for s in state):
            log.flush()
            raise SystemExit("serve did not come online: " + open(log.name).read())

        current = {o: json.loads(state[0]["vududoro/%s/output/%d" % (ID, o)])["input"]
                   for o in range(1, outputs + 1)}
        pending = {}  # (output, input) -> (sent time, set of subscribers still waiting)
        latencies = []
        rss = []
        changes = 0
        interval = 1.0 / opt.rate
        start = time.monotonic()
        next_send = start
        next_rss = start
        stop = start + opt.seconds
        o = 0
        while time.monotonic() < stop:
            now = time.monotonic()
            if now >= next_rss:
                rss.append((now - start, rss_kib(serve.pid)))
                next_rss += 1.0
            if now >= next_send:
                o = o % outputs + 1
                i = (current[o] + 1 + changes % (inputs - 1)) % (inputs + 1)
                if i == current[o]:
                    i = (i + 1) % (inputs + 1)
                current[o] = i
                topic = "vududoro/%s/output/%d/set" % (ID, o)
                t0 = time.monotonic()
                commander.publish(topic, str(i).encode())
                pending[(o, i)] = (t0, set(range(len(subs))))
                changes += 1
                next_send += interval
            for n, topic, payload, t in pump(max(0.0, min(next_send, next_rss) - time.monotonic())):
                if "/output/" not in topic:
                    continue
                out = int(topic.rsplit("/", 1)[1])
                key = (out, json.loads(payload)["input"])
                if key in pending and n in pending[key][1]:
                    pending[key][1].discard(n)
                    latencies.append((t - pending[key][0]) * 1000.0)
                    if not pending[key][1]:
                        del pending[key]
        # The last ones still on their way.
        end = time.monotonic() + 2
        while pending and time.monotonic() < end:
            for n, topic, payload, t in pump(0.1):
                if "/output/" not in topic:
                    continue
                key = (int(topic.rsplit("/", 1)[1]), json.loads(payload)["input"])
                if key in pending and n in pending[key][1]:
                    pending[key][1].discard(n)
                    latencies.append((t - pending[key][0]) * 1000.0)
                    if not pending[key][1]:
                        del pending[key]
        rss.append((time.monotonic() - start, rss_kib(serve.pid)))
        missing = sum(len(w) for _, w in pending.values())

        expected = changes * len(subs)
        print("model %s, %d changes in %d s (%d/s), %d subscribers" %
              (opt.model, changes, opt.seconds, opt.rate, len(subs)))
        print("load average before: %s; after: %s" %
              (load_before, open("/proc/loadavg").read().strip()))
        print("publishes received: %d of %d (%d missing)" % (len(latencies), expected, missing))
        if latencies:
            print("command to publish: median %.1f ms, p90 %.1f ms, p99 %.1f ms, max %.1f ms" %
                  (pct(latencies, 50), pct(latencies, 90), pct(latencies, 99), max(latencies)))
        warm = [k for t, k in rss if t >= 10] or [rss[-1][1]]
        base, last = warm[0], rss[-1][1]
        print("serve RSS: %d KiB at 10 s, %d KiB at the end, peak %d KiB" %
              (base, last, max(k for _, k in rss)))
        results = [
            ("every change published", missing == 0 and len(latencies) == expected),
            ("command to publish p99 <= %.0f ms" % LATENCY_TARGET_MS,
             bool(latencies) and pct(latencies, 99) <= LATENCY_TARGET_MS),
            ("memory flat", last <= max(base + 2048, base * 1.05)),
        ]
        for name, ok in results:
            print("%s: %s" % (name, "PASS" if ok else "FAIL"))
        return 0 if all(ok for _, ok in results) else 1
    finally:
        for p in reversed(procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
