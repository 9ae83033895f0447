"""pytest fixtures for robot programs on the devio simulator.

`devio_sim` attaches a Simulator of `devio_robot` in `devio_world`, starting at
`devio_start`, on a VirtualClock (`devio_sim.clock`), with the noise seeded from
`devio_seed`. Override any of those four fixtures in a conftest.py or a test module to
describe your own robot and world. After the test the simulator is detached and the
mock hardware state is reset, so nothing leaks into the next test.

`devio_virtual_time` puts the test on the simulator's clock: time.sleep, time.monotonic
and friends and asyncio's sleeps follow `devio_sim.clock`, so a program written with
time.sleep runs unchanged, in milliseconds; so does a project module that the test module
imported at collection, with its `from time import sleep`.

`devio_clean` gives a test the mock hardware state at its start values, without a
simulator, and resets it again afterwards.

When a test that uses `devio_sim` fails, the picture and the replay of its run are saved
into the folder given by `--devio-evidence` (default: devio-evidence in the directory
pytest was started from) and named in the failure report. The replay's title names the
test, its error and its seed, and charts what the test traced with devio.sim.trace.
"""

import hashlib
import pathlib
import re

import pytest


def _sim():
    # Imported on first use, not when pytest loads the plugin: importing devio replaces
    # the process's SIGINT and SIGTERM handlers, which a suite that never asks for these
    # fixtures must not pay for.
    from devio import sim

    return sim


@pytest.fixture
def devio_robot():
    """The simulated robot: a small two-wheeled one, motors on ports 0 (left) and 1 (right)."""
    return _sim().Robot()


@pytest.fixture
def devio_world():
    """The world: empty, with no walls or lines."""
    return _sim().World()


@pytest.fixture
def devio_start():
    """Where the robot starts."""
    return _sim().Pose()


@pytest.fixture
def devio_seed():
    """Seed of the whole run: the mock's sensor noise, the simulator's BEMF noise and the IMU's drift."""
    return 0


@pytest.fixture
def devio_clean():
    """The mock hardware state at its start values during the test and after it."""
    _sim().reset_mock_state()
    yield
    _sim().reset_mock_state()


_TRACES = pytest.StashKey[tuple]()  # (seed, traces) of the test's devio_sim


@pytest.fixture
def devio_sim(request, devio_clean, devio_robot, devio_world, devio_start, devio_seed):
    """An attached Simulator on a VirtualClock; advance time with `devio_sim.clock.advance(seconds)`."""
    from devio.sim._trace import recording

    sim = _sim()
    sim.seed_noise(devio_seed)
    simulator = sim.Simulator(devio_robot, devio_world, devio_start, seed=devio_seed)
    simulator.attach(sim.VirtualClock())
    with recording(simulator) as traces:
        request.node.stash[_TRACES] = (devio_seed, traces)
        yield simulator
    simulator.detach()


@pytest.fixture
def devio_virtual_time(devio_sim):
    """time.sleep, the clock reads and asyncio's sleeps on `devio_sim.clock` during the test; yields the clock."""
    with _sim().virtual_time(devio_sim.clock) as clock:
        yield clock


def pytest_addoption(parser):
    parser.addoption("--devio-evidence", metavar="DIR", default="devio-evidence",
                     help="where the picture and the replay of a failing simulated test are saved "
                          "(default: devio-evidence)")


def pytest_configure(config):
    folder = pathlib.Path(config.invocation_params.dir, config.getoption("devio_evidence"))
    if folder.exists() and not folder.is_dir():
        raise pytest.UsageError(f"--devio-evidence {config.getoption('devio_evidence')}: is a file, "
                                "not a folder for the evidence of failing simulated tests")
    config.stash[_STEMS] = {}


# The file stem given to each (test id, phase) this session, so that two ids that read the
# same once made safe for a file name still get a file each.
_STEMS = pytest.StashKey[dict]()


def _stem(config, nodeid, when):
    stem = re.sub(r"[^\w.-]+", "_", nodeid).strip("_") + ("" if when == "call" else f"-{when}")
    taken = config.stash[_STEMS]
    if taken.setdefault(stem, (nodeid, when)) != (nodeid, when):
        stem += "-" + hashlib.sha1(f"{nodeid} {when}".encode()).hexdigest()[:10]
        taken[stem] = (nodeid, when)
    return stem


def _save_evidence(simulator, folder, stem, about, traces):
    """Saves the picture and the replay; returns a line for each, naming the file or why it is missing."""
    try:
        folder.mkdir(parents=True, exist_ok=True)
    except OSError as error:  # evidence is a help; its failure must not hide the test's
        return [f"evidence: not saved ({type(error).__name__}: {error})"]
    lines = []
    replay = lambda path: _sim().save_replay(simulator, path, about=about, traces=traces)  # noqa: E731
    for what, suffix, save in (("picture", ".svg", simulator.save_picture), ("replay", ".html", replay)):
        path = folder / (stem + suffix)
        try:
            save(str(path))
            lines.append(f"{what}: {path}")
        except Exception as error:  # evidence is a help; its failure must not hide the test's
            lines.append(f"{what}: not saved ({type(error).__name__}: {error})")
    return lines


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    simulator = getattr(item, "funcargs", {}).get("devio_sim")
    if not report.failed or simulator is None:
        return
    folder = pathlib.Path(item.config.invocation_params.dir, item.config.getoption("devio_evidence"))
    stem = _stem(item.config, item.nodeid, report.when)
    seed, traces = item.stash.get(_TRACES, (None, []))
    error = None
    if call.excinfo is not None:
        message = str(call.excinfo.value).strip().splitlines()
        error = call.excinfo.typename + (f": {message[0]}" if message else "")
    about = {"outcome": "failed" if report.when == "call" else f"failed in {report.when}", "error": error,
             "test": item.nodeid, "seed": seed}
    report.sections.append(("devio_sim run", "\n".join(_save_evidence(simulator, folder, stem, about, traces))))
