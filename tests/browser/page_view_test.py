"""The page of a run as a viewer, in headless Chromium at a user's window sizes (1366x768 and
1920x1080): what it shows where, and what a user's clicks and keys do.

For the scenario's page, at each window size:
  layout    the page fills the window without scrolling, with the map, every lane and the lines
            panel in sight;
  scale     the ruler's ticks, its handle, every lane's cursor and every lane item stand on one
            scale, x = left + (t - from) * width / span, and a press on the ruler at a tick seeks
            to the tick's time;
  marks     at the opening view no two marks of the stage cover each other and a click at each
            mark's middle reaches that mark; a legend names each shape;
  items     every lane item of the first minute, once the lanes are zoomed in as a click on a
            crowded item does, is clicked and seeks to its time; a chord's item marks the stage's
            line that caused it;
  keys      with the focus on the play button, the speed box, the ruler or a lane item, SPACE
            plays and pauses (and the page does not scroll), "n" goes to the next event and "."
            one frame on; in the search box the same keys are typing;
  search    a search lists the lines that hold the words and Enter seeks to the first;
  address   a seek writes #t=mm:ss.mmm into the address, a changed address seeks, a page opened at
            #t=01:20.000 opens there and one with no time in its address says so.
With --fresh-start the scenario holds a fresh start at that time: after it the player is two
entities, the first run's gone and the second's present, and the runs lane says "run 2".
With --hostile the page is made from a copy of the scenario whose file name is hostile markup:
the page must work and show the name as text.
Any console error and any request fail the test. A screenshot of each window size is kept in the
output folder. --plant NAME plants a fault in the page's script first (the CTest entries that
plant one expect the test to fail).

usage: page_view_test.py --sim LUMASET_SIM --scenario FILE --out DIR --name NAME
                         [--fresh-start MS] [--hostile] [--plant shifted-scale|dead-key|wrong-seek]
"""
import argparse
import os
import re
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lumaset_browser as browser  # noqa: E402

SIZES = [(1366, 768), (1920, 1080)]
HOSTILE_NAME = "<!--<script>'&\"x<title>.scn"  # a file name holds no "/"

# Faults of the kinds the page has had, planted into its script: text and replacement.
PLANTS = {
    "shifted-scale": ('style: "left:" + x0.toFixed(1) + "px;width:" + Math.max(x1 - x0, 3).toFixed(1) + "px;background-color:" + lane.lane.colour },\n                         parent);\n    item.setAttribute("aria-label", lane.lane.title + " at "',
                      'style: "left:" + (x0 + 6).toFixed(1) + "px;width:" + Math.max(x1 - x0, 3).toFixed(1) + "px;background-color:" + lane.lane.colour },\n                         parent);\n    item.setAttribute("aria-label", lane.lane.title + " at "'),
    "dead-key": ('n: () => stepEvent(true), ', ''),
    "wrong-seek": ('      seek(t);\n      followNow();\n      showCause(', '      seek(t + data.frameMs);\n      followNow();\n      showCause('),
}

GEOMETRY = """
const box = (n) => { const r = n.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };
const ruler = document.getElementById('ruler');
const middle = (n) => { const r = n.getBoundingClientRect(); return (r.left + r.right) / 2; };
return {
  viewport: [window.innerWidth, window.innerHeight],
  scroll: [document.scrollingElement.scrollWidth, document.scrollingElement.scrollHeight],
  map: box(document.getElementById('map')),
  lines: box(document.getElementById('lines')),
  lanes: [...document.querySelectorAll('[data-lane]')].map((l) => [l.getAttribute('data-lane'), box(l),
          middle(l.querySelector('.cursor')),
          [...l.querySelectorAll('.item:not(.many)')].map((i) => [Number(i.getAttribute('data-t')), i.getBoundingClientRect().left])]),
  ruler: box(ruler),
  ticks: [...ruler.querySelectorAll('.tick[data-tick]')].map((t) => [Number(t.getAttribute('data-tick')), t.getBoundingClientRect().left]),
  handle: middle(ruler.querySelector('.handle')),
  span: window.lumasetPage.timeSpan(),
  now: window.lumasetPage.nowMs(),
};
"""

MARKS = """
const marks = [];
const map = document.getElementById('map').getBoundingClientRect();
for (const node of document.querySelectorAll('[data-entity], [data-marker]')) {
  if (node.getAttribute('data-present') !== 'yes') continue;
  const r = (node.querySelector('.mark') || node.querySelector('polygon')).getBoundingClientRect();
  const x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
  if (x < map.left || x > map.right || y < map.top || y > map.bottom) continue;
  const hit = document.elementFromPoint(x, y);
  const reached = hit && hit.closest('[data-entity], [data-marker]');
  const id = (node.getAttribute('data-entity') || node.getAttribute('data-marker')) + ' run ' + (node.getAttribute('data-run') || '1');
  marks.push({id, box: [r.left, r.top, r.right, r.bottom], reached: reached === node});
}
return marks;
"""


def overlap(a, b, slack=0.5):
    return a[0] < b[2] - slack and b[0] < a[2] - slack and a[1] < b[3] - slack and b[1] < a[3] - slack


def check_layout(g, where, faults):
    width, height = g["viewport"]
    if g["scroll"][0] > width or g["scroll"][1] > height:
        faults.append(where + "the page scrolls: %s in a window of %s" % (g["scroll"], g["viewport"]))
    parts = [("the map", g["map"]), ("the lines panel", g["lines"])] + [("the %s lane" % name, b) for name, b, _, _ in g["lanes"]]
    for name, (l, t, r, b) in parts:
        if l < -0.5 or t < -0.5 or r > width + 0.5 or b > height + 0.5 or r - l < 10 or b - t < 10:
            faults.append(where + "%s is not in sight: %s in %s" % (name, [round(v) for v in (l, t, r, b)], g["viewport"]))
    if g["map"][3] - g["map"][1] < 250:
        faults.append(where + "the map is %d px high" % (g["map"][3] - g["map"][1]))


def check_scale(g, where, faults):
    """Everything on the time axis stands on the ruler's own scale."""
    start, end = g["span"]
    left, right = g["ruler"][0], g["ruler"][2]
    scale = (right - left) / (end - start)
    x_of = lambda t: left + (t - start) * scale  # noqa: E731
    if len(g["ticks"]) < 3:
        faults.append(where + "the ruler has %d ticks" % len(g["ticks"]))
    for t, x in g["ticks"]:
        if abs(x - x_of(t)) > 0.75:
            faults.append(where + "the ruler's tick at %d ms stands at x %.1f, not %.1f" % (t, x, x_of(t)))
    if abs(g["handle"] - x_of(g["now"])) > 0.75:
        faults.append(where + "the ruler's handle stands at x %.1f for %d ms, not %.1f" % (g["handle"], g["now"], x_of(g["now"])))
    for lane, _, cursor, items in g["lanes"]:
        if abs(cursor - x_of(g["now"])) > 0.75:
            faults.append(where + "the %s lane's cursor stands at x %.1f, the ruler's at %.1f" % (lane, cursor, x_of(g["now"])))
        for t, x in items:
            if t >= start and abs(x - x_of(t)) > 0.75:
                faults.append(where + "the %s lane's item of %d ms stands at x %.1f, not %.1f" % (lane, t, x, x_of(t)))
                break


def press_ruler_at_ticks(driver, g, where, faults):
    from selenium.webdriver.common.action_chains import ActionChains
    ruler = driver.find_element("id", "ruler")
    left, top, right, bottom = g["ruler"]
    start, end = g["span"]
    per_px = (end - start) / (right - left)
    for t, x in g["ticks"][1:3]:
        ActionChains(driver).move_to_element_with_offset(ruler, round(x - (left + right) / 2), 0).click().perform()
        got = driver.execute_script("return window.lumasetPage.nowMs()")
        if abs(got - t) > per_px * 1.5:
            faults.append(where + "a press on the ruler at its tick of %d ms seeks to %.0f" % (t, got))


def check_marks(driver, where, faults):
    driver.execute_script("document.dispatchEvent(new KeyboardEvent('keydown', {key: '0', bubbles: true}))")
    marks = driver.execute_script(MARKS)
    if not marks:
        faults.append(where + "no mark in the opening view")
    for i, a in enumerate(marks):
        if not a["reached"]:
            faults.append(where + "a click at the middle of %s does not reach it" % a["id"])
        for b in marks[i + 1:]:
            if overlap(a["box"], b["box"]):
                faults.append(where + "the marks of %s and %s cover each other" % (a["id"], b["id"]))
    shapes = driver.execute_script("return [...document.querySelectorAll('#legend [data-legend]')].map((n) => n.getAttribute('data-legend'))")
    for shape in ("player", "actor", "car", "marker", "spot"):
        if shape not in shapes:
            faults.append(where + "the legend does not name the %s" % shape)
    return len(marks)


def click_first_minute(driver, where, faults):
    """Clicks every lane item of the first minute and checks the time it seeks to, the lanes
    showing the first minute and, for each crowded item, what its click zooms in to."""
    from selenium.webdriver.common.action_chains import ActionChains
    done = set()

    def visible(from_ms, to_ms, crowded):
        return driver.execute_script("""
          const [from, to] = arguments, ruler = document.getElementById('ruler').getBoundingClientRect();
          return [...document.querySelectorAll(arguments[2] ? '.item.many' : '.item:not(.many)')].filter((i) => {
            const t = Number(i.getAttribute('data-t')), r = i.getBoundingClientRect();
            return t >= from && t < to && t < 60000 && r.right > ruler.left && r.left < ruler.right;
          }).map((i) => [i.closest('[data-lane]').getAttribute('data-lane'), Number(i.getAttribute('data-t')),
                         Number(i.getAttribute('data-until') || 0)]);""", from_ms, to_ms, crowded)

    def clicked(lane, t, crowded):
        """Finds the item again and clicks its middle; False when it is gone."""
        item = driver.execute_script(
            "return document.querySelector('[data-lane=\"' + arguments[0] + '\"] .item' + (arguments[2] ? '.many' : ':not(.many)') +"
            " '[data-t=\"' + arguments[1] + '\"]')", lane, str(t), crowded)
        if item is None:
            faults.append(where + "the %s lane's %sitem of %d ms is gone before its click" % (lane, "crowded " if crowded else "", t))
            return False
        ActionChains(driver).move_to_element(item).click().perform()
        return True

    def click_in(from_ms, to_ms, depth):
        span = driver.execute_script("return window.lumasetPage.timeSpan()")
        for lane, t, _ in visible(from_ms, to_ms, False):
            if (lane, t) in done:
                continue
            done.add((lane, t))
            if not clicked(lane, t, False):
                continue
            got = driver.execute_script("return window.lumasetPage.nowMs()")
            if got != t:
                faults.append(where + "a click on the %s lane's item of %d ms seeks to %s" % (lane, t, got))
                continue
            marked = driver.execute_script("const m = document.querySelector('#lines .marked'); return m ? m.textContent : ''")
            if lane == "chords" and "SAYS " not in marked:
                faults.append(where + "the chord item of %d ms marks %r, not the stage's line" % (t, marked.strip()))
            if not marked:
                faults.append(where + "a click on the %s lane's item of %d ms marks no line" % (lane, t))
        for lane, t, until in visible(from_ms, to_ms, True):
            if depth == 8:
                faults.append(where + "the %s lane's items from %d ms stay crowded after 8 zooms" % (lane, t))
                continue
            driver.execute_script("window.lumasetPage.showTimeSpan(arguments[0], arguments[1])", *span)
            if not clicked(lane, t, True):
                continue
            zoomed = driver.execute_script("return window.lumasetPage.timeSpan()")
            if not (zoomed[0] <= t and zoomed[1] >= until and zoomed[1] - zoomed[0] < span[1] - span[0]):
                faults.append(where + "a click on the crowded item of %d to %d ms shows %s" % (t, until, zoomed))
                continue
            click_in(t, until + 1, depth + 1)
        driver.execute_script("window.lumasetPage.showTimeSpan(arguments[0], arguments[1])", *span)

    driver.execute_script("window.lumasetPage.seek(0); window.lumasetPage.showTimeSpan(0, window.lumasetPage.endMs)")
    click_in(0, 60000, 0)
    if not done:
        faults.append(where + "no lane item in the first minute")
    return len(done)


def check_keys(driver, where, faults):
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.keys import Keys
    events = driver.execute_script("""
      const data = JSON.parse(document.getElementById('lumaset-data').textContent);
      return [...new Set([].concat(...data.lanes.map((l) => l.changes.map((c) => c[0]).filter((t) => t > 0))))].sort((a, b) => a - b);""")
    frame_ms = driver.execute_script("return JSON.parse(document.getElementById('lumaset-data').textContent).frameMs")
    targets = [("the play button", "#play"), ("the speed box", "#speed"), ("the ruler", "#ruler"), ("a lane item", ".item")]
    for name, target in targets:
        if not driver.execute_script("window.lumasetPage.seek(0); window.scrollTo(0, 0); const t = document.querySelector(arguments[0]);"
                                     "if (t) t.focus(); return t !== null && document.activeElement === t", target):
            faults.append(where + "%s cannot take the focus" % name)
            continue
        ActionChains(driver).send_keys("n").perform()
        got = driver.execute_script("return window.lumasetPage.nowMs()")
        if got != events[0]:
            faults.append(where + "'n' with the focus on %s goes to %s, not the first event at %d" % (name, got, events[0]))
        ActionChains(driver).send_keys(".").perform()
        got2 = driver.execute_script("return window.lumasetPage.nowMs()")
        if got2 != got + frame_ms:
            faults.append(where + "'.' with the focus on %s goes from %s to %s" % (name, got, got2))
        ActionChains(driver).send_keys(Keys.SPACE).perform()
        playing = driver.execute_script("return document.getElementById('play').textContent")
        ActionChains(driver).send_keys(Keys.SPACE).perform()
        paused = driver.execute_script("return [document.getElementById('play').textContent, document.scrollingElement.scrollTop]")
        if playing != "pause" or paused[0] != "play" or paused[1] != 0:
            faults.append(where + "SPACE twice with the focus on %s: %r then %r, the page scrolled by %s" % (name, playing, paused[0], paused[1]))
    search = driver.find_element("id", "search")
    search.clear()
    driver.execute_script("window.lumasetPage.seek(0)")
    search.send_keys("n.")
    if driver.execute_script("return window.lumasetPage.nowMs()") != 0 or search.get_attribute("value") != "n.":
        faults.append(where + "keys typed in the search box acted as shortcuts")
    search.clear()


def check_search(driver, where, faults, words, first_time):
    from selenium.webdriver.common.keys import Keys
    search = driver.find_element("id", "search")
    search.clear()
    search.send_keys(words)
    search.send_keys(Keys.ENTER)
    matches = driver.execute_script("return [...document.querySelectorAll('#matches button')].map((b) => b.textContent)")
    if not matches or any(words.lower() not in m.lower() for m in matches):
        faults.append(where + "a search for %r lists %s" % (words, matches[:3]))
    got = driver.execute_script("return window.lumasetPage.nowMs()")
    if got != first_time:
        faults.append(where + "Enter in a search for %r seeks to %s, not the first line's %d" % (words, got, first_time))
    search.clear()
    search.send_keys(Keys.ESCAPE)


def check_address(driver, page, where, faults):
    driver.execute_script("window.lumasetPage.seek(83250)")
    time.sleep(0.6)
    if not driver.current_url.endswith("#t=01:23.250"):
        faults.append(where + "after a seek to 83250 ms the address is %s" % driver.current_url)
    driver.execute_script("window.location.hash = '#t=00:30.500'")
    time.sleep(0.2)
    if driver.execute_script("return window.lumasetPage.nowMs()") != 30500:
        faults.append(where + "a changed address #t=00:30.500 shows %s" % driver.execute_script("return window.lumasetPage.nowMs()"))
    for address, want in (("#t=01:20.000", 80000), ("#t=80000", 80000), ("#t=1:20.5", 80500)):
        browser.load(driver, page, address)
        got = driver.execute_script("return window.lumasetPage.nowMs()")
        if got != want:
            faults.append(where + "the page opened at %s shows %s ms" % (address, got))
    browser.load(driver, page, "#t=soon")
    shown = driver.execute_script("return [window.lumasetPage.nowMs(), window.lumasetPage.endMs, document.getElementById('notice').textContent]")
    if shown[0] != shown[1] or not shown[2]:
        faults.append(where + "the page opened at #t=soon shows %s ms and says %r" % (shown[0], shown[2]))


def check_fresh_start(driver, at, faults):
    after = browser.snapshot(driver, at + 2000)
    runs = driver.execute_script("return [...document.querySelectorAll('[data-entity=player]')].map((n) => [n.getAttribute('data-run'), n.getAttribute('data-present')])")
    if sorted(runs) != [["1", "no"], ["2", "yes"]]:
        faults.append("after the fresh start the player is %s (run, present), not the first run's gone and the second's present" % runs)
    if after["lanes"].get("runs") != "run 2":
        faults.append("after the fresh start the runs lane shows %r" % after["lanes"].get("runs"))
    before = browser.snapshot(driver, at - 1000)
    runs = driver.execute_script("return [...document.querySelectorAll('[data-entity=player]')].map((n) => [n.getAttribute('data-run'), n.getAttribute('data-present')])")
    if sorted(runs) != [["1", "yes"], ["2", "no"]] or before["lanes"].get("runs") != "run 1":
        faults.append("before the fresh start the player is %s and the runs lane shows %r" % (runs, before["lanes"].get("runs")))


def first_line_with(timeline, words):
    for line in timeline.splitlines():
        match = re.match(r"(\d+):(\d\d)\.(\d\d\d)  (.*)", line)
        if match and words.lower() in match.group(4).lower():
            return int(match.group(1)) * 60000 + int(match.group(2)) * 1000 + int(match.group(3))
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sim", required=True)
    parser.add_argument("--scenario", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--name", required=True)
    parser.add_argument("--fresh-start", type=int)
    parser.add_argument("--hostile", action="store_true")
    parser.add_argument("--plant", choices=sorted(PLANTS))
    parser.add_argument("--search", default="SAYS chord")
    options = parser.parse_args()
    os.makedirs(options.out, exist_ok=True)
    scenario = options.scenario
    if options.hostile:
        scenario = os.path.join(options.out, HOSTILE_NAME)
        shutil.copyfile(options.scenario, scenario)
    page = os.path.join(options.out, options.name + ".html")
    timeline = browser.run([options.sim, scenario, "--html", page])
    if options.plant:
        text, replacement = PLANTS[options.plant]
        with open(page, encoding="utf-8") as held:
            html = held.read()
        if text not in html:
            browser.fail("the fault %s cannot be planted: its text is not in the page" % options.plant)
        with open(page, "w", encoding="utf-8") as held:
            held.write(html.replace(text, replacement, 1))
    first_found = first_line_with(timeline, options.search)

    driver = browser.start_or_fail()
    faults, figures = [], []
    try:
        for width, height in SIZES:
            where = "%dx%d: " % (width, height)
            browser.set_viewport(driver, width, height)
            browser.load(driver, page)
            if options.hostile:
                shown = driver.execute_script("return [document.querySelector('h1').textContent, document.title]")
                want = "Lumaset: " + scenario
                if shown != [want, want]:
                    faults.append(where + "the hostile name is shown as %r, not %r" % (shown, want))
            g = driver.execute_script(GEOMETRY)
            check_layout(g, where, faults)
            check_scale(g, where, faults)
            marks = check_marks(driver, where, faults)
            driver.save_screenshot(os.path.join(options.out, "%s_%dx%d.png" % (options.name, width, height)))
            press_ruler_at_ticks(driver, g, where, faults)
            clicked = click_first_minute(driver, where, faults)
            check_scale(driver.execute_script(GEOMETRY), where + "zoomed in: ", faults)
            check_keys(driver, where, faults)
            if first_found is not None:
                check_search(driver, where, faults, options.search, first_found)
            if options.fresh_start:
                check_fresh_start(driver, options.fresh_start, faults)
            figures.append("%s%d marks apart, %d items clicked" % (where, marks, clicked))
        if driver.execute_script("return window.lumasetPage.endMs") > 84000:
            check_address(driver, page, "address: ", faults)
        faults += ["console error: " + message for message in browser.console_errors(driver)]
        faults += ["network request: " + url for url in browser.requests(driver, browser.page_url(page))]
    finally:
        browser.stop(driver)
    for fault in faults[:60]:
        print(fault)
    if faults:
        browser.fail("%d faults in %s" % (len(faults), page))
    print("%s: %s; no console error, no request" % (options.name, "; ".join(figures)))


if __name__ == "__main__":
    main()
