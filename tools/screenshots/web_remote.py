#!/usr/bin/env python3
"""The web remote's pictures for the README, at 128 x 128 with venue names and routes set: the
list of outputs, the sources of one output and the grid, on a phone (390 x 844) and a tablet
(820 x 1180), in headless Chromium against the test host (simulated switcher on a
pseudo-terminal, everything on 127.0.0.1).

Usage: tools/screenshots/web_remote.py BUILD_DIR OUT_DIR
"""
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "web"))
from browser_test import Host, sign_in  # noqa: E402
from webdriver import Driver, wait_for  # noqa: E402

MODEL = "AV-128x128"


def signed_in(page, url):
    sign_in(page, url)
    wait_for(lambda: page.js("return window.vududoro.viewShownAt"), 10, "the first view")


def view(page, which):
    page.click('#views [data-view="%s"]' % which)
    wait_for(lambda: page.js("return !document.getElementById(arguments[0]).hidden",
                             which + "view"), 10, which)


def main():
    build, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    host = Host(os.path.join(build, "bin", "webremote_host"), MODEL)
    driver = Driver()
    url = "http://127.0.0.1:%d/" % host.ports["web"]
    try:
        phone = driver.session(390, 844, mobile=True)
        signed_in(phone, url)
        # Every output on a source of its own, then a few by hand, as a venue would have it.
        phone.js("post('/api/preset', {row: 3})")
        wait_for(lambda: phone.js("return app.state.video[127]") == 128, 10, "the preset")
        for o, i in ((1, 2), (2, 2), (4, 9), (6, 0)):
            phone.js("post('/api/switch', {output: %d, input: %d, mode: 0})" % (o, i))
            wait_for(lambda: phone.js("return app.state.video[%d]" % (o - 1)) == i, 10, "route")
        phone.js("document.querySelector('#outlist li[data-o=\"4\"] .star').click()")
        phone.screenshot(os.path.join(out, "web-remote-phone-list-128.png"))
        phone.js("document.querySelector('#outlist li[data-o=\"2\"] .pick').click()")
        wait_for(lambda: phone.js("return !document.getElementById('inpane').hidden"), 10,
                 "the sources")
        phone.screenshot(os.path.join(out, "web-remote-phone-inputs-128.png"))
        phone.js("history.back()")
        view(phone, "grid")
        phone.screenshot(os.path.join(out, "web-remote-phone-grid-128.png"))
        view(phone, "list")
        phone.close()

        tablet = driver.session(820, 1180, mobile=False)
        signed_in(tablet, url)
        tablet.screenshot(os.path.join(out, "web-remote-tablet-list-128.png"))
        view(tablet, "grid")
        tablet.screenshot(os.path.join(out, "web-remote-tablet-grid-128.png"))
        tablet.close()
        print("pictures in", out)
    finally:
        driver.quit()
        host.stop()


if __name__ == "__main__":
    main()
