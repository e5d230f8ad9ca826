#!/usr/bin/env python3
"""Web remote benchmark on 127.0.0.1 with headless Chromium.

  page load: time from the start of navigation to the crosspoint grid shown (the page's own
             performance.now() when the first state is drawn), over repeated loads of a signed-in
             page;
  updates:   time from sending a switch (HTTP POST, as the page sends it) to its state message
             arriving in each of 20 open pages (tabs of one browser), over many switches.

Usage: tools/bench/bench_web.py BUILD_DIR [--loads N] [--switches N] [--pages N]
"""
import argparse
import json
import os
import statistics
import sys
import time
import urllib.request

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "web"))
from browser_test import CODE, Host  # noqa: E402
from webdriver import Driver, wait_for  # noqa: E402


def pct(values, p):
    s = sorted(values)
    return s[min(len(s) - 1, int(round(p / 100.0 * (len(s) - 1))))]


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


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--loads", type=int, default=30)
    ap.add_argument("--switches", type=int, default=50)
    ap.add_argument("--pages", type=int, default=20)
    opt = ap.parse_args()

    host = Host(os.path.join(opt.build, "bin", "webremote_host"))
    driver = Driver()
    port = host.ports["web"]
    url = "http://127.0.0.1:%d/" % port
    s = driver.session(1024, 768, mobile=False)
    try:
        s.get(url)
        s.type("#code", CODE)
        s.click("#login-go")
        wait_for(lambda: s.js("return window.vududoro.gridShownAt"), 10, "the grid")

        loads = []
        for _ in range(opt.loads):
            s.get(url)
            loads.append(wait_for(lambda: s.js("return window.vududoro.gridShownAt"), 10, "grid"))
        print("page load to grid shown (%d loads): median %.1f ms, p95 %.1f ms, max %.1f ms"
              % (len(loads), statistics.median(loads), pct(loads, 95), max(loads)))

        handles = [s.call("GET", "/window")]
        for _ in range(opt.pages - 1):
            h = s.call("POST", "/window/new", {"type": "tab"})["handle"]
            s.call("POST", "/window", {"handle": h})
            s.get(url)
            wait_for(lambda: s.js("return window.vududoro.gridShownAt"), 10, "grid")
            handles.append(h)
        s.call("POST", "/window", {"handle": handles[0]})
        s.get(url)
        wait_for(lambda: s.js("return window.vududoro.gridShownAt"), 10, "grid")
        for h in handles:
            s.call("POST", "/window", {"handle": h})
            wait_for(lambda: s.js("return document.getElementById('live').classList"
                                  ".contains('ok')"), 10, "live")
            s.js("window.vududoro.states = []")

        cookie = login(port)
        sent = []
        for k in range(opt.switches):
            t0 = time.time() * 1000.0
            switch(port, cookie, 1 + k % 4, 1 + (k % 8))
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
        print("switch to state in each of %d pages (%d switches, %d arrivals): median %.1f ms, "
              "p99 %.1f ms, max %.1f ms" % (len(handles), len(sent), len(latencies),
                                            statistics.median(latencies), pct(latencies, 99),
                                            max(latencies)))
    finally:
        s.close()
        driver.quit()
        host.stop()


if __name__ == "__main__":
    main()
