"""The live view of a run and driving by hand, in a real browser (Debian's chromium,
headless): the page follows the simulator as it runs and becomes the replay at the end;
its server listens on loopback, refuses other origins without the token and ends with
its command."""

import pathlib
import socket
import statistics
import subprocess
import sys
import time
import urllib.error
import urllib.parse
import urllib.request

import pytest

from browser import chromium, closing, console_problems, page_data

BOARD = pathlib.Path(__file__).resolve().parents[2] / "examples" / "boards" / "wall_stop.toml"

CIRCLES = """\
import time
import devio
left, right = devio.Motor(0), devio.Motor(1)
left.set_speed(40)
right.set_speed(60)
while True:
    time.sleep(0.02)
"""

WAITS_FOR_THE_BUTTON = """\
import time
import devio
button = devio.DigitalSensor(0)
while not button.read():
    time.sleep(0.02)
left, right = devio.Motor(0), devio.Motor(1)
left.set_speed(50)
right.set_speed(50)
time.sleep(1)
"""


@pytest.fixture(scope="module")
def browser():
    driver = chromium()
    yield driver
    closing(driver)


def start(tmp_path, *args, program=None):
    """`python -m devio.sim ARGS` with its live view; returns the process and the URL it printed."""
    if program is not None:
        (tmp_path / "program.py").write_text(program)
        args = ("run", str(tmp_path / "program.py"), *args)
    process = subprocess.Popen([sys.executable, "-m", "devio.sim", *args], cwd=tmp_path, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
    for line in process.stdout:
        if line.startswith("live view: "):
            return process, line.split(": ", 1)[1].strip()
    process.wait()
    pytest.fail(f"no live view: {process.stderr.read()}")


def wait_for(browser, script, timeout=20.0):
    """Polls `script` in the page until it returns something true; returns that."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = browser.execute_script(script)
        if value:
            return value
        time.sleep(0.05)
    pytest.fail(f"page never got there: {script}")


def refused(port):
    with socket.socket() as probe:
        return probe.connect_ex(("127.0.0.1", port)) != 0


def finished(process, timeout=60):
    out, err = process.communicate(timeout=timeout)
    assert process.returncode == 0, err
    return out


def test_live_page_follows_the_run_survives_reopening_and_becomes_the_replay(tmp_path, browser):
    process, url = start(tmp_path, "--live", "--pace", "1", "--seconds", "6", program=CIRCLES)
    port = urllib.parse.urlsplit(url).port
    try:
        browser.get(url)
        wait_for(browser, "return window.liveStats && window.liveStats.frames >= 20")
        # The robot is drawn at the newest sample, a few ms after the simulator was there.
        drawn = browser.execute_script("return {lags: window.liveStats.lags, title: document.title}")
        assert statistics.median(drawn["lags"]) < 100, drawn["lags"]
        assert "live" in drawn["title"]
        shown = float(browser.execute_script("return document.getElementById('robot').dataset.time"))

        # Closing the page leaves the run going; a new page picks it up where it is.
        browser.get("about:blank")
        time.sleep(0.5)
        assert process.poll() is None
        browser.get(url)
        wait_for(browser, "return window.liveStats && window.liveStats.frames >= 5")
        assert float(browser.execute_script("return document.getElementById('robot').dataset.time")) > shown + 0.5

        # The end: the page becomes the replay of the whole run, with no server behind it.
        wait_for(browser, "return document.body.dataset.ended === '1'")
        out = finished(process)
        assert "outcome        time limit" in out
        assert "live" not in browser.title and browser.find_element("id", "clock").text.endswith("6.00 s")
        assert refused(port), "the server ended with its command"
        origins = browser.execute_script(
            "return performance.getEntriesByType('resource').map(e => new URL(e.name).origin)")
        assert set(origins) <= {f"http://127.0.0.1:{port}"}, origins
        assert console_problems(browser) == []
    finally:
        process.kill()
        process.wait()


def request(url, headers=None):
    try:
        with urllib.request.urlopen(urllib.request.Request(url, headers=headers or {}), timeout=10) as answer:
            return answer.status
    except urllib.error.HTTPError as error:
        return error.code


def test_server_refuses_strangers_and_never_waits_for_a_page(tmp_path):
    process, url = start(tmp_path, "--live", "--pace", "4", "--seconds", "6", program=CIRCLES)
    split = urllib.parse.urlsplit(url)
    bare = f"http://127.0.0.1:{split.port}"
    try:
        assert split.hostname == "127.0.0.1" and len(urllib.parse.parse_qs(split.query)["token"][0]) >= 16
        # Another origin, or another name for this machine, without the token: refused.
        assert request(bare + "/events", {"Origin": "http://elsewhere.example"}) == 403
        assert request(bare + "/", {"Host": f"rebound.example:{split.port}"}) == 403
        assert request(bare + "/events?token=wrong", {"Origin": "http://elsewhere.example"}) == 403
        # The token opens the door from anywhere; the page's own origin needs none on loopback.
        assert request(url, {"Origin": "http://elsewhere.example"}) == 200
        assert request(bare + "/", {"Origin": bare}) == 200
        # A page that stops reading (paused, hidden) never holds up the run.
        with socket.create_connection(("127.0.0.1", split.port)) as stalled:
            stalled.sendall(f"GET /events?{split.query} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n".encode())
            out = finished(process)
        assert "outcome        time limit" in out
        assert refused(split.port)
    finally:
        process.kill()
        process.wait()


def test_drive_by_hand_moves_the_robot_and_saves_the_drive(tmp_path, browser):
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.keys import Keys

    process, url = start(tmp_path, "drive", "--world", str(BOARD), "--replay", "drive.html")
    try:
        browser.get(url)
        wait_for(browser, "return window.liveStats && window.liveStats.frames >= 3")
        start_x = float(browser.execute_script("return document.getElementById('robot').dataset.x"))
        browser.find_element("id", "title").click()
        ActionChains(browser).key_down(Keys.ARROW_UP).perform()
        wait_for(browser, f"return Number(document.getElementById('robot').dataset.x) > {start_x + 15}")
        ActionChains(browser).key_up(Keys.ARROW_UP).perform()
        # A gamepad's left stick pushed forward drives on (the page polls the browser's pads).
        moved = float(browser.execute_script("return document.getElementById('robot').dataset.x"))
        browser.execute_script("navigator.getGamepads = () => [{ axes: [0, -1] }];"
                               "window.dispatchEvent(new Event('gamepadconnected'));")
        wait_for(browser, f"return Number(document.getElementById('robot').dataset.x) > {moved + 10}")
        browser.execute_script("navigator.getGamepads = () => [{ axes: [0, 0] }];")
        button = browser.find_element("css selector", "#drive button.digital[data-port='0']")
        ActionChains(browser).click_and_hold(button).pause(0.3).release().perform()
        time.sleep(0.2)
        browser.find_element("id", "finish").click()
        wait_for(browser, "return document.body.dataset.ended === '1'")
        assert "wrote drive.html" in finished(process)
        assert console_problems(browser) == []
    finally:
        process.kill()
        process.wait()
    data = page_data((tmp_path / "drive.html").read_text(encoding="utf-8"))
    assert max(data["x"]) > data["x"][0] + 15 and data["y"][-1] == pytest.approx(data["y"][0], abs=1)
    assert max(data["motors"]["0"]) > 0 and max(data["motors"]["1"]) > 0
    assert 1 in data["digital"]["0"]


def test_a_drive_message_sets_both_sides_between_two_steps():
    # The page's messages arrive on the server's thread while the drive loop steps the
    # clock: a message holds the loop's lock until both sides are set.
    import threading
    import types

    from devio.sim._commands.drive import Drive

    left_set, go_on = threading.Event(), threading.Event()

    class Wheel:
        def __init__(self, slow):
            self.slow, self.percent = slow, None

        def set_speed(self, percent):
            self.percent = percent
            if self.slow:
                left_set.set()
                go_on.wait(5)

    wheels = types.SimpleNamespace(ports=[0, 1], reversed=[False, True])
    simulator = types.SimpleNamespace(robot=types.SimpleNamespace(wheels=wheels))
    motors = {0: Wheel(slow=True), 1: Wheel(slow=False)}
    drive = Drive(simulator, motors)
    sender = threading.Thread(target=drive, args=({"drive": [60, 60]},))
    sender.start()
    assert left_set.wait(5)
    assert not drive.lock.acquire(timeout=0.1), "a step between the two sides"
    go_on.set()
    sender.join(5)
    with drive.lock:
        assert (motors[0].percent, motors[1].percent) == (60, -60)


def test_teleop_presses_the_button_a_program_waits_for(tmp_path, browser):
    from selenium.webdriver.common.action_chains import ActionChains

    process, url = start(tmp_path, "--teleop", "0", "--pace", "2", "--seconds", "60", program=WAITS_FOR_THE_BUTTON)
    try:
        browser.get(url)
        button = browser.find_element("css selector", "#drive button.digital[data-port='0']")
        assert not browser.find_elements("id", "finish"), "the program ends the run, not the page"
        ActionChains(browser).click_and_hold(button).pause(0.3).release().perform()
        wait_for(browser, "return document.body.dataset.ended === '1'")
        out = finished(process)
        assert "outcome        finished" in out
        simulated = float(next(line for line in out.splitlines() if line.startswith("simulated time")).split()[2])
        assert simulated < 60
    finally:
        process.kill()
        process.wait()


class Request:
    """What the access rule reads of a request: its headers."""

    def __init__(self, **headers):
        self.headers = headers


@pytest.mark.parametrize("host, token, headers, allowed", [
    # Loopback: the page's own origin, or none (a typed address), under the server's own name.
    ("127.0.0.1", False, {"Host": "127.0.0.1:8000"}, True),
    ("127.0.0.1", False, {"Host": "localhost:8000", "Origin": "http://localhost:8000"}, True),
    ("127.0.0.1", False, {"Host": "127.0.0.1:8000", "Origin": "http://elsewhere.example"}, False),
    ("127.0.0.1", False, {"Host": "rebound.example:8000"}, False),
    ("127.0.0.1", True, {"Host": "rebound.example:8000", "Origin": "http://elsewhere.example"}, True),
    # Any other address: only with the token, whoever asks.
    ("192.0.2.7", False, {"Host": "192.0.2.7:8000", "Origin": "http://192.0.2.7:8000"}, False),
    ("192.0.2.7", False, {"Host": "192.0.2.7:8000"}, False),
    ("0.0.0.0", True, {"Host": "robot.lan:8000"}, True),
])
def test_who_may_ask_the_server(host, token, headers, allowed):
    from devio.sim import LiveView

    view = LiveView(host, 8000)
    query = {"token": [view.token]} if token else {"token": ["guessed"]}
    assert view._allowed(Request(**headers), query) is allowed
