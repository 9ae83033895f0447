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
