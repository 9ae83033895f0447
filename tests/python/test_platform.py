import gc
import sys

import pytest

import devio
from devio import platform
from devio.platform import Component, Platform, ProbeFailedError, ProbeOptions

IMU_FAILED = (
    "Platform probe: FAILED\n"
    "  - stm32_bridge: ok (mock: ok)\n"
    "  - imu: FAIL (mock: forced failure)\n"
    "  - motors: ok (mock: ok)\n"
)


@pytest.fixture
def forced():
    """Forces failures for one test; the process-wide table is cleared before and after."""
    Platform.clear_mock_probe_failures()

    def force(*components):
        for c in components:
            Platform.set_mock_probe_failure(c, True)

    yield force
    Platform.clear_mock_probe_failures()


def options(**fields):
    o = ProbeOptions()
    for name, value in fields.items():
        setattr(o, name, value)
    return o


def test_submodule_contents_in_registration_order():
    assert platform.__doc__ == "Hardware health-check API"
    assert devio.platform is platform
    order = ["Component", "ComponentStatus", "ProbeResult", "ProbeOptions", "ProbeFailedError", "Platform"]
    assert [name for name in vars(platform) if name in order] == order


def test_component_values_are_exported_on_the_submodule():
    assert {name: int(c) for name, c in Component.__members__.items()} == {"STM32_BRIDGE": 0, "IMU": 1, "MOTORS": 2}
    assert (platform.STM32_BRIDGE, platform.IMU, platform.MOTORS) == (
        Component.STM32_BRIDGE, Component.IMU, Component.MOTORS)


def test_probe_options_defaults_and_fields_are_writable():
    o = ProbeOptions()
    fields = ("stm32_timeout_ms", "imu_timeout_ms", "motor_timeout_ms", "require_stm32", "require_imu",
              "require_motors")
    assert [getattr(o, f) for f in fields] == [1500, 1500, 500, True, True, False]
    o.imu_timeout_ms, o.require_motors = -5, True
    assert (o.imu_timeout_ms, o.require_motors) == (-5, True)


@pytest.mark.parametrize("cls", [Platform, platform.ComponentStatus, platform.ProbeResult])
def test_no_constructor_from_python(cls):
    with pytest.raises(TypeError, match="No constructor defined!"):
        cls()


@pytest.mark.parametrize(
    "force, opts, ok, failed",
    [
        ((), {}, True, []),
        ((Component.MOTORS,), {}, True, ["motors"]),
        ((Component.IMU,), {}, False, ["imu"]),
        ((Component.IMU,), {"require_imu": False}, True, ["imu"]),
        ((Component.MOTORS, Component.STM32_BRIDGE), {"require_motors": True}, False, ["stm32_bridge", "motors"]),
        ((Component.IMU,), dict(stm32_timeout_ms=0, imu_timeout_ms=-1, motor_timeout_ms=-(2**31)), False, ["imu"]),
    ],
)
def test_probe_verdict_and_failed_components(forced, force, opts, ok, failed):
    forced(*force)
    result = Platform.probe(options(**opts))
    assert result.ok is ok
    assert bool(result) is ok
    assert [s.component for s in result.components] == [Component.STM32_BRIDGE, Component.IMU, Component.MOTORS]
    assert [s.component.name.lower() for s in result.failed_components()] == failed
    assert all(s.detail == "mock: forced failure" and s.ok is False for s in result.failed_components())
    assert repr(result) == result.summary()


def test_forced_imu_failure_summary_and_status_repr(forced):
    forced(Component.IMU)
    result = Platform.probe()
    assert result.summary() == IMU_FAILED
    assert [repr(s) for s in result.components] == [
        "<ComponentStatus stm32_bridge ok=True detail='mock: ok'>",
        "<ComponentStatus imu ok=False detail='mock: forced failure'>",
        "<ComponentStatus motors ok=True detail='mock: ok'>",
    ]


def test_require_healthy_raises_probe_failed_error_as_runtime_error(forced):
    assert issubclass(ProbeFailedError, RuntimeError)
    assert f"{ProbeFailedError.__module__}.{ProbeFailedError.__name__}" == "devio.platform.ProbeFailedError"
    forced(Component.IMU)
    with pytest.raises(RuntimeError) as caught:
        Platform.require_healthy()
    assert type(caught.value) is ProbeFailedError
    assert caught.value.args == (Platform.probe().summary(),)
    assert str(caught.value) == IMU_FAILED


def test_require_healthy_returns_none_when_only_optional_parts_fail(forced):
    forced(Component.MOTORS)
    assert Platform.require_healthy() is None
    assert Platform.require_healthy(options(require_imu=False)) is None


def test_require_healthy_log_lines(child, tmp_path):
    result = child(
        """
        from devio.platform import Component, Platform, ProbeFailedError
        Platform.set_mock_probe_failure(Component.IMU, True)
        try:
            Platform.require_healthy()
        except ProbeFailedError:
            pass
        Platform.clear_mock_probe_failures()
        Platform.require_healthy()
        """,
        cwd=tmp_path,
    )
    assert result.returncode == 0, result.stderr
    log = (tmp_path / ".ostrel/logs/tessik.log").read_text()
    lines = log.splitlines()
    failed = next(i for i, line in enumerate(lines) if line.endswith("[Platform] probe failed:"))
    # The level column, and the source column naming this file's origin (src/Platform of tessik-devio).
    assert " | error    | d.Platform.cpp " in lines[failed]
    assert "\n".join(lines[failed + 1:failed + 5]) + "\n" == IMU_FAILED
    ok_line = next(line for line in lines if "[Platform] probe ok" in line)
    assert ok_line.endswith(" | [Platform] probe ok (3 components)")
    assert " | info     | " in ok_line


def test_components_is_a_fresh_list_whose_items_keep_the_result_alive():
    result = Platform.probe()
    listed = result.components
    assert listed is not result.components
    listed.clear()
    assert len(result.components) == 3

    baseline = sys.getrefcount(result)
    items = result.components
    assert sys.getrefcount(result) == baseline + 3
    del items
    gc.collect()
    assert sys.getrefcount(result) == baseline


def test_components_outlive_their_result():
    def first_status():
        return Platform.probe().components[0]

    status = first_status()
    gc.collect()
    # Fresh results reuse freed memory: a status that had lost its result would read garbage.
    others = [Platform.probe(options(require_imu=False)) for _ in range(50)]
    assert (status.component, status.ok, status.detail) == (Component.STM32_BRIDGE, True, "mock: ok")
    assert len(others) == 50


def test_failed_components_are_copies(forced):
    forced(Component.MOTORS)
    result = Platform.probe()
    failed = result.failed_components()
    del result
    gc.collect()
    assert repr(failed[0]) == "<ComponentStatus motors ok=False detail='mock: forced failure'>"


@pytest.mark.parametrize(
    "call, error",
    [
        (lambda: Platform.set_mock_probe_failure(1, True), TypeError),
        (lambda: Platform.probe(object()), TypeError),
        (lambda: Platform.set_mock_probe_failure(Component(3), True), ValueError),
        (lambda: Platform.set_mock_probe_failure(Component(255), False), ValueError),
    ],
)
def test_bad_arguments_are_rejected_without_touching_the_table(forced, call, error):
    with pytest.raises(error):
        call()
    assert Platform.probe(options(require_motors=True)).failed_components() == []
