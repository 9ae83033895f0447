"""Virtual time: a program written with time.sleep and the clock reads, or with asyncio,
runs unchanged on a VirtualClock, and everything is put back afterwards."""

import asyncio
import subprocess
import sys
import queue
import threading
import time

import pytest

import devio
from devio import sim
from devio_testing.pytest_plugin import devio_clean  # noqa: F401  (fixture)

REAL = {name: getattr(time, name) for name in ("sleep", "monotonic", "perf_counter", "time", "monotonic_ns")}


def drive_for(seconds, speed=40):
    """A robot program as written for the robot: commands, then sleeps on the real clock's API."""
    left, right = devio.Motor(0), devio.Motor(1)
    left.set_speed(speed)
    right.set_speed(speed)
    started = time.monotonic()
    while time.monotonic() - started < seconds:
        time.sleep(0.02)
    left.brake()
    right.brake()
    time.sleep(0.5)


def simulated_drive(seconds):
    with sim.Simulator().attach(sim.VirtualClock()) as simulator, sim.virtual_time(simulator.clock):
        drive_for(seconds)
    return simulator


def test_sleeping_program_runs_on_the_clock_and_repeats_exactly(devio_clean):
    first = simulated_drive(10.0)
    assert first.clock.now == pytest.approx(10.5, abs=0.03)
    assert 200 < first.pose.x < 240  # under 0.24 m/s (friction) for 10 s, then it stops
    assert first.wheel_rates == (0.0, 0.0)
    assert simulated_drive(10.0).trail == first.trail


def test_clock_reads_follow_the_clock():
    clock = sim.VirtualClock()
    with sim.virtual_time(clock) as entered:
        assert entered is clock
        wall = time.time()
        assert (time.monotonic(), time.perf_counter(), time.monotonic_ns()) == (0.0, 0.0, 0)
        time.sleep(1.25)
        assert (time.monotonic(), time.perf_counter(), time.perf_counter_ns()) == (1.25, 1.25, 1_250_000_000)
        assert time.time() == pytest.approx(wall + 1.25)
        assert time.time_ns() == pytest.approx((wall + 1.25) * 1e9, rel=1e-12)
        time.sleep(0)
    assert clock.now == 1.25


@pytest.mark.parametrize(
    "seconds, error", [(-0.1, ValueError), ("1", TypeError), (float("nan"), ValueError), (1e10, OverflowError)]
)
def test_bad_sleeps_are_refused_as_time_sleep_refuses_them(seconds, error):
    with pytest.raises(error):
        REAL["sleep"](seconds)
    clock = sim.VirtualClock()
    with sim.virtual_time(clock), pytest.raises(error):
        time.sleep(seconds)
    assert clock.now == 0.0


def test_a_sleep_longer_than_one_advance_moves_the_clock_by_all_of_it():
    clock = sim.VirtualClock()
    with sim.virtual_time(clock):
        time.sleep(3 * sim.VirtualClock.max_advance + 0.5)
    assert clock.now == pytest.approx(3 * 86400 + 0.5, abs=1e-6)


def test_asyncio_sleeps_follow_the_clock(devio_clean):
    async def blink(name, period, times, log):
        for _ in range(times):
            await asyncio.sleep(period)
            log.append((name, round(asyncio.get_running_loop().time(), 6)))

    async def main(log):
        await asyncio.gather(blink("slow", 1.0, 3, log), blink("fast", 0.4, 4, log))
        await asyncio.wait_for(asyncio.sleep(0.5), timeout=2.0)

    log = []
    clock = sim.VirtualClock()
    with sim.Simulator().attach(clock), sim.virtual_time(clock):
        asyncio.run(main(log))
    assert clock.now == pytest.approx(3.5)
    assert log == [("fast", 0.4), ("fast", 0.8), ("slow", 1.0), ("fast", 1.2), ("fast", 1.6), ("slow", 2.0),
                   ("slow", 3.0)]


def test_everything_is_put_back_also_after_an_exception():
    policy, start = asyncio.get_event_loop_policy(), threading.Thread.start
    with pytest.raises(RuntimeError, match="inside"), sim.virtual_time(sim.VirtualClock()):
        assert time.sleep is not REAL["sleep"]
        raise RuntimeError("inside")
    assert {name: getattr(time, name) for name in REAL} == REAL
    assert asyncio.get_event_loop_policy() is policy and threading.Thread.start is start


def test_a_sleep_taken_in_one_block_follows_the_next_and_is_real_outside():
    first, second = sim.VirtualClock(), sim.VirtualClock()
    with sim.virtual_time(first):
        from time import monotonic, sleep  # as a program's module does when it is imported
    with sim.virtual_time(second):
        sleep(2.0)
        assert monotonic() == 2.0
    sleep(0.001)  # outside: for real, on no clock
    assert (first.now, second.now) == (0.0, 2.0)


def test_threads_the_program_starts_share_its_clock_and_other_threads_keep_real_time():
    seen = {}
    outside_may_look, outside_done = threading.Event(), threading.Event()

    def outside():  # a thread of the test runner, say, started before the block
        outside_may_look.wait()
        time.sleep(0.01)
        seen["outside"] = time.monotonic()
        outside_done.set()

    def worker():  # a thread of the program
        time.sleep(3.0)
        seen["worker"] = time.monotonic()

    watcher = threading.Thread(target=outside)
    watcher.start()
    clock = sim.VirtualClock()
    with sim.virtual_time(clock):
        program_thread = threading.Thread(target=worker)
        program_thread.start()
        program_thread.join()
        outside_may_look.set()
        outside_done.wait()
        assert time.monotonic() == 3.0
    watcher.join()
    assert seen["worker"] == 3.0 and clock.now == 3.0
    assert seen["outside"] == pytest.approx(REAL["monotonic"](), abs=5.0)  # the real clock, not 3.0


def timer_fires():
    fired = threading.Event()
    threading.Timer(0.05, fired.set).start()
    return fired.wait(60)


def queue_gets_nothing():
    try:
        queue.Queue().get(timeout=0.05)
    except queue.Empty:
        return "empty"


def joins_a_sleeping_thread():
    sleeper = threading.Thread(target=time.sleep, args=(2.0,))
    sleeper.start()
    sleeper.join(timeout=60)
    return sleeper.is_alive()


async def awaits_a_thread_then_sleeps():
    value = await asyncio.to_thread(sum, [1, 2])
    await asyncio.sleep(1.0)
    return value


async def awaits_an_executor_that_sleeps():
    await asyncio.get_running_loop().run_in_executor(None, time.sleep, 0.5)
    await asyncio.sleep(1.0)
    return "done"


@pytest.mark.parametrize("wait, returned, clock_now", [
    # Waits for another thread take real time and leave the clock alone...
    (lambda: threading.Event().wait(0.05), False, 0.0),
    (timer_fires, True, 0.0),
    (queue_gets_nothing, "empty", 0.0),
    # ...which moves by what the threads sleep on it,
    (joins_a_sleeping_thread, False, 2.0),
    # and an event loop waits for its executor's threads the same way before its next timer.
    (lambda: asyncio.run(awaits_a_thread_then_sleeps()), 3, 1.0),
    (lambda: asyncio.run(awaits_an_executor_that_sleeps()), "done", 1.5),
], ids=["event", "timer", "queue", "join", "to_thread", "run_in_executor"])
def test_waits_for_other_threads_take_real_time(wait, returned, clock_now):
    clock = sim.VirtualClock()
    with sim.virtual_time(clock):
        assert wait() == returned
    assert clock.now == pytest.approx(clock_now)


def test_a_block_left_on_another_thread_ends_the_entering_threads_virtual_time():
    clock = sim.VirtualClock()

    def blocks():
        with sim.virtual_time(clock):
            yield

    block = blocks()
    next(block)
    closer = threading.Thread(target=block.close)  # a generator closed elsewhere, as a pool would
    closer.start()
    closer.join()
    assert {name: getattr(time, name) for name in REAL} == REAL
    time.sleep(0.001)
    assert clock.now == 0.0


def test_nested_blocks_restore_the_outer_clock():
    outer, inner = sim.VirtualClock(), sim.VirtualClock()
    with sim.virtual_time(outer):
        time.sleep(1)
        with sim.virtual_time(inner):
            time.sleep(2)
        assert time.monotonic() == 1.0
    assert (outer.now, inner.now) == (1.0, 2.0)


PLUGIN_SUITE = '''
import time
import devio


def test_program_sleeps_on_the_simulator(devio_virtual_time, devio_sim):
    left, right = devio.Motor(0), devio.Motor(1)
    left.set_speed(50)
    right.set_speed(50)
    time.sleep(2.0)
    assert devio_virtual_time is devio_sim.clock and devio_sim.clock.now == 2.0
    assert devio_sim.pose.x > 50


def test_real_time_again_outside():
    assert time.monotonic() > 0 and time.sleep.__module__ == "time"
'''


def test_plugin_fixture_puts_the_test_on_virtual_time(user_suite):
    result = user_suite(PLUGIN_SUITE)
    assert "2 passed" in result.stdout, result.stdout + result.stderr


def test_asyncio_first_imported_on_virtual_time_sleeps_on_the_clock():
    # A process of its own: asyncio is not loaded there until the block imports it.
    probe = """
import sys, time
from devio import sim
clock = sim.VirtualClock()
with sim.virtual_time(clock):
    assert "asyncio" not in sys.modules
    import asyncio
    asyncio.run(asyncio.sleep(1000.0))
print(clock.now, type(asyncio.get_event_loop_policy()).__module__)  # asyncio's own policy again
"""
    done = subprocess.run([sys.executable, "-c", probe], capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    assert done.stdout.split()[:2] == ["1000.0", "asyncio.unix_events"]
# A project's module took its sleep by name, and its test module imports it at collection,
# long before the fixture opens virtual time; pytest times the tests with what it took.
ROBOT_MODULE = """
from time import monotonic, sleep


def drive_for(seconds):
    start = monotonic()
    sleep(seconds)
    return monotonic() - start
"""

ROBOT_SUITE = """
import queue

import _pytest.timing

from robot import drive_for


def test_drives_on_the_simulators_clock(devio_virtual_time):
    assert drive_for(2.0) == 2.0 and devio_virtual_time.now == 2.0
    # What the standard library and pytest took stays the real time's.
    assert queue.time.__module__ == "time"
    assert all(getattr(_pytest.timing, name).__module__ == "time" for name in ("perf_counter", "time"))
"""


def test_a_module_imported_before_the_fixture_sleeps_on_its_clock(user_suite, tmp_path):
    (tmp_path / "robot.py").write_text(ROBOT_MODULE)
    result = user_suite(ROBOT_SUITE)
    assert "1 passed" in result.stdout, result.stdout + result.stderr
