"""Test support for robot programs written against devio.

`devio_testing.pytest_plugin` holds pytest fixtures that run each test against a fresh
simulated robot on a virtual clock and leave the mock hardware state as they found it.
Load it with `-p devio_testing.pytest_plugin`, with
`pytest_plugins = ["devio_testing.pytest_plugin"]` in a suite's top-level conftest.py,
or through the package's `pytest11` entry point (`devio_sim`).
"""
