"""Running an example robot program on the simulator, on a virtual clock.

A robot program here takes a `wait(seconds)` function where it would sleep: on the robot
that is time.sleep, on the simulator it advances a VirtualClock, so a run takes
milliseconds and repeats exactly.
"""

import sys

from devio import sim


def run_simulated(program, robot, world, start, on_wait=None):
    """Calls `program(wait)` with a Simulator of `robot` in `world` at `start` attached on a
    VirtualClock; `on_wait(simulator)` runs after every wait. Returns the detached simulator
    and what the program returned."""
    with sim.Simulator(robot, world, start).attach(sim.VirtualClock()) as simulator:

        def wait(seconds):
            simulator.clock.advance(seconds)
            if on_wait:
                on_wait(simulator)

        result = program(wait)
    return simulator, result


def save_picture_if_asked(simulator):
    """Saves the picture to the path given on the command line, if there is one."""
    if len(sys.argv) > 1:
        print("picture:", simulator.save_picture(sys.argv[1]))
