"""Simulated seconds per wall-clock second on the virtual clock: the line-following
example (a Python control loop at 50 Hz reading two line sensors and commanding two
motors), set against the same world stepped by the clock alone, in the example's own
0.02 s slices, with the motors held, for as many simulated seconds. The ratio is what the
program's own loop costs on top of the same physics. Warm, alternating rounds; medians."""

import pathlib
import statistics
import sys
import time

EXAMPLES = pathlib.Path(__file__).resolve().parent.parent / "examples"
sys.path.insert(0, str(EXAMPLES))

import devio  # noqa: E402
import line_follow  # noqa: E402
from devio import sim  # noqa: E402


def line_following():
    """Simulated and wall-clock seconds of one run of the example."""
    sim.reset_mock_state()
    started = time.perf_counter()
    simulator = line_follow.simulate()
    return simulator.clock.now, time.perf_counter() - started


def stepping_only(seconds):
    """The example's robot and world stepped for `seconds` in the example's slices, with
    both motors at a steady speed."""
    sim.reset_mock_state()
    left, right = devio.Motor(0), devio.Motor(1)
    slices = round(seconds / line_follow.STEP_S)
    with sim.Simulator(line_follow.ROBOT, line_follow.WORLD, line_follow.START).attach(sim.VirtualClock()) as s:
        left.set_speed(20)
        right.set_speed(22)  # a wide circle that stays inside the arena
        advance = s.clock.advance
        started = time.perf_counter()
        for _ in range(slices):
            advance(line_follow.STEP_S)
        return s.clock.now, time.perf_counter() - started


def run(quick):
    rounds = 2 if quick else 7
    simulated, _ = line_following()  # warm-up; the example's length in simulated seconds
    program, physics = [], []
    rate = lambda measured: measured[0] / measured[1]
    for _ in range(rounds):  # alternating, so both see the same machine state
        program.append(rate(line_following()))
        physics.append(rate(stepping_only(simulated)))
    sim.reset_mock_state()
    program, physics = statistics.median(program), statistics.median(physics)
    baseline = f"clock.advance alone in 0.02 s slices, line-follow world, {simulated:.1f} s"
    return [
        {"benchmark": "sim_api", "case": baseline, "value": physics, "unit": "sim s / wall s"},
        {"benchmark": "sim_api", "case": "line_follow example, virtual clock", "value": program,
         "unit": "sim s / wall s", "ratio": program / physics, "against": baseline},
    ]
