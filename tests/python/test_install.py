"""`pip install .` into a fresh virtual environment, as a user would install the library:
the wheel is built by a CMake build of its own from the sources (nothing of the test's
build directory), without network and without build isolation, and the modules, their
typing and the pytest plugin then work from the environment's site-packages alone."""

import json
import os
import pathlib
import subprocess
import sys

import pytest

from stub_checks import stubtest_findings

pytestmark = [
    pytest.mark.wheel,
    # The wheel is a release build and is checked once, in the plain run; under a
    # sanitizer gate the compilers of its build would run with the runtime preloaded.
    pytest.mark.skipif("LD_PRELOAD" in os.environ, reason="the wheel is checked in the run without sanitizers"),
]

TOP = pathlib.Path(__file__).resolve().parents[2]


def user_env():
    """A user's shell: the build's modules are not on the path."""
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["CMAKE_BUILD_PARALLEL_LEVEL"] = os.environ.get("TESSIK_JOBS", str(os.cpu_count()))
    return env


@pytest.fixture(scope="module")
def venv(tmp_path_factory):
    """The environment's interpreter, after the install (built once for this module)."""
    root = tmp_path_factory.mktemp("venv")
    # Without a pip of its own: Debian's pip from the system site packages installs into
    # the environment whose interpreter runs it.
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", "--without-pip", root], check=True)
    python = root / "bin" / "python"
    install = subprocess.run(
        [python, "-m", "pip", "install", "--no-build-isolation", "--no-index", "--no-deps", "--no-cache-dir", TOP],
        env=user_env(), capture_output=True, text=True, timeout=1800,
    )
    assert install.returncode == 0, install.stdout[-4000:] + install.stderr[-4000:]
    return python


def run_in(python, code, cwd):
    """Runs `code` in the environment and returns what it printed after "RESULT "."""
    run = subprocess.run([python, "-c", code], env=user_env(), cwd=cwd, capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stdout + run.stderr
    return json.loads(next(line for line in run.stdout.splitlines() if line.startswith("RESULT "))[7:])


def test_the_modules_come_from_the_environment_and_work(venv, tmp_path):
    result = run_in(venv, """
import importlib.util, json, sysconfig
import bimix, devio, odometry, ostrel.foundation
from devio.platform import Platform
fit = bimix.Bimix().fit([0, 5, 10])
print("RESULT " + json.dumps({
    "site": sysconfig.get_path("platlib"),
    "files": [m.__file__ for m in (devio, bimix, odometry, ostrel.foundation)],
    "fit": [fit.centroid1, fit.centroid2],
    "healthy": Platform.probe().ok,
    "test_only": [n for n in ("odometry_fake", "devio_bench_baseline", "devio_bench_bare_import")
                  if importlib.util.find_spec(n)],
}))
""", tmp_path)
    site = pathlib.Path(result["site"])
    assert site.is_relative_to(venv.parent.parent)
    assert all(pathlib.Path(f).is_relative_to(site) for f in result["files"]), result["files"]
    assert result["fit"] == [0.0, 7.5]
    assert result["healthy"]
    assert result["test_only"] == []


def test_type_checkers_find_the_installed_stubs(venv):
    findings = stubtest_findings(venv, ["devio", "bimix", "odometry", "ostrel"], user_env())
    assert not findings, "\n".join(findings)


def test_a_users_suite_gets_the_simulator_fixtures_from_the_plugin(venv, tmp_path):
    (tmp_path / "test_robot.py").write_text("""
import devio

def test_drives_forward(devio_sim):
    left, right = devio.Motor(0), devio.Motor(1)
    left.set_speed(50)
    right.set_speed(50)
    devio_sim.clock.advance(1.0)
    assert devio_sim.pose.x > 10
""")
    # No -p and no conftest.py: the plugin comes from the package's entry point.
    run = subprocess.run([venv, "-m", "pytest", "-q", "-p", "no:cacheprovider", "test_robot.py"], env=user_env(),
                         cwd=tmp_path, capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stdout + run.stderr
