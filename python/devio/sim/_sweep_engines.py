"""Where a sweep's runs execute, behind one interface: this machine, or a Dask cluster.

An engine takes the tasks, hands each to `run_task` on one of its workers, and yields
`(task, row)` as runs end, in whatever order they end; `stop()` ends the runs under way
and drops the rest. A task whose worker failed under it (a lost cluster worker, a child
process that could not start) yields a failed row; one ended by `stop()` yields None.
"""

import concurrent.futures
import itertools
import os
import socket
import struct
import uuid
from collections.abc import Iterable, Iterator

from devio.sim._sweep_task import failure, run_task, stop


# Tasks handed out ahead of the workers, per worker; the plan is read no further.
_AHEAD = 2
# Seconds to reach a scheduler, and for it to greet: a sweep aimed at something else
# ends in well under 10 s.
_CONNECT_SECONDS = 4
_DASK_PORT = 8786


def check_scheduler(address: str) -> None:
    """Raises ValueError, in one line, unless a Dask scheduler answers at `address`
    ("tcp://host:port", "host:port" or "host"): nothing listens there, it stays silent, or
    what it sends is no Dask message. A Dask server greets a new connection unasked."""
    scheme, _, rest = address.rpartition("://")
    if scheme not in ("", "tcp"):
        return  # tls:// and the others: the client's own timeout bounds the wait
    host, colon, port = rest.rpartition(":") if ":" in rest else (rest, "", "")
    host = host.strip("[]")
    try:
        port = int(port) if colon else _DASK_PORT
    except ValueError:
        raise ValueError(f"scheduler {address!r} is no address: the port {port!r} is no number") from None
    if not host or not 0 < port < 65536:
        raise ValueError(f"scheduler {address!r} is no address: expected tcp://HOST:PORT")
    try:
        with socket.create_connection((host, port), timeout=_CONNECT_SECONDS) as connection:
            connection.settimeout(_CONNECT_SECONDS)
            header = b""
            while len(header) < 8:
                more = connection.recv(8 - len(header))
                if not more:
                    break
                header += more
    except socket.gaierror as error:
        raise ValueError(f"scheduler {address!r}: no such host ({error.strerror})") from None
    except TimeoutError:
        raise ValueError(f"scheduler {address!r} did not answer as a Dask scheduler within "
                         f"{_CONNECT_SECONDS} s") from None
    except OSError as error:
        raise ValueError(f"scheduler {address!r}: {error.strerror or error}") from None
    # Dask's first message: its length in 8 bytes, little-endian, a few hundred bytes.
    if len(header) < 8 or not 0 < struct.unpack("<Q", header)[0] < 2**20:
        raise ValueError(f"scheduler {address!r} is no Dask scheduler: it answered something else")


def _load_devio_keeping_signal_handlers():
    """A function for client.run, which calls it on each worker's event loop: it loads what
    a sweep's task loads (devio with it) and puts back the worker's own SIGINT and SIGTERM
    handlers, which loading devio replaces, so that a worker still closes gracefully on
    them. Made here, nested, so that it travels by value: unpickling it loads no devio."""

    def load():
        import importlib
        import signal

        handlers = {number: signal.getsignal(number) for number in (signal.SIGINT, signal.SIGTERM)}
        importlib.import_module("devio.sim._sweep_task")
        for number, handler in handlers.items():
            if handler is not None:
                signal.signal(number, handler)

    return load


def _row(task: dict, future) -> dict | None:
    try:
        return future.result()
    except Exception as error:
        row = failure("lost", f"lost: {type(error).__name__}: {error}")
        return row | {key: task[key] for key in ("index", "seed", "params", "start")} | {"wall_seconds": None}


class LocalPool:
    """`workers` runs at a time on this machine (default: one per core).

    Every run is a child process of its own (see _sweep_task); the pool's threads only start
    and wait for them. A pool of worker processes would add nothing but a second process per
    run, and one run that crashes its worker would break such a pool for all the others.
    """

    def __init__(self, workers: int | None = None):
        self.workers = (os.cpu_count() or 1) if workers is None else workers
        if self.workers < 1:
            raise ValueError(f"workers must be at least 1, not {workers}")
        self.sweep = f"local-{uuid.uuid4().hex}"
        self._executor = concurrent.futures.ThreadPoolExecutor(self.workers, thread_name_prefix="devio-sweep")
        self.where = f"the local pool ({self.workers} workers)"

    def results(self, tasks: Iterable[dict]) -> Iterator[tuple[dict, dict | None]]:
        tasks, pending = iter(tasks), {}

        def take_more():  # a few tasks ahead of the workers, never the whole plan
            for task in itertools.islice(tasks, _AHEAD * self.workers - len(pending)):
                pending[self._executor.submit(run_task, task | {"sweep": self.sweep})] = task

        take_more()
        while pending:
            # Short waits: a Ctrl-C that the kernel hands to one of the pool's threads only
            # flags the interpreter, which raises it once this thread runs Python code again.
            done, _ = concurrent.futures.wait(pending, timeout=0.1, return_when=concurrent.futures.FIRST_COMPLETED)
            for future in done:
                task = pending.pop(future)
                yield task, _row(task, future)
            take_more()

    def stop(self) -> None:
        self._executor.shutdown(wait=False, cancel_futures=True)
        stop(self.sweep)

    def close(self) -> None:
        self._executor.shutdown(wait=True, cancel_futures=True)


class DaskCluster:
    """The runs on a Dask distributed cluster: `scheduler` is the scheduler's address
    ("tcp://host:8786") or a `distributed.Client` (left open for its owner). Each worker
    thread runs one run at a time, so the cluster's threads are the sweep's workers."""

    def __init__(self, scheduler):
        if isinstance(scheduler, str):
            check_scheduler(scheduler)
        import distributed  # only a sweep on a cluster needs it

        self._distributed = distributed
        self._own_client = not isinstance(scheduler, distributed.Client)
        self.client = (distributed.Client(scheduler, set_as_default=False, timeout=_CONNECT_SECONDS)
                       if self._own_client else scheduler)
        try:
            self.client.run(_load_devio_keeping_signal_handlers())
        except Exception:
            pass  # a worker that cannot load devio fails each run it gets, and its rows say why
        self.sweep = f"dask-{uuid.uuid4().hex}"
        self._futures = set()
        self.workers = sum(self.client.nthreads().values())
        self.where = f"Dask cluster {self.client.scheduler.address} ({self.workers} worker threads)"

    def results(self, tasks: Iterable[dict]) -> Iterator[tuple[dict, dict | None]]:
        tasks, by_key = iter(tasks), {}
        finished = self._distributed.as_completed(loop=self.client.loop)

        def take_more():  # a few tasks ahead of the worker threads, never the whole plan
            for task in itertools.islice(tasks, _AHEAD * max(1, self.workers) - len(by_key)):
                # pure=False: the same seed twice is two runs; retries=0: a run that lost its
                # worker is a failed row, not a second try that may lose the next worker the same way.
                future = self.client.submit(run_task, task | {"sweep": self.sweep}, pure=False, retries=0,
                                            key=f"devio-sweep-run-{task['index']}-{self.sweep}")
                by_key[future.key] = task
                self._futures.add(future)
                finished.add(future)

        take_more()
        for future in finished:
            task = by_key.pop(future.key)
            self._futures.discard(future)
            yield task, _row(task, future)
            take_more()

    def stop(self) -> None:
        self.client.cancel(list(self._futures), force=True)
        try:
            self.client.run(stop, self.sweep)
        except OSError:
            pass  # the cluster went away; its runs went with it

    def close(self) -> None:
        if self._own_client:
            self.client.close()


def engine(workers: int | None = None, scheduler=None) -> LocalPool | DaskCluster:
    return DaskCluster(scheduler) if scheduler is not None else LocalPool(workers)
