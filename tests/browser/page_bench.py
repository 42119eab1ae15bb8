"""How the page of a long run answers while it is scrubbed, in headless Chromium (./dev.sh bench).

The page of a run (lumaset-sim --html) is opened offline, at a 1920x1080 window; then
  seek     lumaset-page.seek(t) to times spread over the run, in a shuffled order, each timed
           from the start of a frame, where the seek runs, until that frame is painted: the
           seek, the style, the layout and the paint of the map and the lanes it changed;
  frame    the time between two frames while the time is dragged across the whole run, one
           step a frame, as the ruler's drag seeks at each move.
Each figure prints its median, its 95th percentile and its goal for the 95th percentile, and
"met" or "MISSED"; a missed goal makes the program exit with status 1 (--report-only prints
and exits 0). Console errors and requests fail it as they fail the browser tests.

usage: page_bench.py --sim LUMASET_SIM --scenario FILE --out DIR [--report-only]
"""
import argparse
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lumaset_browser as browser  # noqa: E402

SEEKS = 200
FRAMES = 300
GOALS_MS = {"seek": 16.0, "frame": 50.0}  # the 95th percentile: a seek within a frame, 20 frames a second

# Each seek runs at the start of a frame; a message posted then is handled once the frame's
# style, layout and paint are done.
SEEK_TIMES = """
const done = arguments[arguments.length - 1], times = arguments[0], page = window.lumasetPage, spent = [];
const painted = new MessageChannel();
let i = 0, start = 0;
painted.port1.onmessage = () => {
  spent.push(performance.now() - start);
  if (++i === times.length) return done(spent);
  requestAnimationFrame(step);
};
function step() {
  start = performance.now();
  page.seek(times[i]);
  painted.port2.postMessage(0);
}
requestAnimationFrame(step);
"""

# Drags the time across the run, one step a frame, and gives the times between frames.
DRAG = """
const done = arguments[arguments.length - 1], frames = arguments[0], page = window.lumasetPage;
const stamps = [];
let i = 0;
function step(stamp) {
  stamps.push(stamp);
  if (i === frames) {
    const gaps = [];
    for (let k = 1; k < stamps.length; ++k) gaps.push(stamps[k] - stamps[k - 1]);
    return done(gaps);
  }
  page.seek(page.endMs * i / frames);
  ++i;
  requestAnimationFrame(step);
}
requestAnimationFrame(step);
"""


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sim", required=True)
    parser.add_argument("--scenario", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--report-only", action="store_true")
    options = parser.parse_args()
    os.makedirs(options.out, exist_ok=True)
    page = os.path.join(options.out, "page.html")
    browser.run([options.sim, options.scenario, "-q", "--html", page])
    print("page of %s: %.1f MB" % (options.scenario, os.path.getsize(page) / 1e6))

    driver = browser.start_or_fail()
    try:
        browser.set_viewport(driver, 1920, 1080)
        browser.load(driver, page)
        driver.set_script_timeout(300)
        end = driver.execute_script("return window.lumasetPage.endMs")
        times = [end * i // SEEKS for i in range(SEEKS + 1)]
        random.Random(7).shuffle(times)
        figures = {"seek": driver.execute_async_script(SEEK_TIMES, times),
                   "frame": driver.execute_async_script(DRAG, FRAMES)}
        driver.save_screenshot(os.path.join(options.out, "page.png"))
        faults = ["console error: " + m for m in browser.console_errors(driver)]
        faults += ["network request: " + u for u in browser.requests(driver, browser.page_url(page))]
    finally:
        browser.stop(driver)
    for fault in faults:
        print(fault)
    missed = bool(faults)
    for name, values in figures.items():
        p95 = percentile(values, 0.95)
        met = p95 <= GOALS_MS[name]
        missed = missed or not met
        print("%-6s median %7.2f ms  p95 %7.2f ms  max %7.2f ms  goal p95 <= %.0f ms  %s"
              % (name, percentile(values, 0.5), p95, max(values), GOALS_MS[name], "met" if met else "MISSED"))
    if missed and not options.report_only:
        sys.exit(1)


if __name__ == "__main__":
    main()
