"""A page of a known scenario in headless Chromium, held to the simulator's --state.

The test runs lumaset-sim on the scenario once for the page (--html) and its timeline (--all),
and once for each chosen time with the scenario cut there (--state). In the browser, offline, it
seeks the page to each time and checks through the DOM that every entity stands where --state
puts it and is present as --state has it, and that each lane shows what the state (the texts,
the fades, the clock, the weather) or the scenario (the keys held) says, or what the test
expects of it (--expect). Entities named by the stage are found by the text that named them
(--named). Then the view: framed, zoomed in and panned by the page's keys, no two labels overlap
and none leaves the map, and a pan moves every mark alike. Any console error and any request the
page makes fail the test. One screenshot of
the page at the last time is kept as NAME.png in the output folder.

usage: page_test.py --sim LUMASET_SIM --scenario FILE --out DIR --name NAME --at T[,T...]
                    [--expect "T LANE=WHAT"]... [--named "NAME=TEXTKEY"]...
"""
import argparse
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lumaset_browser as browser  # noqa: E402

# The weather lane's words: the emphasised word of the stage's status text for each weather
# ("Weather now set to ~b~CLOUDY~h~."), in lower case.
WEATHERS = ["sunny", "cloudy", "rainy", "foggy", "extra sunny", "stormy"]


# The scenario's other names for three keys, and the names --keys gives them.
KEY_NAMES = {"PAGEUP": "PRIOR", "PAGEDOWN": "NEXT", "BACKSPACE": "BACK"}


def key_name(word):
    return KEY_NAMES.get(word.upper(), word.upper())


def scenario_lines(path):
    with open(path, encoding="utf-8-sig") as scenario:
        return scenario.read().splitlines()


def cut_at(lines, ms):
    """The scenario with its run ending at ms, the events from ms on left out."""
    kept = []
    for line in lines:
        words = line.split()
        if words[:1] == ["run"]:
            continue
        if words[:1] == ["at"] and int(words[1]) >= ms:
            continue
        kept.append(line)
    return "\n".join(kept + ["run %d" % ms]) + "\n"


def keys_held(lines, ms):
    """The keys the scenario holds down at ms, in the order they went down."""
    changes = []  # (time, order, down, keys)
    for order, line in enumerate(lines):
        words = line.split("#")[0].split()
        if len(words) < 4 or words[0] != "at":
            continue
        at = int(words[1])
        if words[2] in ("down", "up"):
            changes.append((at, order, words[2] == "down", words[3:]))
        elif words[2] == "press":
            keys = words[3:words.index("for")]
            changes.append((at, order, True, keys))
            changes.append((at + int(words[words.index("for") + 1]), order, False, keys))
    held = []
    for at, _, down, keys in sorted(changes):
        if at > ms:
            break
        for key in map(key_name, keys):
            if down and key not in held:
                held.append(key)
            if not down and key in held:
                held.remove(key)
    return "+".join(held) if held else "none"


def state_entities(state):
    entities = {"player": state["player"]["position"]}
    for kind, listed in (("actor", state["actors"]), ("car", state["cars"])):
        for entity in listed:
            entities["%s %s" % (kind, entity["handle"])] = entity["position"]
    return entities


def lanes_of_state(state):
    texts = [text["style"] + ": " + text["shown"] for text in state["textsOnScreen"]]
    fading, faded = state["fading"], state["screenFaded"]
    clock = state["clock"]
    return {
        "texts": " | ".join(texts) if texts else "none",
        "fades": "fading" if fading else ("black" if faded else "clear"),
        "clock": "%02d:%02d" % (int(clock["hours"]), int(clock["minutes"])),
        "weather": WEATHERS[int(state["weather"])],
        "takes": "none",
    }


def named_handles(timeline, named):
    """For NAME=TEXTKEY: the actor or car created last before the text TEXTKEY first shows."""
    handles = {}
    for name, key in named:
        shown = timeline.find("  (%s, " % key)
        if shown < 0:
            browser.fail("the timeline never shows the text %s that names %s" % (key, name))
        created = list(re.finditer(r"-> (actor|car) (\d+) \(model", timeline[:shown]))
        if not created:
            browser.fail("nothing was created before the text %s that names %s" % (key, name))
        handles[name] = "%s %s" % created[-1].group(1, 2)
    return handles


def check_at(ms, shown, state, lines, expected, handles, faults):
    where = "at %d ms: " % ms
    if shown["now"] != ms:
        faults.append(where + "the page shows %s" % shown["now"])
    # An entity of a run before a fresh start stands beside the one of the same handle after it:
    # the one in the world speaks for the handle.
    on_page = {}
    for entity in sorted(shown["entities"], key=lambda entity: entity["present"] == "yes"):
        on_page[entity["entity"]] = entity
    in_state = state_entities(state)
    for handle, position in in_state.items():
        entity = on_page.get(handle)
        if entity is None:
            faults.append(where + "%s stands in the state but not on the page" % handle)
            continue
        if entity["present"] != "yes":
            faults.append(where + "%s is in the world but the page has it absent" % handle)
        page_position = (entity["x"], entity["y"], entity["z"])
        state_position = (position["x"], position["y"], position["z"])
        if page_position != state_position:
            faults.append(where + "%s stands at %s on the page, at %s in the state" % (handle, page_position, state_position))
    for handle, entity in on_page.items():
        if entity["present"] == "yes" and handle not in in_state:
            faults.append(where + "%s is on the page but not in the state" % handle)
    lanes = lanes_of_state(state)
    lanes["keys"] = keys_held(lines, ms)
    lanes.update(expected.get(ms, {}))
    for lane, want in lanes.items():
        got = shown["lanes"].get(lane)
        if got != want:
            faults.append(where + "the %s lane shows %r, expected %r" % (lane, got, want))
    for name, handle in handles.items():
        if handle not in in_state:
            continue
        carrying = [entity["entity"] for entity in shown["entities"] if entity["name"] == name]
        if carrying != [handle]:
            faults.append(where + "%r is carried by %s on the page, by %s in the run" % (name, carrying, handle))


# Presses keys of the page's view (document key events, as a user's keyboard sends them), then
# gives what the map shows: the box of every visible label and where each present entity's mark
# stands, in the page's pixels, and the map's own box.
VIEW_AFTER_KEYS = """
for (const key of arguments[0]) document.dispatchEvent(new KeyboardEvent('keydown', {key: key, bubbles: true}));
const box = (node) => { const r = node.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };
const map = document.getElementById('map');
const labels = [...map.querySelectorAll('text')].filter((t) =>
    t.getAttribute('visibility') !== 'hidden' && t.closest('[visibility=hidden]') === null && t.textContent &&
    !t.closest('.scale')).map((t) => [t.textContent, box(t)]);
const marks = {};
for (const node of map.querySelectorAll('[data-entity]'))
  if (node.getAttribute('data-present') === 'yes') {
    const r = box(node.firstElementChild);
    marks[node.getAttribute('data-entity')] = [(r[0] + r[2]) / 2, (r[1] + r[3]) / 2];
  }
return {map: box(map), labels: labels, marks: marks};
"""

def check_view(driver, faults):
    """Labels never overlap and never leave the map, framed, zoomed in and panned; a pan moves
    every mark by the same distance."""
    views = {}
    for name, keys in [("framed", ["0"]), ("zoomed in", ["+", "+"]), ("panned", ["ArrowLeft"])]:
        views[name] = view = driver.execute_script(VIEW_AFTER_KEYS, keys)
        left, top, right, bottom = view["map"]
        labels = view["labels"]
        for text, (l, t, r, b) in labels:
            if l < left - 0.5 or t < top - 0.5 or r > right + 0.5 or b > bottom + 0.5:
                faults.append("%s: the label %r leaves the map" % (name, text))
        for i, (text_a, a) in enumerate(labels):
            for text_b, b in labels[i + 1:]:
                if a[0] < b[2] - 0.5 and b[0] < a[2] - 0.5 and a[1] < b[3] - 0.5 and b[1] < a[3] - 0.5:
                    faults.append("%s: the labels %r and %r overlap" % (name, text_a, text_b))
    before, after = views["zoomed in"]["marks"], views["panned"]["marks"]
    moves = {entity: (after[entity][0] - x, after[entity][1] - y) for entity, (x, y) in before.items() if entity in after}
    distinct = {(round(dx, 1), round(dy, 1)) for dx, dy in moves.values()}
    if len(distinct) > 1 or (distinct and distinct == {(0.0, 0.0)}):
        faults.append("a pan moved the marks by %s, not all by one distance" % sorted(distinct))
    driver.execute_script(VIEW_AFTER_KEYS, ["0"])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sim", required=True)
    parser.add_argument("--scenario", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--name", required=True)
    parser.add_argument("--at", required=True)
    parser.add_argument("--expect", action="append", default=[])
    parser.add_argument("--named", action="append", default=[])
    options = parser.parse_args()
    os.makedirs(options.out, exist_ok=True)
    lines = scenario_lines(options.scenario)
    times = [int(t) for t in options.at.split(",")]
    expected = {}
    for item in options.expect:
        at, rest = item.split(" ", 1)
        lane, what = rest.split("=", 1)
        expected.setdefault(int(at), {})[lane] = what
    named = [tuple(item.split("=", 1)) for item in options.named]

    page = os.path.join(options.out, options.name + ".html")
    timeline = browser.run([options.sim, options.scenario, "--all", "--html", page])
    handles = named_handles(timeline, named)
    states = {}
    for ms in times:
        cut = os.path.join(options.out, "%s_%d.scn" % (options.name, ms))
        with open(cut, "w") as out:
            out.write(cut_at(lines, ms))
        state = os.path.join(options.out, "%s_%d.json" % (options.name, ms))
        browser.run([options.sim, cut, "-q", "--state", state])
        with open(state) as text:
            states[ms] = json.loads(text.read(), parse_float=str, parse_int=str)

    driver = browser.start_or_fail()
    faults = []
    try:
        browser.load(driver, page)
        for ms in times:
            check_at(ms, browser.snapshot(driver, ms), states[ms], lines, expected, handles, faults)
        check_view(driver, faults)
        driver.save_screenshot(os.path.join(options.out, options.name + ".png"))
        faults += ["console error: " + message for message in browser.console_errors(driver)]
        faults += ["network request: " + url for url in browser.requests(driver, browser.page_url(page))]
    finally:
        browser.stop(driver)
    for fault in faults:
        print(fault)
    if faults:
        browser.fail("%d faults in %s" % (len(faults), page))
    print("%s: %d times checked, %d entities named, no console error, no request" % (options.name, len(times), len(handles)))


if __name__ == "__main__":
    main()
