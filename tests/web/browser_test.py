#!/usr/bin/env python3
"""The web remote in headless Chromium: sign in with the access code, tap a crosspoint and see the
command on the switcher's line and the lit cell move, see a change made through matrixctl, run a
preset, switch the language, check the phone-size page for overlapping text, and see the page
dimmed and refusing taps once the switcher's port is gone."""
import argparse
import json
import os
import queue
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from webdriver import Driver, overlapping_text, wait_for  # noqa: E402

CODE = "2468"


class Host:
    """webremote_host: the switcher simulator, the session, the relay and the web remote."""

    def __init__(self, path, model=None):
        args = [path, CODE] + ([model] if model else [])
        self.proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     text=True, bufsize=1)
        self.ports = json.loads(self.proc.stdout.readline())
        self.lines = []
        self.queue = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            if line.startswith("line: "):
                self.lines.append(line[6:].rstrip("\n"))

    def line_text(self):
        return "".join(self.lines)

    def send(self, text):
        self.proc.stdin.write(text + "\n")
        self.proc.stdin.flush()

    def stop(self):
        self.proc.stdin.close()
        self.proc.wait(10)


def sign_in(page, url):
    """Opens the page, waits for the code prompt and signs in with the access code."""
    page.get(url)
    wait_for(lambda: page.js("return !document.getElementById('login').hidden"), 10,
             "the code prompt")
    page.type("#code", CODE)
    page.click("#login-go")
    wait_for(lambda: page.js("return document.getElementById('login').hidden"), 10,
             "the prompt to close")


def big_switch_command(o, i):
    """What the dispatcher writes for one crosspoint on a router with 100 or more ports."""
    return "A%03d<%03d!" % (o, i)


def lit_inputs(page):
    """Per output row drawn, the inputs whose cell is lit (0: Off)."""
    return page.js("""return [...document.querySelectorAll('#grid .g-row')]
        .map(row => Number(row.dataset.row)).sort((a, b) => a - b)
        .map(o => [...document.querySelectorAll(`#grid button[data-o="${o}"][data-i].on`)]
            .map(b => Number(b.dataset.i)).sort((a, b) => a - b));""")


def count(page, css):
    return page.js("return document.querySelectorAll(arguments[0]).length", css)


def row_locked(page, output):
    """Whether output's label carries the lock and all its drawn cells are marked locked."""
    return page.js("""const o = arguments[0];
        const cells = [...document.querySelectorAll(`#grid button[data-o="${o}"]`)];
        return [document.querySelector(`#grid .g-row[data-row="${o}"]`).classList
            .contains('locked'), cells.length > 0 && cells.every(b => b.classList
            .contains('locked'))];""", output)


def matrixctl(path, home, *args):
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home, XDG_DATA_HOME=home)
    return subprocess.run([path, *args], env=env, capture_output=True, text=True, timeout=30)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--host", required=True)
    ap.add_argument("--matrixctl", required=True)
    ap.add_argument("--shots", required=True)
    opt = ap.parse_args()
    os.makedirs(opt.shots, exist_ok=True)

    host = Host(opt.host)
    driver = Driver()
    home = tempfile.TemporaryDirectory(prefix="vududoro-home-")
    page = None
    try:
        url = "http://127.0.0.1:%d/" % host.ports["web"]
        page = driver.session(360, 740, mobile=True, language="en-US")
        page.get(url)

        # The code is asked once; a wrong one is refused.
        wait_for(lambda: page.js("return !document.getElementById('login').hidden"), 10,
                 "the code prompt")
        # Nothing was connected yet, so nothing is said to be lost behind the prompt.
        live = page.js("var e = document.getElementById('live');"
                       "return [e.textContent, e.classList.contains('bad')]")
        assert live == ["", False], live
        page.type("#code", "1111")
        page.click("#login-go")
        wait_for(lambda: page.js("return document.getElementById('login-error').textContent"),
                 10, "the wrong-code message")
        page.type("#code", CODE)
        page.click("#login-go")
        wait_for(lambda: page.js("return document.getElementById('login').hidden"), 10,
                 "the prompt to close")
        # A phone starts with the list of outputs; this part is about the grid.
        wait_for(lambda: page.js("return document.querySelector('#views [data-view=\"list\"]')"
                                 ".getAttribute('aria-checked')") == "true", 10, "the list view")
        page.click('#views [data-view="grid"]')
        # The 4 outputs' rows, each with inputs 1..8 and Off after them (a small grid is drawn
        # whole on a phone: its hidden cells are within the margin drawn beyond the view).
        wait_for(lambda: count(page, "#grid .g-row") == 4 and count(page, "#grid button[data-o]")
                 == 4 * 9, 10, "the grid of 4 outputs x inputs 0..8")
        wait_for(lambda: page.js("return document.getElementById('live').classList.contains('ok')"),
                 10, "the live connection")
        assert lit_inputs(page)[1] == [0], lit_inputs(page)

        # Tap: output 2 takes input 3.
        page.click('button[data-o="2"][data-i="3"]')
        wait_for(lambda: "A02<03!" in host.line_text(), 10, "A02<03! on the line")
        wait_for(lambda: lit_inputs(page)[1] == [3], 10, "output 2 lit on input 3")

        # A change made elsewhere: through matrixctl and the matrix control server.
        relay = str(host.ports["relay"])
        sent = matrixctl(opt.matrixctl, home.name, "--server", "127.0.0.1", "--port", relay,
                         "--id", "A", "crosspoint", "1", "4")
        assert sent.returncode == 0, sent.stderr
        wait_for(lambda: "A01<04!" in host.line_text(), 10, "A01<04! on the line")
        status = matrixctl(opt.matrixctl, home.name, "status", "--server", "127.0.0.1",
                           "--port", relay)
        assert status.returncode == 0, status.stderr
        wait_for(lambda: lit_inputs(page)[0] == [4], 10, "output 1 lit on input 4")

        # A preset: asked first, then its commands reach the switcher, the status reply lights
        # its routes and the page tells what it read back.
        page.click('#presets button[data-row="2"]')
        page.click("#confirm-ok")
        wait_for(lambda: lit_inputs(page) == [[5], [5], [5], [5]], 10, "the preset's routes")
        wait_for(lambda: "Film night" in page.js("return document.getElementById('toast')"
                                                 ".textContent"), 10, "the preset read back")

        # Audio mode sends the audio-only command.
        page.click('#modes button[data-mode="3"]')
        page.click('button[data-o="4"][data-i="1"]')
        wait_for(lambda: "A04{01!" in host.line_text(), 10, "A04{01! on the line")
        wait_for(lambda: lit_inputs(page)[3] == [1], 10, "output 4 audio lit on input 1")
        page.click('#modes button[data-mode="0"]')

        # A locked output: its row carries the lock, a tap is refused with a message and sends
        # nothing; after the unlock it switches again.
        host.send("lock 3")
        wait_for(lambda: row_locked(page, 3) == [True, True], 10, "output 3 marked locked")
        assert row_locked(page, 2) == [False, False]
        page.click('button[data-o="3"][data-i="2"]')
        wait_for(lambda: "locked" in page.js("return document.getElementById('toast').textContent"),
                 10, "the locked message")
        assert "Overflow room" in page.js("return document.getElementById('toast').textContent")
        assert "A03<02!" not in host.line_text()
        host.send("unlock 3")
        wait_for(lambda: row_locked(page, 3) == [False, False], 10, "output 3 unlocked")
        page.click('button[data-o="3"][data-i="2"]')
        wait_for(lambda: "A03<02!" in host.line_text(), 10, "A03<02! on the line")
        wait_for(lambda: lit_inputs(page)[2] == [2], 10, "output 3 lit on input 2")

        # Off sits after the last input, and switching an output off is asked first: Cancel
        # sends nothing, the confirmation sends the switch to input 0.
        off_gap = page.js("""const r = (i) => document.querySelector(
            `#grid button[data-o="1"][data-i="${i}"]`).getBoundingClientRect();
            return r(0).left - r(8).right;""")
        assert off_gap >= 6, "Off is not set apart from input 8: %r" % off_gap
        before = host.line_text()
        page.click('button[data-o="3"][data-i="0"]')
        wait_for(lambda: not page.js("return document.getElementById('confirm').hidden"), 10,
                 "the Off confirmation")
        assert "Overflow room" in page.js("return document.getElementById('confirm-title')"
                                          ".textContent")
        page.click("#confirm-cancel")
        wait_for(lambda: page.js("return document.getElementById('confirm').hidden"), 10,
                 "the confirmation closed")
        assert host.line_text() == before, "a cancelled Off reached the line"
        assert lit_inputs(page)[2] == [2]
        page.click('button[data-o="3"][data-i="0"]')
        wait_for(lambda: not page.js("return document.getElementById('confirm').hidden"), 10,
                 "the Off confirmation again")
        page.click("#confirm-ok")
        wait_for(lambda: "A03<00!" in host.line_text()[len(before):], 10, "A03<00! on the line")
        wait_for(lambda: lit_inputs(page)[2] == [0], 10, "output 3 lit on Off")

        # Take mode (turned on in the window): taps arm crosspoints and send nothing; Escape
        # drops them; Take sends the armed ones together and they light.
        host.send("take on")
        wait_for(lambda: not page.js("return document.getElementById('takebar').hidden"), 10,
                 "the take bar")
        before = host.line_text()
        page.click('button[data-o="1"][data-i="7"]')
        wait_for(lambda: count(page, "#grid button.armed") == 1,
                 10, "one armed crosspoint")
        page.js("document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape'}))")
        wait_for(lambda: count(page, "#grid button.armed") == 0,
                 10, "Escape drops the armed crosspoint")
        # (the sticky labels cover cells that a click scrolled under them)
        page.js("document.getElementById('gridbox').scrollTo(0, 0)")
        page.click('button[data-o="1"][data-i="2"]')
        page.click('button[data-o="2"][data-i="6"]')
        wait_for(lambda: count(page, "#grid button.armed") == 2,
                 10, "two armed crosspoints")
        assert host.line_text() == before, "an armed tap reached the switcher"
        page.click('#take-go')
        wait_for(lambda: lit_inputs(page)[:2] == [[2], [6]], 10, "the taken routes lit")
        wait_for(lambda: host.line_text() != before, 10, "the take on the line")
        assert count(page, "#grid button.armed") == 0
        host.send("take off")
        wait_for(lambda: page.js("return document.getElementById('takebar').hidden"), 10,
                 "the take bar gone")

        # The phone-size page: no text over other text, no sideways scrolling of the page.
        page.js("document.getElementById('gridbox').scrollTo(0, 0)")
        page.screenshot(os.path.join(opt.shots, "web-remote-phone.png"))
        overlaps, sideways = overlapping_text(page)
        assert not overlaps, "overlapping text: %r" % overlaps[:5]
        assert not sideways, "the page scrolls sideways at 360 px"
        # Scrolled grid: labels stay in place over the cells.
        page.js("document.getElementById('gridbox').scrollTo(200, 0)")
        sticky = page.js("""const th = document.querySelector('#grid .g-row');
            return th.getBoundingClientRect().left - document.getElementById('gridbox')
                .getBoundingClientRect().left;""")
        assert abs(sticky) < 2, "output labels do not stay at the left edge: %r" % sticky
        page.js("document.getElementById('gridbox').scrollTo(0, 0)")

        # The language follows the choice and is kept.
        page.js("const s = document.getElementById('lang'); s.value = 'zh-Hant';"
                "s.dispatchEvent(new Event('change'));")
        assert page.js("return document.querySelector('#modes button[data-mode=\"1\"]')"
                       ".textContent") == "視訊"
        overlaps, _ = overlapping_text(page)
        assert not overlaps, "overlapping text (zh-Hant): %r" % overlaps[:5]
        page.get(url)
        wait_for(lambda: page.js("return document.documentElement.lang") == "zh-Hant", 10,
                 "the kept language")
        # Asked once per browser: a reload keeps the session.
        wait_for(lambda: page.js("return document.getElementById('key').textContent") == "登出",
                 10, "still signed in after a reload")
        page.close()
        page = None

        # A Chinese browser gets Simplified Chinese by itself; a tablet shows the same page.
        tablet = driver.session(800, 1100, mobile=False, language="zh-CN")
        tablet.get(url)
        wait_for(lambda: tablet.js("return document.documentElement.lang") == "zh-Hans", 10,
                 "Simplified Chinese from the browser")
        wait_for(lambda: tablet.js("return !document.getElementById('login').hidden"), 10,
                 "the code prompt on the tablet")
        tablet.type("#code", CODE)
        tablet.click("#login-go")
        wait_for(lambda: count(tablet, "#grid button.on") == 4, 10, "the tablet's grid")
        overlaps, sideways = overlapping_text(tablet)
        assert not overlaps and not sideways, overlaps[:5]
        tablet.screenshot(os.path.join(opt.shots, "web-remote-tablet.png"))

        # The switcher's port goes away: the grid dims and says why; a tap is refused, nothing
        # reaches the line and nothing lights or stays pending.
        host.send("unplug")
        wait_for(lambda: tablet.js("return document.body.classList.contains('linkdown')"), 10,
                 "the dimmed grid")
        assert not tablet.js("return document.getElementById('linkdown').hidden")
        before = host.line_text()
        lit_before = lit_inputs(tablet)
        tablet.click('button[data-o="1"][data-i="3"]')
        wait_for(lambda: "无法连接" in tablet.js("return document.getElementById('toast')"
                                             ".textContent"), 10, "the link-down message")
        assert host.line_text() == before, "a tap reached the line while the link was down"
        assert lit_inputs(tablet) == lit_before
        assert count(tablet, "#grid button.pending") == 0
        tablet.screenshot(os.path.join(opt.shots, "web-remote-link-down.png"))
        tablet.close()
        print("browser test passed; screenshots in", opt.shots)
    finally:
        if page:
            page.close()
        driver.quit()
        host.stop()
        home.cleanup()


if __name__ == "__main__":
    main()
