import pytest

import devio


def test_bridge_is_an_instance_of_the_interface():
    assert isinstance(devio.OdometryBridge(), devio.IOdometryBridge)
    assert devio.OdometryBridge.__bases__ == (devio.IOdometryBridge,)


def test_docstrings():
    assert devio.IOdometryBridge.__doc__ == "Abstract interface for coprocessor odometry communication."
    assert devio.OdometryBridge.__doc__ == "Platform-provided odometry bridge for coprocessor communication."


def test_interface_has_no_constructor():
    with pytest.raises(TypeError) as e:
        devio.IOdometryBridge()
    assert str(e.value) == "devio.IOdometryBridge: No constructor defined!"


def test_constructor_takes_no_arguments():
    with pytest.raises(TypeError):
        devio.OdometryBridge(1)


def test_no_operation_is_callable_from_python():
    public = {name for name in dir(devio.OdometryBridge()) if not name.startswith("_")}
    assert public == set()
