#!/usr/bin/env python3
"""The web remote on a phone (390x844) with a 128x128 router: the list of outputs is the page's
view; an output found by searching its name, then an input found the same way, is switched and
the row shows the new source; Off comes last and is asked first; the browser's Back returns to
the outputs; favourites stay pinned at the top across a reload; a locked output refuses; take
mode arms from the list; a preset asks with what it switches and is read back; and nothing
overlaps or scrolls sideways."""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_test import Host, big_switch_command, sign_in  # noqa: E402
from webdriver import Driver, overlapping_text, wait_for  # noqa: E402

MODEL = "AV-128x128"


def tap(page, css):
    """A click on an element of a list: WebDriver scrolls it to the top edge of the scrolling box,
    under the sticky search head, so it is brought to the middle first."""
    wait_for(lambda: page.find(css), 10, css)
    page.js("document.querySelector(arguments[0]).scrollIntoView({block: 'center'})", css)
    page.click(css)


def js_text(page, css):
    return page.js("const e = document.querySelector(arguments[0]);"
                   "return e ? e.textContent : null;", css)


def shown(page, css):
    """Whether the element is laid out (not hidden by itself or an ancestor)."""
    return page.js("const e = document.querySelector(arguments[0]);"
                   "return !!e && e.getClientRects().length > 0;", css)


def visible_outputs(page):
    return page.js("return [...document.querySelectorAll('#outlist li[data-o]')]"
                   ".filter(li => !li.hidden).map(li => Number(li.dataset.o));")


def visible_inputs(page):
    return page.js("return [...document.querySelectorAll('#inlist li[data-i]')]"
                   ".filter(li => !li.hidden).map(li => Number(li.dataset.i));")


def row_input(page, o):
    return page.js("const li = document.querySelector('#outlist li[data-o=\"' + arguments[0] +"
                   " '\"]'); return li.getAttribute('data-input');", o)


def matching(words_of, number, name):
    """The page's search rule, restated: every word is a part of the name or starts the number."""
    name = name.lower()
    return all(str(number).startswith(w) or w in name for w in words_of)


def check_layout(page, what):
    overlaps, sideways = overlapping_text(page)
    assert not overlaps, "overlapping text (%s): %r" % (what, overlaps[:5])
    assert not sideways, "the page scrolls sideways at 390 px (%s)" % what
    # The view scrolls in its own box, and a text cut at its element's edge is not seen by the
    # overlap check: neither the box nor a name in view may be wider than its place.
    wide = page.js("""const main = document.querySelector('main');
        const out = main.scrollWidth > main.clientWidth + 1 ? ['main'] : [];
        for (const e of document.querySelectorAll('#listview span, #listview h2, #presets button'))
          if (e.getClientRects().length && e.getBoundingClientRect().top < innerHeight &&
              e.scrollWidth > e.clientWidth + 1 && getComputedStyle(e).display !== 'inline')
            out.push(e.textContent.slice(0, 30));
        return out;""")
    assert not wide, "text wider than its place (%s): %r" % (what, wide[:5])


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
        page = driver.session(390, 844, mobile=True, language="en-US")
        sign_in(page, url)

        # The list of outputs is the view of a phone and of a big router; every output has its
        # row and every input (and Off) its item.
        wait_for(lambda: page.js("return document.querySelector('#views [data-view=\"list\"]')"
                                 ".getAttribute('aria-checked')") == "true", 10, "the list view")
        wait_for(lambda: page.js("return document.querySelectorAll('#outlist li[data-o]')"
                                 ".length") == 128, 10, "128 output rows")
        assert page.js("return document.querySelectorAll('#inlist li[data-i]').length") == 129
        wait_for(lambda: page.js("return document.getElementById('live').classList"
                                 ".contains('ok')"), 10, "the live connection")
        state = page.js("return {inPorts: app.state.inPorts, outPorts: app.state.outPorts,"
                        " outNames: app.state.outNames, inNames: app.state.inNames,"
                        " video: app.state.video, off: tx('noInput')};")
        assert state["inPorts"] == 128 and state["outPorts"] == 128, state
        out_names = state["outNames"]
        in_names = state["inNames"]
        assert js_text(page, '#outlist li[data-o="1"] .oname') == out_names[0]
        # Without the grid the presets are a tab of the list, not 128 rows down.
        assert not shown(page, "#presetbox")
        check_layout(page, "outputs")

        # Search the output by its name: only matching rows stay.
        o, i = 42, 77
        out_query = out_names[o - 1]
        page.type("#outsearch", out_query)
        wait_for(lambda: o in visible_outputs(page), 10, "the searched output")
        words = out_query.lower().split()
        visible = visible_outputs(page)
        assert len(visible) < 128, "the search hid nothing"
        for k in range(1, 129):
            assert (k in visible) == matching(words, k, out_names[k - 1]), (k, out_query)

        # Tap it: its inputs replace the outputs, the current one marked and Off last, apart.
        tap(page, '#outlist li[data-o="%d"] .pick' % o)
        wait_for(lambda: shown(page, "#inlist") and not shown(page, "#outlist"), 10,
                 "the inputs of the output")
        assert out_names[o - 1] in js_text(page, "#intitle")
        current = page.js("return [...document.querySelectorAll('#inlist li.on')]"
                          ".map(li => Number(li.dataset.i));")
        assert current == [state["video"][o - 1]], current
        tail = page.js("const items = [...document.querySelectorAll('#inlist li')];"
                       "return items.slice(-2).map(li => li.className + ':' + "
                       "(li.dataset.i === undefined ? '' : li.dataset.i));")
        assert tail[0].startswith("offhead") and tail[1].endswith(":0"), tail
        page.screenshot(os.path.join(opt.shots, "web-remote-phone-inputs-128.png"))
        check_layout(page, "inputs")

        # Search the input by its name, tap it: the switch reaches the line and the row, back in
        # the outputs, shows the new source.
        in_query = in_names[i]
        page.type("#insearch", in_query)
        wait_for(lambda: i in visible_inputs(page), 10, "the searched input")
        visible = visible_inputs(page)
        assert len(visible) < 128, "the input search hid nothing"
        for k in range(1, 129):
            assert (k in visible) == matching(in_query.lower().split(), k, in_names[k]), k
        assert shown(page, '#inlist li[data-i="0"]'), "Off is always offered"
        tap(page, '#inlist li[data-i="%d"] button' % i)
        wait_for(lambda: big_switch_command(o, i) in host.line_text(), 10, big_switch_command(o, i))
        wait_for(lambda: shown(page, "#outlist") and not shown(page, "#inlist"), 10,
                 "back to the outputs")
        wait_for(lambda: row_input(page, o) == str(i), 10, "the row on the new input")
        assert js_text(page, '#outlist li[data-o="%d"] .src' % o) == in_names[i]

        # The browser's Back returns from the inputs too.
        tap(page, '#outlist li[data-o="%d"] .pick' % o)
        wait_for(lambda: shown(page, "#inlist"), 10, "the inputs again")
        page.call("POST", "/back", {})
        wait_for(lambda: shown(page, "#outlist") and not shown(page, "#inlist"), 10,
                 "Back to the outputs")

        # Off asks first: Cancel sends nothing (the next switch is the first command for the
        # output), confirming sends the switch to 0.
        mark = len(host.line_text())
        tap(page, '#outlist li[data-o="%d"] .pick' % o)
        tap(page, '#inlist li[data-i="0"] button')
        wait_for(lambda: not page.js("return document.getElementById('confirm').hidden"), 10,
                 "the Off question")
        page.click("#confirm-cancel")
        wait_for(lambda: page.js("return document.getElementById('confirm').hidden"), 10,
                 "the question gone")
        assert shown(page, "#inlist"), "Cancel keeps the inputs open"
        tap(page, '#inlist li[data-i="5"] button')
        wait_for(lambda: big_switch_command(o, 5) in host.line_text()[mark:], 10,
                 big_switch_command(o, 5))
        sent = host.line_text()[mark:]
        assert big_switch_command(o, 0) not in sent[:sent.index(big_switch_command(o, 5))], sent
        wait_for(lambda: row_input(page, o) == "5", 10, "the row on input 5")
        tap(page, '#outlist li[data-o="%d"] .pick' % o)
        tap(page, '#inlist li[data-i="0"] button')
        wait_for(lambda: not page.js("return document.getElementById('confirm').hidden"), 10,
                 "the Off question")
        page.click("#confirm-ok")
        wait_for(lambda: big_switch_command(o, 0) in host.line_text()[mark:], 10,
                 big_switch_command(o, 0))
        wait_for(lambda: row_input(page, o) == "0", 10, "the row switched off")
        assert js_text(page, '#outlist li[data-o="%d"] .src' % o) == state["off"]

        # Favourites: pinned at the top, in number order, and kept across a reload.
        page.js("const s = document.getElementById('outsearch'); s.value = '';"
                "s.dispatchEvent(new Event('input'));")
        tap(page, '#outlist li[data-o="100"] .star')
        tap(page, '#outlist li[data-o="7"] .star')
        wait_for(lambda: visible_outputs(page)[:3] == [7, 100, 1], 10, "7 and 100 pinned")
        page.get(url)
        wait_for(lambda: page.js("return document.querySelectorAll('#outlist li[data-o]')"
                                 ".length") == 128, 10, "the list after a reload")
        assert visible_outputs(page)[:3] == [7, 100, 1], visible_outputs(page)[:5]
        tap(page, '#outlist li[data-o="7"] .star')
        wait_for(lambda: visible_outputs(page)[:3] == [100, 1, 2], 10, "7 unpinned")
        page.screenshot(os.path.join(opt.shots, "web-remote-phone-list-128.png"))
        # The grid is a tap away on the phone too, and the list comes back as it was.
        page.click('#views [data-view="grid"]')
        wait_for(lambda: page.js("return document.querySelectorAll('#grid button[data-o]')"
                                 ".length") > 0, 10, "the grid on the phone")
        page.screenshot(os.path.join(opt.shots, "web-remote-phone-grid-128.png"))
        page.click('#views [data-view="list"]')
        wait_for(lambda: shown(page, "#outlist"), 10, "the outputs again")
        assert visible_outputs(page)[:2] == [100, 1], visible_outputs(page)[:5]

        # A locked output is marked and refuses: its inputs do not open.
        host.send("lock 5")
        wait_for(lambda: page.js("return document.querySelector('#outlist li[data-o=\"5\"]')"
                                 ".classList.contains('locked')"), 10, "output 5 locked")
        tap(page, '#outlist li[data-o="5"] .pick')
        wait_for(lambda: "locked" in js_text(page, "#toast"), 10, "the locked message")
        assert not shown(page, "#inlist")
        host.send("unlock 5")
        wait_for(lambda: not page.js("return document.querySelector('#outlist li[data-o=\"5\"]')"
                                     ".classList.contains('locked')"), 10, "output 5 unlocked")

        # Take mode: an input tap arms the output, the row shows what is armed and nothing is
        # sent until Take.
        host.send("take on")
        wait_for(lambda: not page.js("return document.getElementById('takebar').hidden"), 10,
                 "the take bar")
        before = host.line_text()
        tap(page, '#outlist li[data-o="3"] .pick')
        tap(page, '#inlist li[data-i="9"] button')
        wait_for(lambda: page.js("return document.querySelector('#outlist li[data-o=\"3\"]')"
                                 ".classList.contains('armed')"), 10, "output 3 armed")
        assert shown(page, "#outlist")
        assert js_text(page, '#outlist li[data-o="3"] .next') == "→ " + in_names[9]
        assert js_text(page, "#take-text").startswith("1 ")
        assert host.line_text() == before, "an armed tap reached the switcher"
        page.click("#take-go")
        wait_for(lambda: big_switch_command(3, 9) in host.line_text(), 10, big_switch_command(3, 9))
        wait_for(lambda: row_input(page, 3) == "9", 10, "the taken route")
        assert not page.js("return document.querySelector('#outlist li[data-o=\"3\"]')"
                           ".classList.contains('armed')")
        host.send("take off")
        wait_for(lambda: page.js("return document.getElementById('takebar').hidden"), 10,
                 "the take bar gone")

        # Presets: a tab of the list; searched by name; a tap asks with what the preset switches
        # and, confirmed, runs it and reads it back.
        page.click('#listtabs [data-tab="presets"]')
        wait_for(lambda: shown(page, "#presets") and not shown(page, "#outlist"), 10,
                 "the presets tab")
        check_layout(page, "presets")
        page.type("#presetsearch", "lect")
        wait_for(lambda: not shown(page, '#presets button[data-row="1"]'), 10,
                 "the preset search")
        assert shown(page, '#presets button[data-row="2"]')
        lecture = page.js("return app.state.presets.find(p => p.row === 2);")
        assert lecture["name"] == "Lecture", lecture
        # The server names the pairs each preset switches.
        assert len(lecture["routes"]) == 6, lecture

        def run_preset(row, extra, told):
            """Taps the preset (adding the routes `extra` to what the server says it switches, in
            the same turn of the page's event loop), checks the question lists its routes, runs
            it and waits for `told` in the message."""
            page.js("const p = app.state.presets.find(p => p.row === arguments[0]);"
                    "p.routes = p.routes.concat(arguments[1]);"
                    "document.querySelector('#presets button[data-row=\"' + arguments[0] +"
                    " '\"]').click();", row, extra)
            wait_for(lambda: not page.js("return document.getElementById('confirm').hidden"),
                     10, "the preset question")
            preset = page.js("return app.state.presets.find(p => p.row === arguments[0]);", row)
            assert js_text(page, "#confirm-title") == preset["name"]
            lines = page.js("return [...document.querySelectorAll('#confirm-lines li')]"
                            ".map(li => li.textContent);")
            expected = ["%s ← %s" % (out_names[ro - 1], state["off"] if ri == 0 else in_names[ri])
                        for ro, ri in preset["routes"]]
            assert lines == expected, lines
            assert js_text(page, "#confirm-ok") == "Run"
            page.click("#confirm-ok")
            wait_for(lambda: told in js_text(page, "#toast"), 10, told)
            page.js("const p = app.state.presets.find(p => p.row === arguments[0]);"
                    "p.routes = p.routes.slice(0, p.routes.length - arguments[1]);",
                    row, len(extra))

        # A route the switcher does not show (here one the preset does not send) is named.
        run_preset(2, [[7, 8]],
                   "Lecture: the switcher does not show the preset's source on %s."
                   % out_names[6])
        # All its routes read back.
        run_preset(2, [], "Lecture: all 6 routes confirmed by the switcher.")
        page.click('#listtabs [data-tab="outputs"]')
        wait_for(lambda: [row_input(page, ro) for ro, _ in lecture["routes"]]
                 == [str(ri) for _, ri in lecture["routes"]], 10,
                 "the preset's routes in the rows")

        # (The checks of the layout below begin once the message over the page is gone.)
        wait_for(lambda: page.js("return getComputedStyle(document.getElementById('toast'))"
                                 ".opacity") == "0", 10, "the message gone")

        # Long names wrap inside their rows, also a long word: nothing overlaps or runs out
        # sideways, in the outputs and in the title and items of the inputs.
        long_out = "Auditorium ceiling projector " + "left_side_of_the_stage_" * 4
        long_in = "Presenter laptop HDMI " + "wallplate_at_the_lectern_" * 4
        page.js("app.state.outNames[0] = arguments[0]; app.state.inNames[1] = arguments[1];"
                "app.state.video[0] = 1; app.layoutRev++; renderView();", long_out, long_in)
        page.js("document.querySelector('main').scrollTo(0, 0)")
        assert js_text(page, '#outlist li[data-o="1"] .src') == long_in
        check_layout(page, "long names")
        tap(page, '#outlist li[data-o="1"] .pick')
        wait_for(lambda: shown(page, "#inlist"), 10, "the inputs of the long-named output")
        check_layout(page, "long names, inputs")
        assert js_text(page, '#inlist li[data-i="1"] .iname') == long_in, "the names changed"
        page.click("#inback")
        wait_for(lambda: shown(page, "#outlist"), 10, "the outputs again")

        # The same list in Traditional Chinese: no text over other text.
        page.js("const s = document.getElementById('lang'); s.value = 'zh-Hant';"
                "s.dispatchEvent(new Event('change'));")
        assert page.js("return document.getElementById('outsearch').placeholder") \
            == "搜尋輸出：名稱或編號"
        check_layout(page, "zh-Hant")
        print("phone browser test passed; screenshots in", opt.shots)
    finally:
        if page:
            page.close()
        driver.quit()
        host.stop()


if __name__ == "__main__":
    main()
