import gc
import math
import sys

import pytest

import odometry
import odometry_fake
from ostrel.foundation import Pose

IOdometry = odometry.IOdometry

ABSOLUTE_HEADING_DOC = (
    "Internal: absolute IMU heading unaffected by reset().\n\n"
    "Phase 4 of the absolute-motion plan retired this as a Python\n"
    "user-facing API \u2014 read the world heading from\n"
    "``robot.localization.get_pose().heading`` instead. The C++\n"
    "Localization service still consumes this internally.\n\n"
    "Returns:\n"
    "    Heading in radians (CCW-positive). Stable across odometry resets."
)
PATH_LENGTH_DOC = (
    "Get cumulative path length (odometer) in meters.\n\n"
    "Monotonically increasing \u2014 NOT affected by reset().\n"
    "Accumulates distance traveled each update cycle regardless of direction.\n\n"
    "Returns:\n"
    "    Total distance traveled in meters since construction."
)


def test_module_holds_only_the_interface_and_loads_the_foundation():
    assert odometry.__doc__ == "Python bindings for tessik-odometry"
    assert [name for name in vars(odometry) if not name.startswith("_")] == ["IOdometry"]
    assert "ostrel.foundation" in sys.modules


@pytest.mark.parametrize(
    "method, signature, doc",
    [
        ("update", "update(self: odometry.IOdometry, dt: float) -> None", None),
        ("get_pose", "get_pose(self: odometry.IOdometry) -> ostrel.foundation.Pose", None),
        ("get_absolute_heading", "get_absolute_heading(self: odometry.IOdometry) -> float", ABSOLUTE_HEADING_DOC),
        ("get_path_length", "get_path_length(self: odometry.IOdometry) -> float", PATH_LENGTH_DOC),
        ("reset", "reset(self: odometry.IOdometry) -> None", None),
    ],
)
def test_methods_have_their_signature_and_docstring(method, signature, doc):
    expected = signature + "\n" + ("" if doc is None else "\n" + doc + "\n")
    assert getattr(IOdometry, method).__doc__ == expected


class WithoutInit(IOdometry):
    pass


class WithInit(IOdometry):
    def __init__(self):
        pass


@pytest.mark.parametrize(
    "cls, message",
    [
        (IOdometry, "odometry.IOdometry: No constructor defined!"),
        (WithoutInit, "WithoutInit: No constructor defined!"),
        (WithInit, "odometry.IOdometry.__init__() must be called when overriding __init__"),
    ],
)
def test_python_cannot_create_an_odometry(cls, message):
    with pytest.raises(TypeError) as e:
        cls()
    assert str(e.value) == message


def test_load_fails_with_cause_when_foundation_is_missing(child):
    result = child(
        """
        import sys
        sys.modules["ostrel.foundation"] = None  # makes the import raise ModuleNotFoundError
        try:
            import odometry
        except ImportError as e:
            print(type(e).__name__, e, type(e.__cause__).__name__, e.__cause__ is e.__context__, sep="|")
        print("odometry" in sys.modules)
        """
    )
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == ["ImportError|initialization failed|ModuleNotFoundError|True", "False"]


def test_native_object_is_driven_through_the_interface():
    odo = odometry_fake.make(speed=2.0, turn_rate=0.25, heading=1.0)
    assert type(odo) is IOdometry
    odo.update(0.5)
    odo.update(dt=0.5)
    pose = odo.get_pose()
    assert isinstance(pose, Pose)
    assert pose.heading == 0.25
    assert pose.x == pytest.approx(1.0 + math.cos(0.125), rel=1e-6)  # 32-bit x
    assert odo.get_absolute_heading() == 1.25
    assert odo.get_path_length() == 2.0


def test_reset_restarts_the_pose_but_keeps_heading_and_path_length():
    odo = odometry_fake.make(speed=1.0, turn_rate=0.5, heading=-0.5)
    odo.update(1.0)
    heading, path = odo.get_absolute_heading(), odo.get_path_length()
    odo.reset()
    assert odo.get_pose() == Pose()
    assert (odo.get_absolute_heading(), odo.get_path_length()) == (heading, path)
    odo.update(1.0)
    assert odo.get_path_length() == path + 1.0


def test_path_length_grows_when_driving_backwards():
    odo = odometry_fake.make(speed=-0.5)
    odo.update(2)
    assert odo.get_pose().x == -1.0
    assert odo.get_path_length() == 1.0


@pytest.mark.parametrize(
    "args, kwargs, error",
    [
        (("x",), {}, TypeError),
        ((None,), {}, TypeError),
        ((), {}, TypeError),
        ((), {"seconds": 0.1}, TypeError),
        ((-1.0,), {}, ValueError),  # the implementation's invalid_argument, translated
    ],
)
def test_update_refusals(args, kwargs, error):
    odo = odometry_fake.make(speed=1.0)
    with pytest.raises(error):
        odo.update(*args, **kwargs)
    assert odo.get_path_length() == 0.0


def live_count():
    gc.collect()  # objects that earlier tests left in reference cycles go first
    return odometry_fake.live_count()


def test_native_owner_keeps_the_object_alive_after_python_lets_go():
    odo = odometry_fake.make(speed=1.0)
    odo.update(0.25)
    odometry_fake.keep(odo)
    alive = live_count()
    del odo
    assert live_count() == alive
    again = odometry_fake.kept()
    assert again.get_path_length() == 0.25
    odometry_fake.release()
    del again
    assert live_count() == alive - 1


def test_python_owner_keeps_the_object_alive_after_native_code_lets_go():
    odo = odometry_fake.make(speed=1.0)
    odometry_fake.keep(odo)
    assert odometry_fake.kept() is odo
    alive = live_count()
    odometry_fake.release()
    assert odometry_fake.kept() is None
    assert live_count() == alive
    odo.update(1.0)
    assert odo.get_path_length() == 1.0
    del odo
    assert live_count() == alive - 1
