"""devio.sim as a package: importable by name, runnable with -m, and its Python half
loaded only when a name of it is asked for."""

import subprocess
import sys

import pytest


def run_python(*args):
    return subprocess.run([sys.executable, *args], capture_output=True, text=True, timeout=60)


def test_the_submodule_imports_by_name_and_is_the_native_one():
    import devio
    import devio.sim

    assert devio.sim is sys.modules["devio.sim"]
    assert hasattr(devio.sim, "Simulator")


def test_import_devio_loads_no_python_half():
    probe = run_python("-c", "import sys, devio; print(sorted(m for m in sys.modules if m.startswith('devio.sim.')))")
    assert probe.returncode == 0, probe.stderr
    assert probe.stdout.splitlines()[0] == "[]"  # devio logs its exit stop after it


def test_command_line_help_exits_cleanly():
    result = run_python("-m", "devio.sim", "--help")
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith("usage: python -m devio.sim")


def test_a_usage_error_exits_with_status_2():
    result = run_python("-m", "devio.sim", "no-such-command")
    assert result.returncode == 2
    assert "invalid choice" in result.stderr


@pytest.mark.parametrize("name", ["no_such_name", "__no_such_dunder__"])
def test_unknown_names_raise_attribute_error(name):
    import devio.sim

    with pytest.raises(AttributeError, match=name):
        getattr(devio.sim, name)
