"""A sweep's rows on disk as its runs end: results.jsonl (one JSON object a line),
results.csv (the same rows as a table) and trails.jsonl (each row's trail), in the order
the runs end. The sweep's process keeps only where each row lies in the files, so its
memory stays flat however many runs it makes; read back, the rows come in plan order.
A sweep started again on the same folder with `resume` finds the rows it already has.
"""

import csv
import json
import pathlib
from array import array
from collections.abc import Iterator, Sequence

from devio.sim._sweep_result import SweepRun, csv_columns, csv_row, json_row

ROWS, TABLE, TRAILS = "results.jsonl", "results.csv", "trails.jsonl"
_NONE = -1  # no row for this index yet


def _complete_lines(path: pathlib.Path) -> Iterator[bytes]:
    """The lines of `path` that were written whole (a sweep stopped mid-write leaves half of one)."""
    if not path.exists():
        return
    with path.open("rb") as file:
        for line in file:
            if line.endswith(b"\n"):
                yield line


class RunStore(Sequence):
    """The rows of a sweep of `planned` runs in `folder`, read back in plan order.

    `param_names` are the table's parameter columns, `object_labels` name the columns of
    each object's end pose. With `resume`, the rows already there
    (of a plan of as many runs) are kept and count as made; the caller checks that they are
    its own (row_of). Without it the files start empty. `keep` is held as long as the store (a
    temporary folder that should live as long as its rows)."""

    def __init__(self, folder, planned: int, param_names, object_labels=(), resume: bool = False, keep=None):
        self.folder = pathlib.Path(folder)
        self.folder.mkdir(parents=True, exist_ok=True)
        self.paths = {"jsonl": self.folder / ROWS, "csv": self.folder / TABLE, "trails": self.folder / TRAILS}
        self._keep = keep
        self._names = list(param_names)
        self._labels = list(object_labels)
        self._rows = array("q", [_NONE]) * planned  # where each index's row starts in results.jsonl
        self._trails = array("q", [_NONE]) * planned
        self._order = None  # the indices with a row, ascending, once asked for
        self._count = 0
        self._open(resume)

    def _open(self, resume):
        # The rows found are read from a copy set aside (kept until they are all written
        # again, so that a stop in between loses none), never held in memory at once.
        before = {name: path.with_name(path.name + ".resumed") for name, path in self.paths.items() if name != "csv"}
        for name, aside in before.items():
            if not resume:
                aside.unlink(missing_ok=True)
            elif not aside.exists() and self.paths[name].exists():
                self.paths[name].replace(aside)
        self._row_file = self.paths["jsonl"].open("wb")
        self._trail_file = self.paths["trails"].open("wb")
        self._table_file = self.paths["csv"].open("w", newline="")
        self._table = csv.writer(self._table_file)
        self._table.writerow(csv_columns(self._names, self._labels))
        if not resume:
            return
        for line in _complete_lines(before["jsonl"]):
            try:
                row = json.loads(line)
            except ValueError:
                row = {}
            index = row.get("index")
            if not (isinstance(index, int) and 0 <= index < len(self._rows)):
                self.close()
                for name, aside in before.items():
                    aside.replace(self.paths[name])
                raise ValueError(f"{self.folder} holds rows of another sweep (row {index}); resuming needs the same "
                                 "program, board, seeds, parameters, start jitter and seconds")
            if self._rows[index] == _NONE:
                self._rows[index] = self._row_file.tell()
                self._row_file.write(line)
                self._table.writerow(csv_row(SweepRun(**row), self._names, len(self._labels)))
                self._count += 1
        for line in _complete_lines(before["trails"]):  # a trail without its row came just before a stop
            index = json.loads(line)["index"]
            if 0 <= index < len(self._rows) and self._rows[index] != _NONE and self._trails[index] == _NONE:
                self._trails[index] = self._trail_file.tell()
                self._trail_file.write(line)
        self._flush()
        for aside in before.values():
            aside.unlink(missing_ok=True)

    def made(self, index: int) -> bool:
        return self._rows[index] != _NONE

    def row_of(self, index: int) -> SweepRun:
        """The row of the run at `index` in the plan (which must be made), without its trail."""
        with self.paths["jsonl"].open("rb") as rows:
            return self._read(index, rows, None)

    def add(self, run: SweepRun) -> None:
        """Writes the row of a run that ended: its trail first, so that a row on disk always has one."""
        self._trails[run.index] = self._trail_file.tell()
        self._trail_file.write(json.dumps({"index": run.index, "trail": run.trail}).encode() + b"\n")
        self._rows[run.index] = self._row_file.tell()
        self._row_file.write(json_row(run).encode() + b"\n")
        self._table.writerow(csv_row(run, self._names, len(self._labels)))
        self._flush()
        self._count += 1
        self._order = None

    def _flush(self):
        for file in (self._trail_file, self._row_file, self._table_file):
            file.flush()

    def close(self) -> None:
        for file in (self._trail_file, self._row_file, self._table_file):
            file.close()

    def _indices(self) -> array:
        if self._order is None:
            self._order = array("q", (i for i, at in enumerate(self._rows) if at != _NONE))
        return self._order

    def __len__(self) -> int:
        return self._count

    def __getitem__(self, position):
        if isinstance(position, slice):
            return [self[i] for i in range(*position.indices(len(self)))]
        return self.at(position)

    def at(self, position: int, trails: bool = True) -> SweepRun:
        """The row at `position` in plan order; without its trail when `trails` is False."""
        with self.paths["jsonl"].open("rb") as rows, self.paths["trails"].open("rb") as trail_file:
            return self._read(self._indices()[position], rows, trail_file if trails else None)

    def __iter__(self) -> Iterator[SweepRun]:
        return self.iterate()

    def iterate(self, trails: bool = True) -> Iterator[SweepRun]:
        """The rows in plan order; without their trails when `trails` is False (a quicker read)."""
        with self.paths["jsonl"].open("rb") as rows, self.paths["trails"].open("rb") as trail_file:
            for index in self._indices():
                yield self._read(index, rows, trail_file if trails else None)

    def _read(self, index: int, rows, trails) -> SweepRun:
        rows.seek(self._rows[index])
        trail = []
        if trails is not None and self._trails[index] != _NONE:
            trails.seek(self._trails[index])
            trail = json.loads(trails.readline())["trail"]
        return SweepRun(**json.loads(rows.readline()), trail=trail)


def temporary_store(planned: int, param_names, object_labels=()) -> RunStore:
    """A store in a folder of its own that goes away with it, for a sweep without `out`."""
    import tempfile

    folder = tempfile.TemporaryDirectory(prefix="devio-sweep-rows-")
    return RunStore(folder.name, planned, param_names, object_labels, keep=folder)

