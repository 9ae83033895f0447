"""pytest fixtures for robot programs on the devio simulator.

`devio_sim` attaches a Simulator of `devio_robot` in `devio_world`, starting at
`devio_start`, on a VirtualClock (`devio_sim.clock`), with the noise seeded from
`devio_seed`. Override any of those four fixtures in a conftest.py or a test module to
describe your own robot and world. After the test the simulator is detached and the
mock hardware state is reset, so nothing leaks into the next test.

`devio_clean` gives a test the mock hardware state at its start values, without a
simulator, and resets it again afterwards.
"""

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


@pytest.fixture
def devio_sim(devio_clean, devio_robot, devio_world, devio_start, devio_seed):
    """An attached Simulator on a VirtualClock; advance time with `devio_sim.clock.advance(seconds)`."""
    sim = _sim()
    sim.seed_noise(devio_seed)
    simulator = sim.Simulator(devio_robot, devio_world, devio_start, seed=devio_seed)
    simulator.attach(sim.VirtualClock())
    yield simulator
    simulator.detach()
