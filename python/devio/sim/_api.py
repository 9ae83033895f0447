"""The names of devio.sim written in Python.

devio.sim is native; a name it lacks is looked up here on first use, so `import devio`
loads none of this. Each public name of the Python half is imported below.
"""

from devio.sim._replay import replay_html, save_replay  # noqa: F401
