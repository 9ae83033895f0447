"""Replays of a run: one self-contained HTML page, checked in a real browser (Debian's
chromium, headless, driven by selenium) for what it draws at a chosen time.

With TESSIK_DOCS_IMAGES set to a folder, the browser test also leaves there the picture
and the replay screenshot that the README shows.
"""

import io
import math
import os
import pathlib
import re
import time

import pytest

import devio
from devio import sim
from devio_testing.pytest_plugin import devio_clean  # noqa: F401  (fixture)

from browser import chromium, closing, console_problems, page_data

SECONDS = 60.0
STEP = 0.05  # the program's loop, and the clock's slice
# A 60 s run's page: some 1200 samples of pose, two motors and two sensors, the picture
# and the page's own script.
MAX_REPLAY_BYTES = 250_000


def wander(simulator):
    """Drives about the arena for SECONDS: ahead until the distance sensor sees a wall close
    by, then back a little and a turn on the spot (a corner against a wall cannot turn);
    the line sensor slows it down over the floor line."""
    left, right, eye, floor = devio.Motor(0), devio.Motor(1), devio.AnalogSensor(2), devio.AnalogSensor(0)
    turning = 0.0
    while simulator.clock.now < SECONDS - 1e-9:
        if turning > 0:
            turning -= STEP
            if turning <= 0.7:
                left.set_speed(-45)
                right.set_speed(45)
        elif eye.read() > 420:
            left.set_speed(-40)
            right.set_speed(-40)
            turning = 1.0
        else:
            speed = 35 if floor.read() < 512 else 60
            left.set_speed(speed)
            right.set_speed(speed * 9 // 10)
        simulator.clock.advance(STEP)
    left.off()
    right.off()


@pytest.fixture(scope="module")
def run():
    """A 60 s run in a walled arena with a floor line, detached."""
    sim.reset_mock_state()
    world = sim.World(240, 120, [sim.Line(20, 20, 220, 20, thickness=2), sim.Line(220, 20, 220, 100, thickness=2),
                                 sim.Wall(150, 50, 150, 120, thickness=4), sim.Wall(60, 0, 90, 35, thickness=3)])
    robot = sim.Robot(name="wanderer", sensors=[sim.DistanceSensor(2, x=10, range=80), sim.LineSensor(0, x=6)])
    simulator = sim.Simulator(robot, world, sim.Pose(30, 60, 0.4)).attach(sim.VirtualClock())
    wander(simulator)
    simulator.detach()
    yield simulator
    sim.reset_mock_state()


@pytest.fixture(scope="module")
def page(run, tmp_path_factory):
    return sim.save_replay(run, tmp_path_factory.mktemp("replay") / "run.html")


@pytest.fixture(scope="module")
def browser():
    driver = chromium()
    yield driver
    closing(driver)


def seek(browser, seconds):
    browser.execute_script(
        "const slider = document.getElementById('time');"
        "slider.value = arguments[0]; slider.dispatchEvent(new Event('input'));", seconds)


def shown_time(browser):
    return float(browser.execute_script("return document.getElementById('robot').dataset.time"))


def test_page_is_one_self_contained_file_of_bounded_size(run, page):
    text = pathlib.Path(page).read_text(encoding="utf-8")
    assert len(text.encode()) < MAX_REPLAY_BYTES
    # Nothing to fetch: no link, no source, no URL but the SVG namespace name.
    assert not re.search(r"<link|\bsrc=|@import|url\(", text)
    assert set(re.findall(r"https?://[^\s\"'<>]+", text)) == {"http://www.w3.org/2000/svg"}
    assert "default-src 'none'" in text
    assert len(run.timeline) == round(SECONDS / STEP) + 1


def test_replay_in_chromium_draws_the_robot_where_the_trail_says(run, page, browser):
    browser.get(pathlib.Path(page).as_uri())
    # The trail holds the pose after each step of 0.05 s: step 469 ends at 23.45 s.
    chosen = 23.45
    where = run.trail[round(chosen / STEP) - 1]
    seek(browser, chosen)
    robot = browser.execute_script("return Object.assign({}, document.getElementById('robot').dataset)")
    assert float(robot["x"]) == pytest.approx(where.x, abs=0.01)
    assert float(robot["y"]) == pytest.approx(where.y, abs=0.01)
    assert float(robot["heading"]) == pytest.approx(where.heading, abs=1e-3)
    # The footprint (its pose point at its centre) is drawn around it.
    corners = browser.execute_script(
        "return Array.from(document.querySelector('#robot .footprint').points, p => [p.x, p.y])")
    assert sum(x for x, _ in corners) / 4 == pytest.approx(where.x, abs=0.02)
    assert sum(y for _, y in corners) / 4 == pytest.approx(where.y, abs=0.02)

    # On screen: a point in the footprint's rear left quarter, clear of the trail and the
    # heading line, has the footprint's colour.
    c, s = math.cos(where.heading), math.sin(where.heading)
    back, aside = -run.robot.footprint_length / 4, run.robot.footprint_width / 4
    inside = (where.x + c * back - s * aside, where.y + s * back + c * aside)
    x, y = browser.execute_script(
        "const svg = document.querySelector('#field svg'), world = svg.querySelector('g.world');"
        "const p = new DOMPoint(arguments[0], arguments[1]).matrixTransform(world.getScreenCTM());"
        "return [p.x, p.y];", *inside)
    from PIL import Image

    screenshot = Image.open(io.BytesIO(browser.get_screenshot_as_png())).convert("RGB")
    red, green, blue = screenshot.getpixel((round(x), round(y)))
    assert red > 220 and 100 < green < 170 and blue < 80, "the footprint's orange, not the floor, a wall or the trail"

    errors = [entry for entry in browser.get_log("browser") if entry["level"] in ("SEVERE", "WARNING")]
    assert errors == []

    if folder := os.environ.get("TESSIK_DOCS_IMAGES"):
        pathlib.Path(folder).mkdir(parents=True, exist_ok=True)
        run.save_picture(pathlib.Path(folder) / "sim-picture.svg")
        screenshot.crop((0, 0, 840, 780)).quantize(256).save(pathlib.Path(folder) / "sim-replay.png", optimize=True)


def test_play_pause_and_speed(page, browser):
    browser.get(pathlib.Path(page).as_uri())
    assert shown_time(browser) == 0.0
    speed = browser.find_element("id", "speed")
    assert [o.get_attribute("value") for o in speed.find_elements("tag name", "option")] == \
        ["0.25", "0.5", "1", "2", "4", "8", "16", "32", "64"]
    browser.execute_script("document.getElementById('speed').value = '8'")
    play = browser.find_element("id", "play")
    play.click()
    time.sleep(0.5)
    play.click()
    paused = shown_time(browser)
    assert 0.0 < paused < SECONDS
    assert play.text == "Play"
    time.sleep(0.2)
    assert shown_time(browser) == paused
    # The motor chart shows both wheels' commands.
    assert len(browser.find_elements("css selector", "#motors polyline.motor")) == 2
    assert browser.get_log("browser") == []


def test_no_name_or_runaway_pose_breaks_the_page(devio_clean, tmp_path):
    simulator = sim.Simulator(sim.Robot(name="</script><b>\x07")).attach(sim.VirtualClock())
    motors = [devio.Motor(port) for port in (0, 1)]
    for motor in motors:
        motor.set_velocity(2**31 - 1)
    simulator.clock.advance(200.0)
    text = sim.replay_html(simulator)
    assert text.count("</script>") == 2  # the page's own two
    assert "NaN" not in text and "Infinity" not in text


def test_objects_move_in_time_with_the_path_they_took(devio_clean, tmp_path, browser):
    cart = sim.Box(40, 20, length=10, width=6, path=[(160, 20)], speed=30)
    world = sim.World(200, 100, [], [cart, sim.Cylinder(100, 70, diameter=8)])
    simulator = sim.Simulator(sim.Robot(), world, sim.Pose(30, 60, 0)).attach(sim.VirtualClock())
    simulator.clock.advance(3.0)
    simulator.detach()
    browser.get(pathlib.Path(sim.save_replay(simulator, tmp_path / "objects.html")).as_uri())
    marks = "return Array.from(document.querySelectorAll('#live .object'), m => [m.dataset.x, m.dataset.y])"
    paths = "return Array.from(document.querySelectorAll('#live .object-path'), p => p.points.length)"
    for seconds in (1.0, 2.5):
        seek(browser, seconds)
        sample = next(s for s in simulator.timeline if abs(s.time - seconds) < 1e-6)
        shown = [[float(x), float(y)] for x, y in browser.execute_script(marks)]
        assert shown == [[pytest.approx(p.x, abs=0.01), pytest.approx(p.y, abs=0.01)] for p in sample.objects]
    assert shown[0][0] == pytest.approx(40 + 30 * 2.5, abs=0.01)  # the cart on its route
    assert browser.execute_script(paths)[0] == round(2.5 / 0.05) + 1  # its path so far, a point a sample
    errors = [entry for entry in browser.get_log("browser") if entry["level"] in ("SEVERE", "WARNING")]
    assert errors == []
@pytest.fixture(scope="module")
def story(tmp_path_factory):
    """A run with something of everything: a position move, a press, a bump, a placement
    before the first step and one during the run, traces and an error; its replay page."""
    from devio.sim._trace import recording

    sim.reset_mock_state()
    world = sim.World(200, 100, [sim.Wall(120, 0, 120, 100, thickness=4)])
    # Two distance sensors side by side at the nose: their readings would overlap.
    robot = sim.Robot(name="storyteller", sensors=[sim.DistanceSensor(2, x=10, y=1, range=150),
                                                   sim.DistanceSensor(3, x=10, y=-1, range=150)],
                      bumpers=[sim.BumpSensor.front(6, name="nose")])
    simulator = sim.Simulator(robot, world, sim.Pose(10, 10, 0))
    simulator.place(sim.Pose(30, 50, 0))  # before any step: the run begins here
    simulator.attach(sim.VirtualClock())
    left, right = devio.Motor(0), devio.Motor(1)
    with recording(simulator) as traces:
        simulator.press(5, at=1.0, duration=0.3)
        left.move_relative(600, 1500)
        right.move_relative(600, 1500)
        while not (left.is_done() and right.is_done()):
            sim.trace("left ticks", left.get_position())
            simulator.clock.advance(0.1)
        sim.trace("phase", 1)
        left.set_speed(60)
        right.set_speed(60)
        simulator.clock.advance(6.0)  # into the wall
        simulator.place(sim.Pose(40, 80, math.pi))
        left.set_speed(40)
        right.set_speed(40)
        simulator.clock.advance(1.0)
        left.off()
        right.off()
    simulator.detach()
    about = {"outcome": "exception", "error": "RuntimeError: lost", "seed": 7, "params": {"speed": 60},
             "test": "tests/test_robot.py::test_story"}
    events = [(simulator.time, "error", "RuntimeError: lost")]
    path = sim.save_replay(simulator, tmp_path_factory.mktemp("story") / "story.html", about=about, traces=traces,
                           events=events)
    yield simulator, path
    sim.reset_mock_state()


def test_replay_data_holds_moves_measured_rates_and_inputs(story):
    simulator, path = story
    data = page_data(pathlib.Path(path).read_text(encoding="utf-8"))
    moving = [i for i, t in enumerate(data["t"]) if 0.2 < t < 1.0]
    # A position move sets no target: the command in effect is the move's, and the wheels turn.
    assert all(data["motors"]["0"][i] > 0 and data["wheels"]["0"][i] > 0 for i in moving)
    assert data["encoders"]["0"][-1] > 1500 and data["imu"][0] == 0
    assert set(data["digital"]) == {"5", "6"}  # the scripted input and the bump sensor
    assert 1 in data["digital"]["6"], "the bump sensor felt the wall"
    assert [name for name in data["traces"]] == ["left ticks", "phase"]
    # The run began where the first placement put it; the second is one marked sample.
    assert (data["x"][0], data["y"][0]) == (30, 50)
    assert sum(data["placed"]) == 1


def test_replay_in_chromium_tells_the_whole_story(story, browser):
    simulator, path = story
    browser.get(pathlib.Path(path).as_uri())
    title = browser.find_element("id", "title").text + " " + browser.find_element("id", "facts").text
    for fact in ("storyteller", "exception", "RuntimeError: lost", "seed 7", "speed=60",
                 "tests/test_robot.py::test_story"):
        assert fact in title
    charts = [svg.get_attribute("id") for svg in browser.find_elements("css selector", "#charts svg.chart")]
    assert charts == ["motors", "imu", "encoders", "digital", "trace-left_ticks", "trace-phase"]
    assert len(browser.find_elements("css selector", "#motors polyline.wheel")) == 2

    # Every kind of event is listed, and a click shows its time.
    events = browser.find_elements("css selector", "#events li")
    kinds = [event.get_attribute("class") for event in events]
    assert {"contact", "press", "placement", "error"} <= set(kinds)
    assert kinds.index("press") < kinds.index("contact") < kinds.index("placement") < kinds.index("error")
    press = events[kinds.index("press")].find_element("tag name", "button")
    press.click()
    assert shown_time(browser) == pytest.approx(float(press.get_attribute("data-time")))
    assert shown_time(browser) == pytest.approx(1.0, abs=0.03)

    # The start marker is where the run began, not where the simulator was made.
    start = browser.execute_script(
        "const ring = document.querySelector('#field circle.start');"
        "const box = ring.getBBox(), m = ring.getCTM(), w = document.querySelector('g.world').getCTM().inverse();"
        "const p = new DOMPoint(box.x + box.width / 2, box.y + box.height / 2).matrixTransform(m).matrixTransform(w);"
        "return [p.x, p.y];")
    assert start == pytest.approx([30, 50], abs=0.1)

    # After the placement: the trail jumps (a new piece), it draws no travel through the wall.
    seek(browser, simulator.time)
    paths = [d for d in browser.execute_script(
        "return Array.from(document.querySelectorAll('#live path.trail'), p => p.getAttribute('d'))") if d]
    assert sum(d.count("M") for d in paths) == len(paths) + 1, "each time band, and one piece more"
    # Labels of sensors side by side do not overlap, and the heading has its arrow.
    seek(browser, 0.5)
    boxes = browser.execute_script(
        "return Array.from(document.querySelectorAll('#live text.reading'), t => {"
        "const r = t.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; })")
    assert len(boxes) == 2
    (a, b) = boxes
    assert a[2] <= b[0] or b[2] <= a[0] or a[3] <= b[1] or b[3] <= a[1], boxes
    assert browser.find_element("css selector", "#robot polygon.heading").get_attribute("points")
    assert console_problems(browser) == []


def test_a_run_result_replay_names_the_run_and_charts_its_traces(devio_clean, tmp_path):
    def program():
        for step in range(5):
            sim.trace("step", step)
            time.sleep(0.1)
        raise RuntimeError("gave up")

    result = sim.run(program, seed=4, params={"gain": 2}, seconds=5)
    data = page_data(pathlib.Path(result.save_replay(tmp_path / "r.html")).read_text(encoding="utf-8"))
    assert data["about"] == {"outcome": "exception", "error": "RuntimeError: gave up", "seed": 4,
                             "params": {"gain": 2}}
    assert data["traces"]["step"] == [[pytest.approx(0.1 * k, abs=0.01), k] for k in range(5)]
    assert data["events"] == [[pytest.approx(0.5, abs=0.01), "error", "RuntimeError: gave up"]]
    sim.trace("off the simulator", 1)  # no run: nothing happens
