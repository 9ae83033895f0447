"""Shared fixtures: every test session runs in a scratch directory, so the log
directory that devio creates under the working directory never lands in the checkout."""

import os
import subprocess
import sys
import textwrap

import pytest


def pytest_configure(config):
    import tempfile

    config.tessik_scratch = tempfile.mkdtemp(prefix="tessik-tests-")
    os.chdir(config.tessik_scratch)


def pytest_unconfigure(config):
    # pytest returns to its start directory when the session ends, but the watchdog
    # logs once more at interpreter exit: keep that line out of the checkout too.
    os.chdir(config.tessik_scratch)


def run_python(code, cwd=None, timeout=60, **kwargs):
    """Runs `code` in a child interpreter with the same module path; returns the CompletedProcess."""
    return subprocess.run(
        [sys.executable, "-c", textwrap.dedent(code)],
        cwd=cwd,
        capture_output=True,
        text=True,
        timeout=timeout,
        **kwargs,
    )


@pytest.fixture
def child():
    return run_python


@pytest.fixture
def user_suite(tmp_path):
    """user_suite(source, *pytest_args, name="test_robot.py"): writes a user's test module into
    tmp_path and runs it there with the devio plugin by pytest in a child interpreter."""

    def run(source, *args, name="test_robot.py"):
        (tmp_path / name).write_text(textwrap.dedent(source))
        return run_python(
            f"""
            import sys
            import pytest
            sys.path.insert(0, ".")
            sys.exit(pytest.main(["-q", "-p", "no:cacheprovider", "-p", "devio_testing.pytest_plugin",
                                  *{list(args)!r}, {name!r}]))
            """,
            cwd=tmp_path,
        )

    return run
