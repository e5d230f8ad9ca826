"""A small WebDriver client on Python's standard library, for headless Chromium on this machine."""
import base64
import json
import os
import socket
import subprocess
import tempfile
import time
import urllib.request

ELEMENT = "element-6066-11e4-a52e-4f735466cecf"
CHROMIUM = os.environ.get("CHROMIUM", "/usr/bin/chromium")
CHROMEDRIVER = os.environ.get("CHROMEDRIVER", "/usr/bin/chromedriver")
FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--disable-dev-shm-usage", "--hide-scrollbars"]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(condition, timeout=10.0, what="condition"):
    """Polls `condition` until it returns a true value; raises AssertionError after `timeout`."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.02)


class Driver:
    """One chromedriver process; sessions are opened with session()."""

    def __init__(self):
        # The free port may be taken by another test's process before chromedriver binds it:
        # chromedriver then exits, and starts again on another port. Its start is slow on a
        # loaded machine (sanitizer runs beside it), so it gets a minute.
        for attempt in range(3):
            self.port = free_port()
            self.proc = subprocess.Popen([CHROMEDRIVER, "--port=%d" % self.port, "--allowed-ips="],
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.base = "http://127.0.0.1:%d" % self.port
            if wait_for(self._ready_or_gone, 60, "chromedriver") == "ready":
                return
            self.proc.wait(10)
        raise AssertionError("chromedriver exited three times at start (exit status %s)"
                             % self.proc.returncode)

    def _ready_or_gone(self):
        if self.proc.poll() is not None:
            return "gone"
        return "ready" if self._ready() else None

    def _ready(self):
        try:
            return self.call("GET", "/status")["value"]["ready"]
        except OSError:
            return False

    def call(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=60) as r:
                return json.loads(r.read() or b"{}")
        except urllib.error.HTTPError as e:
            raise AssertionError("WebDriver %s %s: %s" % (method, path, e.read()[:500]))

    def session(self, width=360, height=740, mobile=True, language="en-US"):
        return Session(self, width, height, mobile, language)

    def quit(self):
        self.proc.terminate()
        self.proc.wait(10)


class Session:
    def __init__(self, driver, width, height, mobile, language):
        self.driver = driver
        self.profile = tempfile.TemporaryDirectory(prefix="vududoro-chromium-")
        args = FLAGS + ["--user-data-dir=" + self.profile.name, "--lang=" + language,
                        "--window-size=%d,%d" % (width, height)]
        options = {"binary": CHROMIUM, "args": args,
                   "prefs": {"intl.accept_languages": language}}
        if mobile:
            options["mobileEmulation"] = {
                "deviceMetrics": {"width": width, "height": height, "pixelRatio": 2.0,
                                  "touch": True}}
        caps = {"capabilities": {"alwaysMatch": {"browserName": "chrome",
                                                 "goog:chromeOptions": options}}}
        self.id = driver.call("POST", "/session", caps)["value"]["sessionId"]

    def call(self, method, path, body=None):
        return self.driver.call(method, "/session/%s%s" % (self.id, path), body)["value"]

    def get(self, url):
        self.call("POST", "/url", {"url": url})

    def js(self, script, *args):
        return self.call("POST", "/execute/sync", {"script": script, "args": list(args)})

    def find(self, css):
        found = self.call("POST", "/elements", {"using": "css selector", "value": css})
        return found[0][ELEMENT] if found else None

    def click(self, css):
        element = wait_for(lambda: self.find(css), 10, css)
        self.call("POST", "/element/%s/click" % element, {})

    def type(self, css, text):
        element = wait_for(lambda: self.find(css), 10, css)
        self.call("POST", "/element/%s/value" % element, {"text": text})

    def screenshot(self, path):
        with open(path, "wb") as f:
            f.write(base64.b64decode(self.call("GET", "/screenshot")))

    def close(self):
        try:
            self.call("DELETE", "")
        finally:
            self.profile.cleanup()


# Text boxes of every visible text node of the page (in the viewport), for the overlap check.
TEXT_BOXES_JS = r"""
const boxes = [];
const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
const vw = innerWidth, vh = innerHeight;
let node = 0;
for (let n = walker.nextNode(); n; n = walker.nextNode()) {
  if (!n.data.trim()) continue;
  node++;
  const el = n.parentElement;
  if (el.closest('[hidden]')) continue;
  const style = getComputedStyle(el);
  if (style.visibility === 'hidden' || Number(style.opacity) === 0) continue;
  // The box the text is clipped to (an ellipsis cuts it at its element's edge).
  const clip = el.getBoundingClientRect();
  const range = document.createRange();
  range.selectNodeContents(n);
  for (const r of range.getClientRects()) {
    const left = Math.max(r.left, clip.left), right = Math.min(r.right, clip.right);
    const top = Math.max(r.top, clip.top), bottom = Math.min(r.bottom, clip.bottom);
    if (right - left < 1 || bottom - top < 1) continue;
    if (right <= 0 || bottom <= 0 || left >= vw || top >= vh) continue;
    boxes.push({node, text: n.data.trim().slice(0, 30), left, right, top, bottom});
  }
}
return {boxes, scrollWidth: document.documentElement.scrollWidth, width: vw};
"""


def overlapping_text(session, tolerance=1.0):
    """Pairs of text boxes that overlap by more than `tolerance` pixels both ways, and whether
    the page itself scrolls sideways."""
    result = session.js(TEXT_BOXES_JS)
    boxes = result["boxes"]
    pairs = []
    for i, a in enumerate(boxes):
        for b in boxes[i + 1:]:
            if a["node"] == b["node"]:
                continue  # the fragments of one text
            dx = min(a["right"], b["right"]) - max(a["left"], b["left"])
            dy = min(a["bottom"], b["bottom"]) - max(a["top"], b["top"])
            if dx > tolerance and dy > tolerance:
                pairs.append((a["text"], b["text"]))
    return pairs, result["scrollWidth"] > result["width"] + 1
