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


def test_help_and_dir_list_every_public_name():
    import pydoc

    import devio.sim
    from devio.sim import _api

    native = {name for name in vars(devio.sim) if not name.startswith("_")}
    public = native | set(_api.__all__)
    assert {"run", "sweep", "load_board", "param", "save_replay"} <= public
    assert public <= set(dir(devio.sim))
    assert set(devio.sim.__all__) == public
    text = pydoc.render_doc(devio.sim, renderer=pydoc.plaintext)
    missing = [name for name in public if not pydoc.re.search(rf"\b{name}\b", text)]
    assert missing == []


LOG_LINE = " | info     | "


@pytest.mark.parametrize("args, shown", [
    ([], False),
    (["--log-level", "info"], True),
    (["--log-level", "error"], False),
])
def test_command_line_shows_log_lines_from_warning_unless_asked(tmp_path, args, shown):
    program = tmp_path / "drive.py"
    program.write_text("import devio\ndevio.Motor(0).set_speed(10)\n")
    result = subprocess.run([sys.executable, "-m", "devio.sim", *args, "run", str(program), "--seconds", "1"],
                            cwd=tmp_path, capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result.stderr
    assert (LOG_LINE in result.stdout) == shown, result.stdout
    assert "outcome        finished" in result.stdout
    # The file keeps every line whatever the console shows.
    assert "Mock Motor ctor port=0" in (tmp_path / ".ostrel/logs/tessik.log").read_text()


def test_command_line_rejects_an_unknown_log_level():
    result = run_python("-m", "devio.sim", "--log-level", "loud", "run", "x.py")
    assert result.returncode == 2 and "--log-level" in result.stderr
