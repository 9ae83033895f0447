"""Simulated seconds per wall-clock second on virtual time: the line-following example
(a Python control loop at 50 Hz reading two line sensors, commanding two motors and
sleeping with time.sleep) run by devio.sim.run on its board, set against the same world
stepped by the clock alone, in the example's own 0.02 s slices, with the motors held,
for as many simulated seconds. The ratio is what the program's own loop and the runner
cost on top of the same physics. Warm, alternating rounds; medians.

Then what reading a run costs once it is long: the trail as poses and as a numpy array,
and the SVG picture, after a million steps set against the same after ten thousand (a
picture draws at most 4000 poses of a trail, so both draw about as many)."""

import pathlib
import statistics
import time

import devio
from devio import sim

EXAMPLES = pathlib.Path(__file__).resolve().parent.parent / "examples"
PROGRAM = EXAMPLES / "line_follow.py"
BOARD = sim.load_board(EXAMPLES / "boards" / "line_follow.toml")
STEP_S = 0.02  # the example's control period


def line_following():
    """Simulated and wall-clock seconds of one run of the example."""
    sim.reset_mock_state()
    started = time.perf_counter()
    result = sim.run(PROGRAM, board=BOARD)
    return result.sim_seconds, time.perf_counter() - started


def stepping_only(seconds):
    """The example's robot and world stepped for `seconds` in the example's slices, with
    both motors at a steady speed."""
    sim.reset_mock_state()
    left, right = devio.Motor(0), devio.Motor(1)
    slices = round(seconds / STEP_S)
    with sim.Simulator(BOARD.robot, BOARD.world, BOARD.starts[0]).attach(sim.VirtualClock()) as s:
        left.set_speed(20)
        right.set_speed(22)  # a wide circle that stays inside the arena
        advance = s.clock.advance
        started = time.perf_counter()
        for _ in range(slices):
            advance(STEP_S)
        return s.clock.now, time.perf_counter() - started


def median_ms(fn, repeats=5):
    fn()  # warm-up
    times = []
    for _ in range(repeats):
        started = time.perf_counter()
        fn()
        times.append(time.perf_counter() - started)
    return statistics.median(times) * 1e3


def reads_after(steps):
    """Median ms of each way of reading a run of `steps` steps of the line-follow robot
    circling in an open world."""
    sim.reset_mock_state()
    left, right = devio.Motor(0), devio.Motor(1)
    with sim.Simulator(BOARD.robot, sim.World(), sim.Pose()).attach(sim.VirtualClock()) as s:
        left.set_speed(20)
        right.set_speed(22)
        s.clock.advance(steps * 0.05)
        return {"trail": median_ms(lambda: s.trail), "trail_array()": median_ms(s.trail_array),
                "svg()": median_ms(s.svg)}


def run(quick):
    rounds = 2 if quick else 7
    simulated, _ = line_following()  # warm-up; the example's length in simulated seconds
    program, physics = [], []
    rate = lambda measured: measured[0] / measured[1]
    for _ in range(rounds):  # alternating, so both see the same machine state
        program.append(rate(line_following()))
        physics.append(rate(stepping_only(simulated)))
    program, physics = statistics.median(program), statistics.median(physics)
    baseline = f"clock.advance alone in 0.02 s slices, line-follow world, {simulated:.1f} s"
    short_steps, long_steps = 10_000, (100_000 if quick else 1_000_000)
    short, long = reads_after(short_steps), reads_after(long_steps)
    sim.reset_mock_state()
    reads = []
    for name in short:
        against = f"{name} after {short_steps} steps"
        reads.append({"benchmark": "sim_api", "case": against, "value": short[name], "unit": "ms"})
        reads.append({"benchmark": "sim_api", "case": f"{name} after {long_steps} steps", "value": long[name],
                      "unit": "ms", "ratio": long[name] / short[name], "against": against})
    return reads + [
        {"benchmark": "sim_api", "case": baseline, "value": physics, "unit": "sim s / wall s"},
        {"benchmark": "sim_api", "case": "line_follow example, virtual clock", "value": program,
         "unit": "sim s / wall s", "ratio": program / physics, "against": baseline},
    ]
