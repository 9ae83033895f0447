"""Simulated seconds per wall-clock second on virtual time: the line-following example
(a Python control loop at 50 Hz reading two line sensors, commanding two motors and
sleeping with time.sleep) run by devio.sim.run on its board, set against the same world
stepped by the clock alone with the motors held, in the same run. The ratio is what the
program's own loop and the runner cost on top of the physics."""

import pathlib
import time

import devio
from devio import sim

EXAMPLES = pathlib.Path(__file__).resolve().parent.parent / "examples"
PROGRAM = EXAMPLES / "line_follow.py"
BOARD = sim.load_board(EXAMPLES / "boards" / "line_follow.toml")


def line_following():
    """Simulated and wall-clock seconds of one run of the example."""
    sim.reset_mock_state()
    started = time.perf_counter()
    result = sim.run(PROGRAM, board=BOARD)
    return result.sim_seconds, time.perf_counter() - started


def stepping_only(seconds):
    """The example's robot and world stepped for `seconds` with both motors at a steady speed."""
    sim.reset_mock_state()
    left, right = devio.Motor(0), devio.Motor(1)
    with sim.Simulator(BOARD.robot, BOARD.world, BOARD.starts[0]).attach(sim.VirtualClock()) as s:
        left.set_speed(20)
        right.set_speed(22)  # a wide circle that stays inside the arena
        started = time.perf_counter()
        s.clock.advance(seconds)
        return seconds, time.perf_counter() - started


def best_rate(measure, rounds):
    return max(simulated / wall for simulated, wall in (measure() for _ in range(rounds)))


def run(quick):
    rounds = 1 if quick else 5
    # Alternating rounds, so both see the same machine state.
    program, physics = 0.0, 0.0
    for _ in range(rounds):
        program = max(program, best_rate(line_following, 1))
        physics = max(physics, best_rate(lambda: stepping_only(15.0), 1))
    sim.reset_mock_state()
    return [
        {"benchmark": "sim_api", "case": "clock.advance alone, line-follow world", "value": physics,
         "unit": "sim s / wall s"},
        {"benchmark": "sim_api", "case": "line_follow example, virtual clock", "value": program,
         "unit": "sim s / wall s", "ratio": program / physics, "against": "clock.advance alone, line-follow world"},
    ]
