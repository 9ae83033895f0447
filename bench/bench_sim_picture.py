"""Pictures and replays of short and long runs, in the same run: the picture thins the
trail and the timeline thins itself, so a long run should cost about what a short one
does. A robot drives a wide circle in an open world on the virtual clock."""

import time

import devio
from devio import sim


def circling(seconds):
    """A detached Simulator that circled for `seconds` of simulated time."""
    sim.reset_mock_state()
    left, right = devio.Motor(0), devio.Motor(1)
    with sim.Simulator(sim.Robot(sensors=[sim.DistanceSensor(2, x=10)])).attach(sim.VirtualClock()) as simulator:
        left.set_speed(20)
        right.set_speed(22)
        simulator.clock.advance(seconds)
    return simulator


def best_time(work, rounds):
    best = float("inf")
    for _ in range(rounds):
        started = time.perf_counter()
        work()
        best = min(best, time.perf_counter() - started)
    return best


def run(quick):
    rounds = 3 if quick else 10
    short = circling(60.0)
    long = circling(3600.0 if quick else 36000.0)
    length = f"{len(long.trail)} steps"
    rows = []
    for case, work in (("svg()", lambda s: s.svg()), ("replay_html()", lambda s: sim.replay_html(s))):
        fast = best_time(lambda: work(short), rounds)
        slow = best_time(lambda: work(long), rounds)
        rows += [
            {"benchmark": "sim_picture", "case": f"{case}, 60 s run (1200 steps)", "value": fast * 1e3, "unit": "ms"},
            {"benchmark": "sim_picture", "case": f"{case}, long run ({length})", "value": slow * 1e3, "unit": "ms",
             "ratio": slow / fast, "against": f"{case}, 60 s run (1200 steps)"},
        ]
    sim.reset_mock_state()
    return rows
