"""The devio log lines a test produced, read back from the console output it captured.

devio writes every line to standard output as "date | elapsed | level | source | message"
and flushes it at once, so pytest's fd capture sees each line as soon as the call returns.
"""

import gc

import pytest


class DevioLog:
    def __init__(self, capfd):
        self._capfd = capfd
        self._pending = []

    def _read(self):
        for line in self._capfd.readouterr().out.splitlines():
            fields = line.split(" | ", 4)
            if len(fields) == 5:
                _, _, level, source, message = fields
                self._pending.append((level.strip(), source.strip(), message))

    def clear(self):
        self._read()
        self._pending = []

    def lines(self, source_file, level=None):
        """(level, message) of the lines logged since the last call whose source column ends
        with `source_file` (e.g. "Motor.cpp"), of any level or of `level` only."""
        self._read()
        taken, self._pending = self._pending, []
        return [
            (lvl, message)
            for lvl, source, message in taken
            if source.endswith(source_file) and level in (None, lvl)
        ]


@pytest.fixture
def devio_log(capfd):
    # A device an earlier test left in a reference cycle would log its end whenever the
    # collector runs: let that happen before this test's lines are taken.
    gc.collect()
    log = DevioLog(capfd)
    log.clear()
    return log
