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


LOADED = """
import sys
print(sorted(m for m in ("asyncio", "devio.sim._board", "devio.sim._sweep", "devio.sim._sweep_result",
                         "devio.sim._replay") if m in sys.modules))
"""


@pytest.mark.parametrize("board, loaded", [
    (None, "[]"),
    ("board.toml", "['devio.sim._board']"),  # the board reader, for the run that reads one
])
def test_a_run_loads_only_what_it_needs(tmp_path, board, loaded):
    (tmp_path / "program.py").write_text(LOADED)
    (tmp_path / "board.toml").write_text('name = "plain"\n')
    args = ["-m", "devio.sim", "run", str(tmp_path / "program.py"), "--quiet"]
    done = run_python(*args, *(["--world", str(tmp_path / board)] if board else []))
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines()[0] == loaded


def test_each_python_name_comes_from_the_module_that_defines_it():
    import importlib

    import devio.sim
    from devio.sim import _api

    for name, module in _api.WHERE.items():
        defined = getattr(importlib.import_module(f"devio.sim.{module}"), name)
        assert getattr(devio.sim, name) is defined, name
        assert getattr(defined, "__module__", f"devio.sim.{module}") == f"devio.sim.{module}", name
    assert set(_api.WHERE) <= set(dir(_api))


def test_the_python_half_has_no_import_circle_and_nothing_imports_the_facade():
    import ast
    import pathlib

    import devio.sim

    from devio.sim._api import WHERE

    folder = pathlib.Path(devio.sim.__path__[0])
    imports, through_facade = {}, []
    for path in folder.rglob("*.py"):
        name = ".".join(["devio.sim", *path.relative_to(folder).with_suffix("").parts]).removesuffix(".__init__")
        found = set()
        for node in ast.walk(ast.parse(path.read_text())):  # imports inside functions too
            if isinstance(node, ast.ImportFrom) and node.module and node.level == 0:
                found.add(node.module)
            elif isinstance(node, ast.Import):
                found.update(alias.name for alias in node.names)
            elif isinstance(node, ast.Attribute) and isinstance(node.value, ast.Name) and node.value.id == "sim":
                if node.attr in WHERE and name != "devio.sim._api":  # a Python name looked up on the façade
                    through_facade.append(f"{name}: sim.{node.attr}")
        imports[name] = {m for m in found if m.startswith("devio.sim.")}
    assert all("devio.sim._api" not in found for name, found in imports.items() if name != "devio.sim.__main__")
    assert through_facade == []

    def circle_from(name, path):
        for after in imports.get(name, ()):
            if after in path:
                return [*path[path.index(after):], after]
            found = circle_from(after, [*path, after])
            if found:
                return found
        return None

    for name in imports:
        assert circle_from(name, [name]) is None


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
