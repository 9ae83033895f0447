"""Running a robot program on the simulator: `devio.sim.run` and its result.

The program is a .py file (run as __main__, as `python PROGRAM.py` would) or a callable;
it runs unchanged on virtual time, against a Simulator attached for the run, until it
ends or its simulated time is up.
"""

import math
import os
import sys
from collections.abc import Coroutine

from devio import sim
from devio.sim._limit_watch import LimitWatch
from devio.sim._params import json_ready, run_params
from devio.sim._score import run_scoring
from devio.sim._start_check import check_start
from devio.sim._trace import recording
from devio.sim._virtual_time import TimeLimitReached, VirtualTime

TRAIL_POINTS = 500  # at most this many trail points in to_dict()


def end_objects(simulator):
    """Each object's end pose: name, shape ("box", "cylinder"), x and y in cm, heading in
    degrees, and whether it is a moving obstacle; in the order of the world's objects."""
    return [{"name": described.name, "shape": described.shape.name.lower(), "x": now.pose.x, "y": now.pose.y,
             "heading_deg": math.degrees(now.pose.heading), "moving": described.moving}
            for described, now in zip(simulator.world.objects, simulator.objects)]


class RunResult:
    """What a run of a program on the simulator came to."""

    # A plain class rather than a dataclass: loading dataclasses (and the inspect module
    # it brings) would cost a run's process more than the run itself.
    _FIELDS = ("seed", "params", "success", "outcome", "error", "exit_code", "sim_seconds", "distance_cm",
               "wall_contacts", "end_pose", "simulator", "objects", "score", "value", "traceback", "traces", "events")
    _SHOWN = (*_FIELDS[:10], "objects", "score")  # the simulator, the value and the traceback are left out
    __hash__ = None

    def __init__(self, seed, params, success, outcome, error, exit_code, sim_seconds, distance_cm, wall_contacts,
                 end_pose, simulator, objects=None, score=None, value=None, traceback=None, traces=None, events=None):
        self.seed, self.params, self.success = seed, params, success
        self.outcome = outcome  # "finished", "time limit", "exception" or "exit N"
        self.error = error  # "Type: message" of the program's exception, "SystemExit: message" of an exit with one
        self.exit_code = exit_code  # the status of the program's sys.exit, if it called it
        self.sim_seconds, self.distance_cm, self.wall_contacts = sim_seconds, distance_cm, wall_contacts
        self.end_pose = end_pose  # devio.sim.Pose
        self.simulator = simulator  # the detached devio.sim.Simulator
        self.objects = [] if objects is None else objects  # each object's end pose (see end_objects)
        self.score = score  # what the program's scoring function made of the run
        self.value = value  # what a callable program returned
        self.traceback = traceback  # of the exception, program frames only
        self.traces = [] if traces is None else traces  # (time, name, value) of devio.sim.trace
        self.events = [] if events is None else events  # (time, kind, text): the program's exception

    def __repr__(self):
        return f"RunResult({', '.join(f'{name}={getattr(self, name)!r}' for name in self._SHOWN)})"

    def __eq__(self, other):
        if other.__class__ is not self.__class__:
            return NotImplemented
        return all(getattr(self, name) == getattr(other, name) for name in self._FIELDS)

    def about(self):
        """What the replay's title says of the run."""
        return {"outcome": self.outcome, "error": self.error, "seed": self.seed, "params": json_ready(self.params)}

    def to_dict(self):
        """The result as JSON-able values, with the trail thinned to at most 500 points."""
        return {
            "seed": self.seed,
            "params": dict(self.params),
            "success": self.success,
            "outcome": self.outcome,
            "error": self.error,
            "exit_code": self.exit_code,
            "sim_seconds": self.sim_seconds,
            "distance_cm": self.distance_cm,
            "wall_contacts": self.wall_contacts,
            "end_pose": {
                "x": self.end_pose.x,
                "y": self.end_pose.y,
                "heading_deg": math.degrees(self.end_pose.heading),
            },
            "objects": [dict(o) for o in self.objects],
            "score": self.score,
            "trail": [[round(x, 3), round(y, 3)] for x, y in self.simulator.path_points(TRAIL_POINTS)],
        }

    def save_picture(self, path):
        """Writes the run's picture (SVG, or PNG for a .png path); returns `path`."""
        return self.simulator.save_picture(path)

    def save_replay(self, path):
        """Writes the run's replay, one self-contained HTML file; returns `path`."""
        from devio.sim._replay import save_replay

        return save_replay(self.simulator, path, about=self.about(), traces=self.traces, events=self.events)


def _program_traceback(error):
    """The traceback without the frames of this runner, runpy and asyncio above the program."""
    import runpy
    import traceback

    above = {__file__, runpy.__file__, f"<frozen {runpy.__name__}>"}  # runpy runs a program file
    asyncio_folder = os.path.join(os.path.dirname(os.__file__), "asyncio", "")  # asyncio an async def
    frames = traceback.extract_tb(error.__traceback__)
    while frames and (frames[0].filename in above or frames[0].filename.startswith(asyncio_folder)):
        frames.pop(0)
    return "".join(["Traceback (most recent call last):\n", *traceback.format_list(frames),
                    *traceback.format_exception_only(error)])


def _exit_code(status):
    if status is None:
        return 0
    return int(status) if isinstance(status, int) else 1  # a message: Python prints it and exits 1


def _exit_message(status):
    """What Python prints of an exit status that is not a number: the message of
    `sys.exit("not driving: ...")`."""
    return None if status is None or isinstance(status, int) else f"SystemExit: {status}"


class _ProgramFile:
    """Runs a .py file as `python PROGRAM.py` would: as __main__, its folder first on the
    module path and itself as sys.argv[0]. The modules it imports from its folder are
    forgotten afterwards, so the next run imports them afresh, as a new process would."""

    def __init__(self, path):
        self.path = os.fspath(path)
        if not os.path.isfile(self.path):
            raise FileNotFoundError(f"no program file {self.path!r}")
        self.folder = os.path.dirname(os.path.realpath(self.path))

    def _own_modules(self, names, path):
        """Of the modules `names`, those imported from the program's folder: Python files
        below it that no other entry of the module path below it (a build folder, say) holds."""
        others = [os.path.realpath(entry) for entry in path if entry]
        others = [entry for entry in others if entry != self.folder and _inside(entry, self.folder)]
        for name in names:
            file = getattr(sys.modules.get(name), "__file__", None)
            if not file or not file.endswith(".py"):
                continue  # extension modules are loaded once per process
            file = os.path.realpath(file)
            if _inside(file, self.folder) and not any(_inside(file, entry) for entry in others):
                yield name

    def __call__(self):
        import runpy

        saved_argv, saved_path, saved_modules = sys.argv, list(sys.path), set(sys.modules)
        saved_folder = os.getcwd()
        sys.argv = [self.path]
        sys.path.insert(0, self.folder)
        try:
            runpy.run_path(self.path, run_name="__main__")
        finally:
            os.chdir(saved_folder)  # the program's os.chdir ends with it, as its process would
            sys.argv, sys.path[:] = saved_argv, saved_path
            for name in list(self._own_modules(set(sys.modules) - saved_modules, saved_path)):
                del sys.modules[name]


def _inside(path, folder):
    """Whether `path` is `folder` or below it (both absolute and resolved)."""
    return path == folder or path.startswith(folder.rstrip(os.sep) + os.sep)


def _called(program):
    """What `program()` returns; for an `async def` program, what its coroutine returns,
    run as asyncio.run(main()) in a program of its own would run it."""
    returned = program()
    if not isinstance(returned, Coroutine):
        return returned
    import asyncio  # only for the programs that use it

    return asyncio.run(returned)


def _start_pose(start, board):
    if isinstance(start, int) and not isinstance(start, bool):
        if board is None or not board.starts:
            raise ValueError(f"start {start} is an index into a board's start poses, but there is no board with any")
        return board.starts[start]
    if start is not None:
        return start
    return board.starts[0] if board is not None and board.starts else sim.Pose()


def _loaded(board):
    """`board` as a Board: the board reader loads only for a run that names a file."""
    boards = sys.modules.get("devio.sim._board")
    if boards is not None and isinstance(board, boards.Board):
        return board  # a Board exists only once its module is loaded
    from devio.sim._board import load_board

    return load_board(board)


READ_COST = 1e-4  # s of simulated time each read costs in a run, so busy-waits advance


def _scored(result, function):
    """`result` with its score: what `function` returns for it, as a float. A scoring
    function that fails, or returns something other than a number, fails the run."""
    try:
        value = function(result)
        if isinstance(value, bool) or not isinstance(value, (int, float)):
            raise TypeError(f"the scoring function returned {value!r}, not a number")
        result.score = float(value)
    except Exception as exception:
        if result.success:  # a program's own failure tells more
            result.success, result.outcome = False, "exception"
            result.error = f"score: {type(exception).__name__}: {exception}"
            result.traceback = _program_traceback(exception)
    return result


def run(program, *, board=None, robot=None, world=None, start=None, seconds=60.0, seed=0, params=None,
        progress=None, read_cost=READ_COST, live=False, pace=1.0, score=None):
    """Runs `program` (a path to a .py file, or a callable taking no arguments; an `async def`
    one is run as asyncio.run would) on a Simulator of `robot` in `world` at `start`, on
    virtual time, for at most `seconds` simulated seconds.

    `board` (a Board or the path of a board file) gives the robot, the world and the start
    poses that the other arguments do not; `start` is a Pose or an index into the board's
    start poses. `seed` seeds the sensor and BEMF noise, so a run repeats exactly. `params`
    are what the program reads with devio.sim.param(). `progress(simulator)` is called
    after every sleep of the program. Every read of the clock (time.monotonic and the
    like) or of a device the simulator answers costs `read_cost` simulated seconds
    (0.0001 by default, at most 0.01), so a program that busy-waits without sleeping
    still sees time pass, and ends at the time limit too: at its next clock read or,
    in a loop that only reads devices, soon after the reads bring the clock to the limit,
    where they stop. A program that catches the run's TimeLimitReached and goes on is
    ended all the same. `live` (True, or a LiveView to choose its address and controls)
    serves the run's page live while it runs, the virtual time held to `pace` times real
    time; at the end the page becomes the replay and the server stops. Returns a
    RunResult; the program's exception (any but KeyboardInterrupt) or exit does not
    propagate; ValueError for seconds that are not above 0, a seed that is not a 32-bit
    unsigned number, a read cost out of its range, or a start outside the arena or
    overlapping a wall.

    `score(result)`, or the function the program names with @devio.sim.scoring, is called
    with the RunResult once the program has ended; the number it returns is the result's
    `score`. A scoring function that raises or returns no number fails the run."""
    if not math.isfinite(seconds) or seconds <= 0:
        raise ValueError(f"seconds must be a finite number above 0, not {seconds!r}")
    if not 0 <= seed < 2**32:
        raise ValueError(f"seed must be a whole number from 0 to 2**32 - 1, not {seed!r}")
    if board is not None:
        board = _loaded(board)
    robot = robot if robot is not None else board.robot if board is not None else sim.Robot()
    world = world if world is not None else board.world if board is not None else sim.World()
    start = _start_pose(start, board)
    check_start(robot, world, start)
    params = dict(params or {})
    call = _ProgramFile(program) if isinstance(program, (str, os.PathLike)) else program

    clock = sim.VirtualClock(read_cost=read_cost)
    clock.read_limit = seconds

    sim.seed_noise(seed)
    simulator = sim.Simulator(robot, world, start, seed=seed)
    value, error, message, exit_code, outcome = None, None, None, None, "finished"
    traces, events = [], []
    after_sleep = [lambda: progress(simulator)] if progress is not None else []
    view = None
    if live:
        from devio.sim._live import LiveView, Pacer

        view = live if isinstance(live, LiveView) else LiveView()
        after_sleep.append(Pacer(clock, pace))
    on_advance = (lambda: [step() for step in after_sleep]) if after_sleep else None
    try:
        if view is not None:
            view.start(simulator, traces, events)  # before virtual time: its threads keep the real one
        with run_params(params), run_scoring(score) as scoring, simulator.attach(clock), \
                VirtualTime(clock, until=seconds, on_advance=on_advance), recording(simulator, traces):
            try:
                with LimitWatch(clock, seconds, TimeLimitReached):
                    value = _called(call)
            except TimeLimitReached:
                outcome = "time limit"
            except SystemExit as exit_:
                exit_code = _exit_code(exit_.code)
                outcome = f"exit {exit_code}"
                message = _exit_message(exit_.code)
            except KeyboardInterrupt:
                raise  # Ctrl-C ends the run, not only the program
            except BaseException as exception:  # the program's failure, its own BaseException too, is the run's result
                error = exception
                outcome = "exception"
                message = f"{type(error).__name__}: {error}"
                events.append((simulator.time, "error", message))
            scorer = scoring()
        result = _result(simulator, seed, params, value, error, message, exit_code, outcome, traces, events)
        if scorer is not None:
            result = _scored(result, scorer)
        if view is not None:
            from devio.sim._replay import story

            view.finish(*story(simulator, about=result.about(), traces=traces, events=events))
    finally:
        if view is not None:
            view.close()
    return result


def _result(simulator, seed, params, value, error, message, exit_code, outcome, traces, events):
    return RunResult(
        seed=seed,
        params=params,
        success=message is None and exit_code in (None, 0),
        outcome=outcome,
        error=message,
        exit_code=exit_code,
        sim_seconds=simulator.clock.now,
        distance_cm=simulator.distance,
        wall_contacts=simulator.contact_count,
        end_pose=simulator.pose,
        simulator=simulator,
        value=value,
        traceback=None if error is None else _program_traceback(error),
        traces=traces,
        events=events,
        objects=end_objects(simulator),
    )
