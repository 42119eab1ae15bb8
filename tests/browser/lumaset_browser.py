"""Headless Chromium for the page of a run (lumaset-sim --html), driven through Debian's
chromium-driver and python3-selenium, with the network off.

What every browser test and the page benchmark share: starting the browser (a clear failure when
it cannot start), loading a page and waiting until it is ready, reading its entities and lanes
after a seek, and what the page asked of the network and said on its console.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
READY_SECONDS = 120  # the longest wait for the page to become ready, on a loaded machine


class BrowserCannotStart(Exception):
    pass


def fail(message):
    print("FAILED: " + message, file=sys.stderr)
    sys.exit(1)


def start():
    """The browser, headless, offline, logging its console and its network. Raises
    BrowserCannotStart with the reason."""
    for path in (CHROMIUM, CHROMEDRIVER):
        if not os.access(path, os.X_OK):
            raise BrowserCannotStart(path + " is missing (Debian: chromium, chromium-driver; ./dev.sh installs them)")
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
    except ImportError as error:
        raise BrowserCannotStart("selenium cannot be imported by " + sys.executable + " (Debian: python3-selenium): " + str(error))
    profile = tempfile.mkdtemp(prefix="lumaset_chromium_")
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--no-first-run", "--no-default-browser-check", "--disable-extensions",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--disable-default-apps", "--window-size=1400,1000", "--user-data-dir=" + profile):
        options.add_argument(argument)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
    try:
        driver = webdriver.Chrome(service=Service(executable_path=CHROMEDRIVER), options=options)
    except Exception as error:  # selenium says why in its own exception types
        shutil.rmtree(profile, ignore_errors=True)
        reason = str(error).split("\nStacktrace")[0].strip()
        raise BrowserCannotStart("Chromium (%s, driven by %s) did not start: %s" % (CHROMIUM, CHROMEDRIVER, reason))
    driver.lumaset_profile = profile
    driver.execute_cdp_cmd("Network.enable", {})
    driver.execute_cdp_cmd("Network.emulateNetworkConditions",
                           {"offline": True, "latency": 0, "downloadThroughput": 0, "uploadThroughput": 0})
    return driver


def stop(driver):
    profile = driver.lumaset_profile
    driver.quit()
    shutil.rmtree(profile, ignore_errors=True)


def start_or_fail():
    try:
        return start()
    except BrowserCannotStart as error:
        fail(str(error))


def page_url(path):
    return "file://" + os.path.abspath(path)


def set_viewport(driver, width, height):
    """The page's window, as a user's screen of that size gives it."""
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})


def load(driver, path, fragment=""):
    """Opens the page (at its address with `fragment`, "#t=01:20.000") afresh and waits until it
    says it is ready (window.lumasetPage)."""
    from selenium.webdriver.support.ui import WebDriverWait
    from selenium.common.exceptions import TimeoutException
    driver.get("about:blank")  # the same page at another fragment would not load again
    driver.get_log("performance")  # what the browser's own start-up pages asked for is not the page's
    driver.get_log("browser")
    driver.get(page_url(path) + fragment)
    try:
        WebDriverWait(driver, READY_SECONDS, poll_frequency=0.05).until(
            lambda d: d.execute_script("return typeof window.lumasetPage === 'object' && window.lumasetPage !== null"))
    except TimeoutException:
        fail("the page %s was not ready within %d s; its console: %s" % (path, READY_SECONDS, console_errors(driver)))


# Moves the page to a time and reads back, in one script, what every entity and lane shows.
SNAPSHOT = """
const page = window.lumasetPage;
page.seek(arguments[0]);
const entities = Array.from(document.querySelectorAll('[data-entity]')).map(e => ({
  entity: e.getAttribute('data-entity'), name: e.getAttribute('data-name'),
  x: e.getAttribute('data-x'), y: e.getAttribute('data-y'), z: e.getAttribute('data-z'),
  present: e.getAttribute('data-present')}));
const lanes = {};
for (const lane of document.querySelectorAll('[data-lane]')) lanes[lane.getAttribute('data-lane')] = lane.getAttribute('data-now');
return {now: page.nowMs(), endMs: page.endMs, entities, lanes};
"""


def snapshot(driver, ms):
    return driver.execute_script(SNAPSHOT, ms)


def console_errors(driver):
    return [entry["message"] for entry in driver.get_log("browser") if entry.get("level") == "SEVERE"]


def requests(driver, own_url):
    """Every request the page made, but for the page itself."""
    asked = []
    for entry in driver.get_log("performance"):
        message = json.loads(entry["message"]).get("message", {})
        if message.get("method") != "Network.requestWillBeSent":
            continue
        url = message.get("params", {}).get("request", {}).get("url", "")
        if url.split("#")[0] != own_url:
            asked.append(url)
    return asked


def run(command):
    """Runs a program of the project; its failure fails the test, with what it said."""
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        fail("%s ended with status %d: %s" % (" ".join(command), done.returncode, done.stderr.strip()))
    return done.stdout
