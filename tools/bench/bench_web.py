#!/usr/bin/env python3
"""Web remote benchmark on 127.0.0.1 with headless Chromium.

  page load: time from the start of navigation to the first view shown (the page's own
             performance.now() when the first state is drawn), over repeated loads of a signed-in
             page;
  updates:   time from sending a switch (HTTP POST, as the page sends it) to its message arriving
             in each of 20 open pages (tabs of one browser), over many switches.

With a model above 16 ports (the big-router run) it also measures against these targets and
prints PASS or FAIL for each:

  sign-in to view   <= 300 ms  a fresh sign-in on a phone (390x844, mobile) and on a tablet
                               (820x1180): the code typed, then in one script t0 =
                               performance.now() and a click on #login-go; the time is
                               window.vududoro.viewShownAt - t0 (the page sets it when its first
                               view with routing is drawn), over repeated sign-ins (each signed out
                               with POST /api/logout from the page, then reloaded);
  tap to lit (p99)  <= 100 ms  the switcher answering at once. Grid view on the tablet: a real
                               (WebDriver) click on the cell #grid [data-o=O][data-i=I], from a
                               capture-phase click listener until that cell (or the table cell
                               holding it) has the class "on". List view on the phone: a click on
                               the row #outlist [data-o=O] opens the inputs, then from the click
                               on #inlist [data-i=I] until the row's data-input is I;
  updates (p99)     <= 100 ms  the updates measurement above, at the same model.

The views are chosen with #views [data-view=grid] / [data-view=list]. A view the page does not
have is reported as missing and its target as not measured.

Usage: tools/bench/bench_web.py BUILD_DIR [--model TEXT] [--loads N] [--switches N] [--pages N]
                                [--signins N] [--taps N]

Command lines:
  tools/bench/bench_web.py build                        # VGA-8x4: page load and updates
  tools/bench/bench_web.py build --model AV-128x128     # 128x128: the same plus the targets
"""
import argparse
import json
import os
import queue
import random
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "web"))
from browser_test import CODE, Host  # noqa: E402
from webdriver import Driver, wait_for  # noqa: E402

SIGN_IN_TARGET_MS = 300.0
TAP_TARGET_MS = 100.0
UPDATE_TARGET_MS = 100.0
PHONE = (390, 844, True)
TABLET = (820, 1180, False)


class ModelHost(Host):
    """The test host with the model given as its 2nd argument."""

    def __init__(self, path, model):  # Host.__init__ would start it without the model
        # Its warnings (a signed-out page's WebSocket refused, ...) would bury the figures.
        self.log = tempfile.TemporaryFile("w+")
        self.proc = subprocess.Popen([path, CODE, model], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=self.log, text=True,
                                     bufsize=1)
        line = self.proc.stdout.readline()
        if not line:
            self.log.seek(0)
            raise SystemExit("the host did not start (model %s): %s" % (model, self.log.read()))
        self.ports = json.loads(line)
        self.lines = []
        self.queue = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()


def pct(values, p):
    s = sorted(values)
    return s[min(len(s) - 1, int(round(p / 100.0 * (len(s) - 1))))]


def summary(values):
    return "median %.1f ms, p95 %.1f ms, p99 %.1f ms, max %.1f ms" % (
        statistics.median(values), pct(values, 95), pct(values, 99), max(values))


verdicts = []


def verdict(name, value, target):
    ok = value is not None and value <= target
    if value is None:
        line = "%-34s not measured (target <= %.0f ms)  FAIL" % (name, target)
    else:
        line = "%-34s %7.1f ms (target <= %.0f ms)  %s" % (name, value, target,
                                                          "PASS" if ok else "FAIL")
    verdicts.append(line)


def login(port):
    req = urllib.request.Request("http://127.0.0.1:%d/api/login" % port,
                                 data=json.dumps({"code": CODE}).encode(), method="POST",
                                 headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(req) as r:
        return r.headers["Set-Cookie"].split(";")[0]


def switch(port, cookie, output, input_):
    req = urllib.request.Request("http://127.0.0.1:%d/api/switch" % port,
                                 data=json.dumps({"output": output, "input": input_,
                                                  "mode": 0}).encode(), method="POST",
                                 headers={"Content-Type": "application/json", "Cookie": cookie})
    with urllib.request.urlopen(req) as r:
        r.read()


def api_state(port, cookie):
    req = urllib.request.Request("http://127.0.0.1:%d/api/state" % port,
                                 headers={"Cookie": cookie})
    with urllib.request.urlopen(req) as r:
        return json.loads(r.read())


def shown(s):
    return s.js("return window.vududoro && (window.vududoro.viewShownAt ||"
                " window.vududoro.gridShownAt)")


def sign_in(s, url):
    s.get(url)
    s.type("#code", CODE)
    s.click("#login-go")
    wait_for(lambda: shown(s), 20, "the first view")


def logout(s):
    """Signs the page out as its own request would (POST /api/logout from the page)."""
    s.call("POST", "/execute/async",
           {"script": "const done = arguments[arguments.length - 1];"
                      "fetch('/api/logout', {method: 'POST', headers: {'Content-Type':"
                      " 'application/json'}, body: '{}'}).then(() => done(true),"
                      " () => done(false));", "args": []})


def code_check_times(port, count):
    """POST /api/login with the right code: the server's slow hash of the code and the answer."""
    times = []
    for _ in range(count):
        t0 = time.perf_counter()
        login(port)
        times.append((time.perf_counter() - t0) * 1000.0)
    return times


def sign_in_times(driver, url, size, count):
    """Sign-in to first view in one fresh browser of `size`, `count` times."""
    width, height, mobile = size
    s = driver.session(width, height, mobile=mobile)
    times = []
    try:
        s.get(url)
        for _ in range(count):
            wait_for(lambda: s.find("#code") and s.js(
                "return !document.getElementById('login').hidden"), 20, "the sign-in prompt")
            s.type("#code", CODE)
            s.js("window.__t0 = performance.now(); document.getElementById('login-go').click();")
            wait_for(lambda: s.js("return window.vududoro.viewShownAt > window.__t0"), 20,
                     "the first view after signing in")
            times.append(s.js("return window.vududoro.viewShownAt - window.__t0"))
            logout(s)
            s.get(url)
    finally:
        s.close()
    return times


# Records, for every real click on a target, when it came (capture phase, before the page's own
# handler) and when the page showed its result.
TAP_PROBE_JS = r"""
const kind = arguments[0];
window.__taps = [];
const lit = (t) => {
  if (kind === 'grid') {
    const el = document.querySelector(`#grid [data-o="${t.o}"][data-i="${t.i}"]`);
    return !!el && (el.classList.contains('on') ||
                    (el.parentElement && el.parentElement.tagName === 'TD' &&
                     el.parentElement.classList.contains('on')));
  }
  const row = document.querySelector(`#outlist [data-o="${t.o}"]`);
  return !!row && row.getAttribute('data-input') === String(t.i);
};
const check = () => {
  const now = performance.now();
  for (const t of window.__taps) if (!t.t1 && lit(t)) t.t1 = now;
};
new MutationObserver(check).observe(document.body,
    {subtree: true, childList: true, attributes: true, attributeFilter: ['class', 'data-input']});
document.addEventListener('click', (ev) => {
  const sel = kind === 'grid' ? '#grid [data-o][data-i]' : '#inlist [data-i]';
  const el = ev.target.closest && ev.target.closest(sel);
  if (!el) return;
  const o = kind === 'grid' ? el.getAttribute('data-o') : window.__row;
  window.__taps.push({o: Number(o), i: Number(el.getAttribute('data-i')), t0: performance.now(),
                      t1: 0});
}, true);
"""


# Scrolls the grid's scroll box to the fractions given (a grid may draw only the cells in view),
# waits two frames for it to draw, and answers [output, input] of every cell that a click at its
# middle would hit (nothing over it, not lit, not Off, which asks first).
GRID_CELLS_JS = r"""
const done = arguments[arguments.length - 1];
const [fy, fx] = arguments;
let box = document.getElementById('grid');
while (box && !(box.scrollHeight > box.clientHeight + 1 || box.scrollWidth > box.clientWidth + 1))
  box = box.parentElement;
if (box) {
  box.scrollTop = fy * (box.scrollHeight - box.clientHeight);
  box.scrollLeft = fx * (box.scrollWidth - box.clientWidth);
}
requestAnimationFrame(() => requestAnimationFrame(() => {
  const lit = (el) => el.classList.contains('on') ||
      (el.parentElement && el.parentElement.tagName === 'TD' &&
       el.parentElement.classList.contains('on'));
  const cells = [];
  for (const el of document.querySelectorAll('#grid [data-o][data-i]')) {
    if (el.getAttribute('data-i') === '0' || lit(el)) continue;
    const r = el.getBoundingClientRect();
    if (r.width < 4 || r.height < 4) continue;
    const hit = document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    if (hit && (hit === el || el.contains(hit)))
      cells.push([Number(el.getAttribute('data-o')), Number(el.getAttribute('data-i'))]);
  }
  done(cells);
}));
"""


def grid_cells(s, fy, fx):
    return s.call("POST", "/execute/async", {"script": GRID_CELLS_JS, "args": [fy, fx]})


def current_input(s, kind, o):
    if kind == "grid":
        return s.js("""const o = arguments[0];
            const on = [...document.querySelectorAll(`#grid [data-o="${o}"][data-i]`)].find(
              (el) => el.classList.contains('on') ||
                      (el.parentElement && el.parentElement.classList.contains('on')));
            return on ? Number(on.getAttribute('data-i')) : -1;""", o)
    return s.js("""const r = document.querySelector(`#outlist [data-o="${arguments[0]}"]`);
        return r ? Number(r.getAttribute('data-input')) : -1;""", o)


def tap(s, css):
    """A real click on `css` brought to the middle of its scroll box first (WebDriver alone
    scrolls it just into view, where the grid's sticky labels may cover it)."""
    wait_for(lambda: s.find(css), 10, css)
    s.js("document.querySelector(arguments[0]).scrollIntoView({block: 'center',"
         " inline: 'center'})", css)
    s.click(css)


def tap_times(driver, url, kind, size, count, in_ports, out_ports):
    """Tap to lit in the `kind` view ("grid" or "list"); None when the page lacks the view."""
    width, height, mobile = size
    s = driver.session(width, height, mobile=mobile)
    rng = random.Random(7)
    try:
        sign_in(s, url)
        if not s.find('#views [data-view="%s"]' % kind):
            print("  the page has no #views [data-view=\"%s\"] button" % kind)
            return None
        s.click('#views [data-view="%s"]' % kind)
        probe = '#grid [data-o][data-i]' if kind == "grid" else '#outlist [data-o]'
        try:
            wait_for(lambda: s.find(probe), 10, probe)
        except AssertionError:
            print("  the %s view shows no %s" % (kind, probe))
            return None
        s.js(TAP_PROBE_JS, kind)
        times = []
        cells = []
        for k in range(count):
            if kind == "grid":
                # Cells in view, from another part of the grid every 10 taps (as a hand
                # scrolls); clicked where they are, so a grid that draws only what is in view
                # cannot hand the click to another cell.
                if k % 10 == 0 or not cells:
                    cells = grid_cells(s, rng.random(), rng.random())
                    if not cells:
                        print("  no cell of #grid [data-o][data-i] can be clicked in view")
                        return None
                o, i = cells.pop(rng.randrange(len(cells)))
                cells = [c for c in cells if c[0] != o]  # its lit cell moves now
            else:
                o = rng.randint(1, out_ports)
                now = current_input(s, kind, o)
                i = rng.randint(1, in_ports)
                while i == now:
                    i = rng.randint(1, in_ports)
            try:
                if kind == "grid":
                    s.click('#grid [data-o="%d"][data-i="%d"]' % (o, i))
                else:
                    s.js("window.__row = arguments[0]", o)
                    tap(s, '#outlist [data-o="%d"]' % o)
                    tap(s, '#inlist [data-i="%d"]' % i)
            except AssertionError as e:
                print("  tap %d (output %d, input %d) could not be made: %s"
                      % (k, o, i, str(e)[:300]))
                return None
            try:
                wait_for(lambda: s.js("const t = window.__taps[arguments[0]];"
                                      "return !!t && t.t1 > 0", k), 5, "tap %d lit" % k)
            except AssertionError:
                taps = s.js("return window.__taps.length")
                print("  tap %d (output %d, input %d) was %s" % (
                    k, o, i, "not seen by the probe" if taps <= k else "never shown as lit"))
                return None
            times.append(s.js("const t = window.__taps[arguments[0]]; return t.t1 - t.t0", k))
        return times
    finally:
        s.close()


def page_load_and_updates(driver, url, port, opt, out_ports, in_ports):
    s = driver.session(1024, 768, mobile=False)
    try:
        sign_in(s, url)
        loads = []
        for _ in range(opt.loads):
            s.get(url)
            loads.append(wait_for(lambda: shown(s), 10, "the first view"))
        print("page load to first view (%d loads): %s" % (len(loads), summary(loads)))

        handles = [s.call("GET", "/window")]
        for _ in range(opt.pages - 1):
            h = s.call("POST", "/window/new", {"type": "tab"})["handle"]
            s.call("POST", "/window", {"handle": h})
            s.get(url)
            wait_for(lambda: shown(s), 10, "the first view")
            handles.append(h)
        s.call("POST", "/window", {"handle": handles[0]})
        s.get(url)
        wait_for(lambda: shown(s), 10, "the first view")
        for h in handles:
            s.call("POST", "/window", {"handle": h})
            wait_for(lambda: s.js("return document.getElementById('live').classList"
                                  ".contains('ok')"), 10, "live")
            s.js("window.vududoro.states = []")

        cookie = login(port)
        sent = []
        for k in range(opt.switches):
            t0 = time.time() * 1000.0
            switch(port, cookie, 1 + k % min(4, out_ports), 1 + (k % min(8, in_ports)))
            sent.append(t0)
            time.sleep(0.15)  # spacing, so each arrival belongs to one switch
        time.sleep(0.5)
        latencies = []
        for h in handles:
            s.call("POST", "/window", {"handle": h})
            arrivals = s.js("return window.vududoro.states")
            for t0 in sent:
                after = [a for a in arrivals if a >= t0 - 1]
                if not after:
                    raise SystemExit("a page missed a switch")
                latencies.append(min(after) - t0)
        print("switch to message in each of %d pages (%d switches, %d arrivals): %s"
              % (len(handles), len(sent), len(latencies), summary(latencies)))
        return latencies
    finally:
        s.close()


def message_sizes(driver, url, port):
    """What a page is sent over its WebSocket (bytes as received in a signed-in page), and the
    one-message form of before (the same fields in one state message, presets without routes),
    reckoned from the one-request state."""
    s = driver.session(1024, 768, mobile=False)
    try:
        sign_in(s, url)
        got = s.call("POST", "/execute/async", {"args": [], "script": """
            const done = arguments[arguments.length - 1];
            const ws = new WebSocket(`ws://${location.host}/ws`);
            const sizes = [];
            ws.onmessage = (e) => {
              sizes.push([JSON.parse(e.data).type, new TextEncoder().encode(e.data).length]);
              if (sizes.length === 2) { ws.close(); done(sizes); }
            };"""})
    finally:
        s.close()
    whole = api_state(port, login(port))
    whole.pop("access", None)
    whole["type"] = "state"
    for row in whole.get("presets", []):
        row.pop("routes", None)
    before = len(json.dumps(whole, separators=(",", ":"), ensure_ascii=False).encode())
    print("messages on connect: %s; one state message of before: %d bytes"
          % (", ".join("%s %d bytes" % (t, n) for t, n in got), before))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--model", default="VGA-8x4")
    ap.add_argument("--loads", type=int, default=30)
    ap.add_argument("--switches", type=int, default=50)
    ap.add_argument("--pages", type=int, default=20)
    ap.add_argument("--signins", type=int, default=20)
    ap.add_argument("--taps", type=int, default=100)
    opt = ap.parse_args()

    host = ModelHost(os.path.join(opt.build, "bin", "webremote_host"), opt.model)
    driver = Driver()
    port = host.ports["web"]
    url = "http://127.0.0.1:%d/" % port
    try:
        layout = api_state(port, login(port))
        in_ports, out_ports = layout["inPorts"], layout["outPorts"]
        print("model %s: %d inputs, %d outputs" % (opt.model, in_ports, out_ports))
        message_sizes(driver, url, port)
        updates = page_load_and_updates(driver, url, port, opt, out_ports, in_ports)
        if max(in_ports, out_ports) <= 16:
            return
        verdict("updates to %d pages, p99" % opt.pages, pct(updates, 99), UPDATE_TARGET_MS)
        checks = code_check_times(port, 10)
        print("of a sign-in, the request that checks the code (10 requests): %s"
              % summary(checks))
        for name, size in (("phone", PHONE), ("tablet", TABLET)):
            times = sign_in_times(driver, url, size, opt.signins)
            print("sign-in to first view, %s (%d sign-ins): %s" % (name, len(times),
                                                                     summary(times)))
            verdict("sign-in to view, %s, p99" % name, pct(times, 99), SIGN_IN_TARGET_MS)
        for kind, size, where in (("grid", TABLET, "tablet"), ("list", PHONE, "phone")):
            times = tap_times(driver, url, kind, size, opt.taps, in_ports, out_ports)
            if times:
                print("tap to lit, %s view on the %s (%d taps): p50 %.1f ms, %s"
                      % (kind, where, len(times), statistics.median(times), summary(times)))
            verdict("tap to lit, %s view, p99" % kind, pct(times, 99) if times else None,
                    TAP_TARGET_MS)
        print()
        for line in verdicts:
            print(line)
    finally:
        driver.quit()
        host.stop()


if __name__ == "__main__":
    main()
