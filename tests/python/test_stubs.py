"""The typing stubs against the built modules: stubtest for names and kinds, the generated
signatures for parameters, defaults and types, and mypy on a typed robot program for what
users of the stubs see."""

import importlib
import inspect
import os
import pathlib
import re
import subprocess
import sys
import types

import pytest

from stub_checks import StubFunction, attribute_mismatches, function_mismatches, read_stub, stubtest_findings

HERE = pathlib.Path(__file__).resolve().parent
PYTHON_DIR = HERE.parents[1] / "python"
STUB_PACKAGES = PYTHON_DIR / "stubs"


def module_name(stub_file):
    """devio-stubs/platform.pyi -> devio.platform; ostrel/foundation.pyi -> ostrel.foundation."""
    parts = stub_file.relative_to(PYTHON_DIR).with_suffix("").parts
    if parts[0] == STUB_PACKAGES.name:
        parts = (parts[1].removesuffix("-stubs"), *parts[2:])
    return ".".join(parts[:-1] if parts[-1] == "__init__" else parts)


SHIPPED = ["devio", "bimix", "odometry", "ostrel.foundation"]
STUB_FILES = {module_name(f): f for f in sorted(PYTHON_DIR.rglob("*.pyi"))}


def typing_env():
    """The stub packages on the path, as site-packages would hold them next to the modules."""
    return dict(os.environ, PYTHONPATH=os.pathsep.join([str(STUB_PACKAGES), os.environ.get("PYTHONPATH", "")]))


def submodules(module):
    yield module.__name__
    for value in vars(module).values():
        # Private submodules (devio.sim's Python half) are reached only through public names.
        if (isinstance(value, types.ModuleType) and value.__name__.startswith(module.__name__ + ".")
                and not value.__name__.rpartition(".")[2].startswith("_")):
            yield from submodules(value)


def test_every_shipped_module_and_submodule_has_a_stub():
    # stubtest passes over a submodule that its parent's stub does not mention.
    shipped = {name for top in SHIPPED for name in submodules(importlib.import_module(top))}
    assert shipped - STUB_FILES.keys() == set()


def test_stubtest_finds_no_difference():
    top_level = sorted({name.split(".")[0] for name in STUB_FILES})
    findings = stubtest_findings(sys.executable, top_level, typing_env())
    assert not findings, "\n".join(findings)


def runtime_object(module, path):
    obj = importlib.import_module(module)
    for part in path.removeprefix(module + ".").split("."):
        # Static lookup in classes keeps staticmethod and property objects as they are.
        obj = inspect.getattr_static(obj, part) if isinstance(obj, type) else getattr(obj, part)
    return obj


def written_in_python(module, path):
    """Whether the stub item's top-level name comes from a module's Python half (devio.sim's
    runner, ...): stubtest reads those signatures itself, there is no generated line to compare."""
    top = getattr(importlib.import_module(module), path.removeprefix(module + ".").split(".")[0])
    return getattr(top, "__module__", module).startswith(module + "._")


@pytest.mark.parametrize("module", sorted(STUB_FILES))
def test_stub_signatures_match_the_bound_functions(module):
    problems = []
    for item in read_stub(module, STUB_FILES[module].read_text()):
        if re.search(r"\._[^_]", item.path) or written_in_python(module, item.path):
            continue  # the stubs' own helper types, and Python code that stubtest checks
        runtime = runtime_object(module, item.path)
        if isinstance(item, StubFunction):
            name = item.path.rsplit(".", 1)[1]
            if name.startswith("__") and name != "__init__":
                continue  # operators: pybind11 names their operands arg0, arg1
            if item.static != isinstance(runtime, staticmethod):
                problems.append(f"{item.path}: static in only one of stub and runtime")
            runtime = runtime.__func__ if isinstance(runtime, staticmethod) else runtime
            problems += function_mismatches(item, runtime.__doc__)
        else:
            problems += attribute_mismatches(item, runtime)
    assert not problems, "\n".join(problems)


def test_a_typed_robot_program_checks_clean_and_misuse_stays_refused():
    # --warn-unused-ignores turns every misuse in the program that the stubs stop refusing
    # into an error of its own.
    run = subprocess.run([sys.executable, "-m", "mypy", "--strict", "--warn-unused-ignores", "--no-incremental",
                          "--cache-dir", os.devnull, HERE / "typed_program.py"],
                         env=typing_env(), capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stdout + run.stderr
