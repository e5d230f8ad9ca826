#!/usr/bin/env python3
"""The web remote's grid on a tablet (820 x 1180) with a 128 x 128 switcher: the bars keep their
height, only the cells in view exist, Off is last and set apart, the labels stick, the search
brings an input or output into view, the zoom buttons and a pinch change the cell size (kept
across a reload), a long-press shows the full name without switching, a tap reaches the line,
and an armed crosspoint out of view is pointed at from the edge."""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_test import Host, big_switch_command, count, sign_in  # noqa: E402
from webdriver import Driver, wait_for  # noqa: E402

MODEL = "AV-128x128"

# Where a grid element lies in the part of the scroll box that shows cells (right of the output
# labels, under the input labels): [fully inside horizontally, fully inside vertically].
IN_VIEW_JS = """
const el = document.querySelector(arguments[0]);
if (!el) return null;
const box = document.getElementById('gridbox').getBoundingClientRect();
const g = GridView.geo;
const r = el.getBoundingClientRect();
return [r.left >= box.left + g.labelW - 1 && r.right <= box.right + 1,
        r.top >= box.top + g.headH - 1 && r.bottom <= box.bottom + 1];
"""

# A cell near the middle of the view: [output, input].
MIDDLE_CELL_JS = """
const box = document.getElementById('gridbox').getBoundingClientRect();
const g = GridView.geo;
const x = (box.left + g.labelW + box.right) / 2, y = (box.top + g.headH + box.bottom) / 2;
const b = document.elementFromPoint(x, y).closest('button[data-o]');
return [Number(b.dataset.o), Number(b.dataset.i)];
"""

# Two fingers on the grid, `d0` then `d1` pixels apart, then lifted.
PINCH_JS = """
const box = document.getElementById('gridbox');
const r = box.getBoundingClientRect();
const cx = r.left + r.width / 2, cy = r.top + r.height / 2;
const fingers = (d) => [new Touch({identifier: 1, target: box, clientX: cx - d / 2, clientY: cy}),
                        new Touch({identifier: 2, target: box, clientX: cx + d / 2, clientY: cy})];
const send = (type, touches, changed) => box.dispatchEvent(new TouchEvent(type,
    {touches, targetTouches: touches, changedTouches: changed, bubbles: true, cancelable: true}));
send('touchstart', fingers(arguments[0]), fingers(arguments[0]));
send('touchmove', fingers(arguments[1]), fingers(arguments[1]));
"""
PINCH_END_JS = """
const box = document.getElementById('gridbox');
box.dispatchEvent(new TouchEvent('touchend', {touches: [], changedTouches: [], bubbles: true}));
"""

# A finger held on an element: pointerdown now; pointerup and the click on release.
PRESS_JS = """
const el = document.querySelector(arguments[0]);
const r = el.getBoundingClientRect();
const at = {clientX: r.left + r.width / 2, clientY: r.top + r.height / 2, bubbles: true,
            pointerType: 'touch', isPrimary: true, pointerId: 7};
if (arguments[1]) el.dispatchEvent(new PointerEvent('pointerdown', at));
else { el.dispatchEvent(new PointerEvent('pointerup', at)); el.click(); }
"""


def cell(o, i):
    return '#grid button[data-o="%d"][data-i="%d"]' % (o, i)


def cell_width(page):
    return page.js("return document.querySelector('#grid button[data-o]')"
                   ".getBoundingClientRect().width")


def mode_heights(page):
    return page.js("return [...document.querySelectorAll('#modes button')]"
                   ".map(b => b.getBoundingClientRect().height)")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--host", required=True)
    ap.add_argument("--shots", required=True)
    opt = ap.parse_args()
    os.makedirs(opt.shots, exist_ok=True)

    host = Host(opt.host, MODEL)
    driver = Driver()
    page = None
    try:
        url = "http://127.0.0.1:%d/" % host.ports["web"]
        page = driver.session(820, 1180, mobile=False, language="en-US")
        sign_in(page, url)
        # A big switcher starts in the list of outputs: the bars there are the ones at rest.
        wait_for(lambda: page.js("return document.querySelector('#views [data-view=\"list\"]')"
                                 ".getAttribute('aria-checked')") == "true", 10, "the list view")
        wait_for(lambda: page.js("return document.getElementById('live').classList"
                                 ".contains('ok')"), 10, "the live connection")
        rest = mode_heights(page)
        assert min(rest) >= 40, rest
        page.screenshot(os.path.join(opt.shots, "web-remote-tablet-list-128.png"))

        page.click('#views [data-view="grid"]')
        wait_for(lambda: count(page, "#grid button[data-o]") > 0, 10, "the grid")
        assert mode_heights(page) == rest, (mode_heights(page), rest)
        # Only what is in view (and a margin) exists; the corner far away does not.
        cells = count(page, "#grid button[data-o][data-i]")
        assert 50 < cells < 3000, cells
        assert count(page, cell(128, 128)) == 0
        assert count(page, "#grid .g-row") < 60 and count(page, "#grid .g-col") < 60
        # The view scrolls inside itself: the page neither scrolls down nor sideways.
        page_scroll = page.js("const m = document.querySelector('main');"
                              "return [m.scrollHeight - m.clientHeight, document.documentElement"
                              ".scrollWidth - innerWidth, document.documentElement.scrollHeight"
                              " - innerHeight]")
        assert max(page_scroll) <= 1, page_scroll
        # All routes are Off at start: every drawn Off cell is lit, no other.
        wait_for(lambda: count(page, "#grid button.on") == count(page, "#grid button.on.off")
                 and count(page, "#grid button.on") == count(page, "#grid button.off"), 10,
                 "the Off cells lit")

        # Off is the last column, past a gap after input 128.
        page.js("const b = document.getElementById('gridbox'); b.scrollTo(b.scrollWidth, 0)")
        wait_for(lambda: count(page, cell(1, 0)) and count(page, cell(1, 128)), 10,
                 "the right end of the grid")
        gap = page.js("""const r = (i) => document.querySelector(
            `#grid button[data-o="1"][data-i="${i}"]`).getBoundingClientRect();
            return [r(0).left - r(128).right, r(0).right];""")
        assert gap[0] >= 6, gap
        assert count(page, cell(1, 1)) == 0, "input 1 is drawn at the right end"

        # Scrolled down and right, the labels stay at the top and the left edge.
        page.js("document.getElementById('gridbox').scrollTo(2000, 3000)")
        wait_for(lambda: count(page, cell(70, 45)), 10, "the cells around output 70")
        edges = page.js("""const box = document.getElementById('gridbox').getBoundingClientRect();
            const col = document.querySelector('#grid .g-col').getBoundingClientRect();
            const row = document.querySelector('#grid .g-row').getBoundingClientRect();
            return [col.top - box.top, row.left - box.left];""")
        assert abs(edges[0]) < 2 and abs(edges[1]) < 2, edges
        assert count(page, "#grid button[data-o]") < 3000

        # The search: an input by its name, chosen from the list, comes into view, marked.
        page.js("document.getElementById('gridbox').scrollTo(0, 0)")
        name = page.js("return app.state.inNames[100]")
        page.type("#grid-search", name)
        page.click('#grid-found button[data-kind="i"][data-n="100"]')
        wait_for(lambda: (page.js(IN_VIEW_JS, '#grid .g-col[data-col="100"]') or [0])[0], 10,
                 "input 100 in view")
        assert page.js("return document.getElementById('grid-found').hidden")
        assert page.js("return document.querySelector('#grid .g-col[data-col=\"100\"]')"
                       ".classList.contains('hl')")
        assert page.js(IN_VIEW_JS, cell(1, 100))[0]
        # Enter takes the first match: output 90 for "90".
        page.js("const s = document.getElementById('grid-search'); s.value = '';"
                "s.dispatchEvent(new Event('input'));")
        page.type("#grid-search", "90\ue007")
        wait_for(lambda: (page.js(IN_VIEW_JS, '#grid .g-row[data-row="90"]') or [0, 0])[1], 10,
                 "output 90 in view")
        assert page.js(IN_VIEW_JS, '#grid .g-col[data-col="100"]')[0], "the search lost input 100"

        # A tap on a cell in view reaches the line and lights it.
        o, i = page.js(MIDDLE_CELL_JS)
        page.click(cell(o, i))
        wait_for(lambda: big_switch_command(o, i) in host.line_text(), 10, big_switch_command(o, i) + " on the line")
        wait_for(lambda: page.js("return document.querySelector(arguments[0]).classList"
                                 ".contains('on')", cell(o, i)), 10, "the tapped cell lit")

        # The arrow keys walk the cells; the grid follows the focus out of the first view.
        page.js("document.querySelector(arguments[0]).focus()", cell(o, i))
        page.type(cell(o, i), "\ue015" * 20 + "\ue014")
        focused = page.js("const b = document.activeElement;"
                          "return [Number(b.dataset.o), Number(b.dataset.i)]")
        assert focused == [o + 20, i + 1], (focused, o, i)
        assert page.js(IN_VIEW_JS, cell(o + 20, i + 1)) == [True, True]
        page.js("document.activeElement.blur()")
        page.click('#grid-search')
        page.js("const s = document.getElementById('grid-search'); s.value = '';"
                "s.dispatchEvent(new Event('input'));")
        page.type("#grid-search", "%d\ue007" % o)
        wait_for(lambda: (page.js(IN_VIEW_JS, '#grid .g-row[data-row="%d"]' % o) or [0, 0])[1],
                 10, "output %d in view again" % o)

        # A long-press shows "Output ← Input" and does not switch; a tap after it does.
        step = 1 if i < 64 else -1
        pressed, tapped = i + step, i + 2 * step
        before = len(host.line_text())
        page.js(PRESS_JS, cell(o, pressed), True)
        wait_for(lambda: not page.js("return document.getElementById('grid-tip').hidden"), 10,
                 "the long-press popup")
        tip = page.js("return document.getElementById('grid-tip').textContent")
        expect = page.js("return app.state.outNames[arguments[0] - 1] + ' ← ' + "
                         "app.state.inNames[arguments[1]]", o, pressed)
        assert tip == expect, (tip, expect)
        page.js(PRESS_JS, cell(o, pressed), False)
        # On a label, its full name; with a mouse, the same names as titles.
        label = '#grid .g-col[data-col="%d"]' % pressed
        page.js(PRESS_JS, label, True)
        wait_for(lambda: page.js("return document.getElementById('grid-tip').textContent") ==
                 page.js("return app.state.inNames[arguments[0]]", pressed), 10,
                 "the input's name in the popup")
        page.js(PRESS_JS, label, False)
        titles = page.js("return [document.querySelector(arguments[0]).title, "
                         "document.querySelector(arguments[1]).title]", cell(o, pressed), label)
        assert titles == [expect, page.js("return app.state.inNames[arguments[0]]", pressed)], \
            titles
        page.click(cell(o, tapped))
        wait_for(lambda: big_switch_command(o, tapped) in host.line_text()[before:], 10,
                 "the tap after the long-press")
        assert big_switch_command(o, pressed) not in host.line_text()[before:], "a long-press switched"
        assert page.js("return document.getElementById('grid-tip').hidden")

        # Zoom: smaller, then larger cells; the choice survives a reload.
        w0 = cell_width(page)
        page.click("#grid-zoom-out")
        wait_for(lambda: cell_width(page) < w0 - 4, 10, "smaller cells")
        page.click("#grid-zoom-in")
        page.click("#grid-zoom-in")
        wait_for(lambda: cell_width(page) > w0 + 4, 10, "larger cells")
        w1 = cell_width(page)
        page.get(url)
        wait_for(lambda: count(page, "#grid button[data-o]") > 0, 10, "the grid after a reload")
        assert abs(cell_width(page) - w1) < 1, (cell_width(page), w1)
        # Two fingers apart: larger cells; together: smaller; kept as the page's zoom.
        page.js(PINCH_JS, 100, 60)
        wait_for(lambda: cell_width(page) < w1 - 4, 10, "smaller cells after a pinch")
        page.js(PINCH_END_JS)
        w2 = cell_width(page)
        page.js(PINCH_JS, 60, 110)
        wait_for(lambda: cell_width(page) > w2 + 4, 10, "larger cells after a spread")
        page.js(PINCH_END_JS)
        stored = float(page.js("return localStorage.getItem('vududoro.gridZoom')"))
        assert abs(stored - page.js("return GridView.zoom")) < 0.01
        # Fit: as small as the cells go for 128 x 128; the labels keep their size.
        page.click("#grid-zoom-fit")
        wait_for(lambda: page.js("return document.getElementById('grid-zoom-out').disabled"), 10,
                 "the smallest cells")
        assert cell_width(page) < w0 / 1.8
        sizes = page.js("return [...document.querySelectorAll('#grid .g-row, #grid .g-col')]"
                        ".map(e => parseFloat(getComputedStyle(e).fontSize))")
        assert min(sizes) >= 12, sizes
        cells = count(page, "#grid button[data-o][data-i]")
        assert cells < 3000, cells

        # Take mode: an armed crosspoint scrolled out of view gets a marker at that edge; the
        # marker brings it back.
        host.send("take on")
        wait_for(lambda: not page.js("return document.getElementById('takebar').hidden"), 10,
                 "the take bar")
        o, i = page.js(MIDDLE_CELL_JS)
        page.click(cell(o, i))
        wait_for(lambda: count(page, "#grid button.armed") == 1, 10, "one armed crosspoint")
        assert not page.js("return [...document.querySelectorAll('.g-mark')]"
                           ".some(m => !m.hidden)"), "a marker for an armed cell in view"
        page.js("const b = document.getElementById('gridbox'); b.scrollTo(b.scrollWidth,"
                " b.scrollHeight)")
        wait_for(lambda: page.js("return !document.querySelector('.g-mark[data-dir=\"up\"]')"
                                 ".hidden && !document.querySelector('.g-mark[data-dir=\"left\"]')"
                                 ".hidden"), 10, "the markers toward the armed crosspoint")
        page.click('.g-mark[data-dir="up"]')
        wait_for(lambda: page.js(IN_VIEW_JS, cell(o, i)) == [True, True], 10,
                 "the armed crosspoint back in view")
        assert not page.js("return [...document.querySelectorAll('.g-mark')]"
                           ".some(m => !m.hidden)")
        page.click("#take-cancel")
        host.send("take off")
        wait_for(lambda: page.js("return document.getElementById('takebar').hidden"), 10,
                 "the take bar gone")

        # Back to a middle size at the top left, with a route lit, for the screenshot.
        page.click("#grid-zoom-in")
        page.click("#grid-zoom-in")
        page.js("document.getElementById('gridbox').scrollTo(0, 0)")
        page.click(cell(2, 3))
        wait_for(lambda: big_switch_command(2, 3) in host.line_text(), 10, big_switch_command(2, 3) + " on the line")
        wait_for(lambda: count(page, cell(2, 3) + ".on"), 10, "output 2 lit on input 3")
        page.screenshot(os.path.join(opt.shots, "web-remote-tablet-grid-128.png"))
        print("tablet grid test passed; screenshot in", opt.shots)
    finally:
        if page:
            page.close()
        driver.quit()
        host.stop()


if __name__ == "__main__":
    main()
