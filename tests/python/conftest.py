"""Shared fixtures: every test session runs in a scratch directory, so the log
directory that devio creates under the working directory never lands in the checkout."""

import os
import subprocess
import sys
import textwrap

import pytest


def pytest_configure(config):
    scratch = config._tmp_path_factory.mktemp("cwd") if hasattr(config, "_tmp_path_factory") else None
    if scratch is None:
        import tempfile

        scratch = tempfile.mkdtemp(prefix="tessik-tests-")
    os.chdir(scratch)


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
