#!/usr/bin/env python3
"""The servers of `matrixctl serve` found through a real Avahi daemon.

Runs as root inside network and mount namespaces of its own: only the loopback interface (so no
multicast leaves the machine), a private D-Bus system bus on a socket in a temporary folder and
avahi-daemon on that bus, publishing on lo. Checks that avahi-browse finds the router control
server (_blackmagic._tcp, class=Videohub), the web remote (_http._tcp, path=/) and the matrix
control server (_vududoro._tcp) with their ports and TXT, the colliding name renamed, the records
gone after SIGTERM, the records following a daemon that starts late, and one line on stderr when
there is no bus at all. Fails (never skips) when the namespace, the bus or the daemon cannot be
had.
"""
import argparse
import os
import re
import select
import signal
import socket
import subprocess
import sys
import tempfile
import time

INNER = "VUDUDORO_AVAHI_TEST_INNER"
DEADLINE = 30.0  # seconds for anything awaited


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def read_line(proc, stream, pattern, what):
    """The first line of `stream` matching `pattern` (regex), within DEADLINE."""
    end = time.monotonic() + DEADLINE
    seen = []
    buffer = b""
    fd = stream.fileno()
    while time.monotonic() < end:
        ready, _, _ = select.select([fd], [], [], end - time.monotonic())
        if not ready:
            break
        chunk = os.read(fd, 4096)
        if not chunk:
            break
        buffer += chunk
        while b"\n" in buffer:
            line, buffer = buffer.split(b"\n", 1)
            text = line.decode("utf-8", "replace")
            seen.append(text)
            m = re.search(pattern, text)
            if m:
                return m
    raise Failure("%s: no line matching %r; got: %s (exit %s)"
                  % (what, pattern, seen[-10:], proc.poll()))


def unescape(label):
    return re.sub(r"\\(\d{3})", lambda m: chr(int(m.group(1))), label)


def browse(env, types):
    """Resolved services of `types` as {(type, name): (port, set of TXT strings)} (IPv4, lo)."""
    found = {}
    for service_type in types:
        out = subprocess.run(["avahi-browse", "-rptk", service_type], capture_output=True,
                             text=True, timeout=DEADLINE, env=env).stdout
        for line in out.splitlines():
            fields = line.split(";")
            if len(fields) < 10 or fields[0] != "=" or fields[2] != "IPv4":
                continue
            txt = set(re.findall(r'"((?:[^"\\]|\\.)*)"', ";".join(fields[9:])))
            found[(fields[4], unescape(fields[3]))] = (int(fields[8]), txt)
    return found


def await_browse(env, types, condition, what):
    end = time.monotonic() + DEADLINE
    found = {}
    while time.monotonic() < end:
        found = browse(env, types)
        if condition(found):
            return found
    raise Failure("%s; avahi-browse found %s" % (what, found))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def stop(proc):
    if proc and proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


class Rig:
    def __init__(self, matrixctl, tmp):
        self.matrixctl = matrixctl
        self.tmp = tmp
        self.procs = []
        self.bus = os.path.join(tmp, "system_bus_socket")
        self.env = dict(os.environ)
        self.env["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=" + self.bus
        self.env["XDG_CONFIG_HOME"] = os.path.join(tmp, "config")
        self.env["XDG_DATA_HOME"] = os.path.join(tmp, "data")
        self.env["HOME"] = tmp
        self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.avahi = None

    def spawn(self, args, **kwargs):
        proc = subprocess.Popen(args, env=self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, **kwargs)
        self.procs.append(proc)
        return proc

    def start_bus(self):
        conf = os.path.join(self.tmp, "bus.conf")
        with open(conf, "w") as f:
            f.write("""<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=%s</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_type="method_return"/>
    <allow send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="signal"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
  </policy>
</busconfig>
""" % self.bus)
        bus = self.spawn(["dbus-daemon", "--config-file=" + conf, "--nofork", "--print-address"])
        read_line(bus, bus.stdout, r"^unix:", "dbus-daemon")

    def start_avahi(self):
        conf = os.path.join(self.tmp, "avahi-daemon.conf")
        with open(conf, "w") as f:
            f.write("[server]\nhost-name=vududoro-test\nuse-ipv4=yes\nuse-ipv6=no\n"
                    "allow-interfaces=lo\nenable-dbus=yes\nratelimit-burst=1000\n"
                    "[wide-area]\nenable-wide-area=no\n"
                    "[publish]\npublish-hinfo=no\npublish-workstation=no\n")
        self.avahi = self.spawn(["avahi-daemon", "--no-drop-root", "--no-chroot", "--no-rlimits",
                                 "--no-proc-title", "-f", conf])
        read_line(self.avahi, self.avahi.stderr, r"Server startup complete", "avahi-daemon")

    def stop_avahi(self):
        stop(self.avahi)
        self.avahi = None

    def matrixctl_run(self, *args, stdin=None):
        return subprocess.run([self.matrixctl, *args], env=self.env, input=stdin,
                              capture_output=True, text=True, timeout=DEADLINE)

    def serve(self, device, relay, router, web, env=None):
        proc = subprocess.Popen(
            [self.matrixctl, "serve", "--serial", device, "--listen", "127.0.0.1", "--port",
             str(relay), "--router-port", str(router), "--web-port", str(web), "--model",
             "VGA-8x4", "--id", "A"],
            env=env or self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.procs.append(proc)
        read_line(proc, proc.stdout, r"^router panels on", "matrixctl serve")
        return proc

    def close(self):
        for proc in reversed(self.procs):
            stop(proc)


def run(matrixctl):
    check(os.geteuid() == 0, "the test needs root (network namespace, avahi-daemon)")
    subprocess.run(["ip", "link", "set", "lo", "up", "multicast", "on"], check=True)
    # avahi-daemon keeps its PID file and socket in /run/avahi-daemon: a private /run.
    subprocess.run(["mount", "-t", "tmpfs", "tmpfs", "/run"], check=True)
    os.makedirs("/run/avahi-daemon")
    with tempfile.TemporaryDirectory(prefix="vududoro-avahi-") as tmp:
        rig = Rig(matrixctl, tmp)
        try:
            scenario(rig)
        finally:
            rig.close()


def scenario(rig):
    rig.start_bus()
    rig.start_avahi()
    sim = rig.spawn([rig.matrixctl, "simulate", "--model", "VGA-8x4", "--id", "A"])
    device = read_line(sim, sim.stdout, r"^(/\S+)", "matrixctl simulate").group(1)
    stored = rig.matrixctl_run("web-code", stdin="4711-lectern\n")
    check(stored.returncode == 0, "web-code: " + stored.stderr)

    name = "VuduDoro VGA-8x4 on " + socket.gethostname()
    types = ["_blackmagic._tcp", "_http._tcp", "_vududoro._tcp"]
    # Another instance already holds the name of the matrix control server's type.
    holder = rig.spawn(["avahi-publish", "-s", name, "_vududoro._tcp", "1", "other=1"])
    await_browse(rig.env, ["_vududoro._tcp"], lambda f: ("_vududoro._tcp", name) in f,
                 "the colliding instance is not published")

    relay, router, web = free_port(), free_port(), free_port()
    serve = rig.serve(device, relay, router, web)
    ours = [("_blackmagic._tcp", name), ("_http._tcp", name), ("_vududoro._tcp", name + " #2")]
    try:
        found = await_browse(rig.env, types, lambda f: all(k in f for k in ours),
                             "the servers are not all advertised")
    except Failure as e:
        stop(serve)
        raise Failure("%s; matrixctl said: %s" % (e, serve.stderr.read().decode()))
    port, txt = found[("_blackmagic._tcp", name)]
    check(port == router, "router port %d, expected %d" % (port, router))
    for entry in ["txtvers=1", "name=VuduDoro VGA-8x4", "class=Videohub", "protocol version=2.8"]:
        check(entry in txt, "router TXT lacks %r: %s" % (entry, txt))
    ids = [t for t in txt if t.startswith("unique id=")]
    check(len(ids) == 1 and re.fullmatch(r"unique id=[0-9A-F]{12}", ids[0]),
          "router TXT unique id: %s" % txt)
    unique = ids[0].split("=", 1)[1]
    port, txt = found[("_http._tcp", name)]
    check(port == web and txt == {"path=/"}, "web: port %d TXT %s" % (port, txt))
    port, txt = found[("_vududoro._tcp", name + " #2")]
    check(port == relay, "relay port %d, expected %d" % (port, relay))
    check({"model=VuduDoro VGA-8x4", "id=" + unique} <= txt, "relay TXT %s" % txt)

    # SIGTERM: the records go; the other program's stays.
    stop(serve)
    gone = await_browse(rig.env, types, lambda f: not any(k in f for k in ours),
                        "the records stay after matrixctl serve stopped")
    check(("_vududoro._tcp", name) in gone, "the other instance went too")
    stop(holder)

    # The daemon starts after the program: the records follow it.
    rig.stop_avahi()
    serve = rig.serve(device, relay, router, web)
    line = read_line(serve, serve.stderr, r"not advertised", "serve without avahi-daemon")
    check(line.string == "matrixctl: not advertised on the network: avahi-daemon is not "
          "running (org.freedesktop.Avahi has no owner on the system bus)", line.string)
    rig.start_avahi()
    await_browse(rig.env, types, lambda f: all((t, name) in f for t in types),
                 "the records do not follow avahi-daemon when it starts")
    stop(serve)

    # No bus at all: one line, and the servers serve.
    env = dict(rig.env)
    env["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=" + os.path.join(rig.tmp, "no-bus")
    serve = rig.serve(device, relay, router, web, env=env)
    with socket.create_connection(("127.0.0.1", router), timeout=DEADLINE) as s:
        s.settimeout(DEADLINE)
        check(s.recv(64).startswith(b"PROTOCOL PREAMBLE:"), "the router server does not answer")
    stop(serve)
    err = serve.stderr.read().decode("utf-8", "replace").splitlines()
    told = [l for l in err if "not advertised" in l]
    check(len(told) == 1 and told[0].startswith(
        "matrixctl: not advertised on the network: no system D-Bus"), "stderr: %s" % err)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--matrixctl", required=True)
    opt = parser.parse_args()
    if os.environ.get(INNER) != "1":
        # Only lo in the new network namespace: no multicast leaves the machine.
        env = dict(os.environ)
        env[INNER] = "1"
        return subprocess.run(["unshare", "--net", "--mount", "--propagation", "private",
                               sys.executable, os.path.abspath(__file__), *sys.argv[1:]],
                              env=env).returncode
    try:
        run(os.path.abspath(opt.matrixctl))
    except (Failure, OSError, subprocess.SubprocessError) as e:
        print("FAIL:", e, file=sys.stderr)
        return 1
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
