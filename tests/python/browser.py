"""Debian's chromium, headless, driven by selenium: the browser the page tests use."""

import json
import os
import re
import shutil
import tempfile

import pytest

CHROMIUM_FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update", "--disable-sync"]


def chromium():
    """A headless chromium with a fresh profile; the caller quits it (see `closing`)."""
    if not (shutil.which("chromium") and shutil.which("chromedriver")):
        pytest.skip("Debian's chromium and chromium-driver are not installed (they are in ./dev's package list)")
    webdriver = pytest.importorskip("selenium.webdriver", reason="python3-selenium is not installed")
    from selenium.webdriver.chrome.service import Service

    options = webdriver.ChromeOptions()
    profile = tempfile.mkdtemp(prefix="tessik-chromium-")
    for flag in [*CHROMIUM_FLAGS, f"--user-data-dir={profile}", "--window-size=900,1000",
                 "--force-device-scale-factor=1"]:
        options.add_argument(flag)
    options.binary_location = shutil.which("chromium")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    # The browser is no part of what is tested: a sanitizer runtime preloaded into this
    # process (the sanitizer gate) must not reach chromedriver and chromium.
    env = {name: value for name, value in os.environ.items() if name != "LD_PRELOAD"}
    driver = webdriver.Chrome(options=options, service=Service(shutil.which("chromedriver"), env=env))
    driver.tessik_profile = profile
    return driver


def closing(driver):
    driver.quit()
    shutil.rmtree(driver.tessik_profile, ignore_errors=True)


def console_problems(driver):
    """What the page wrote to the console at warning level or above."""
    return [entry for entry in driver.get_log("browser") if entry["level"] in ("SEVERE", "WARNING")]


def page_data(html):
    """The data a replay page carries."""
    text = re.search(r'<script id="data" type="application/json">(.*?)</script>', html, re.S)[1]
    return json.loads(text)
