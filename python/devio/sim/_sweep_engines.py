"""Where a sweep's runs execute, behind one interface: this machine, or a Dask cluster.

An engine takes the tasks, hands each to `run_task` on one of its workers, and yields
`(task, row)` as runs end, in whatever order they end; `stop()` ends the runs under way
and drops the rest. A task whose worker failed under it (a lost cluster worker, a child
process that could not start) yields a failed row; one ended by `stop()` yields None.
"""

import concurrent.futures
import itertools
import os
import uuid
from collections.abc import Iterable, Iterator

from devio.sim._sweep_task import failure, run_task, stop


IN_FLIGHT = 2  # runs handed out at a time per worker: one running, one ready to start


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
        tasks = iter(tasks)
        futures = {}
        while True:
            # A few runs queued beyond the workers, taken from `tasks` only as runs end, so
            # that a sweep of any length holds no more than these.
            for task in itertools.islice(tasks, IN_FLIGHT * self.workers - len(futures)):
                futures[self._executor.submit(run_task, task | {"sweep": self.sweep})] = task
            if not futures:
                return
            # Short waits: a Ctrl-C that the kernel hands to one of the pool's threads only
            # flags the interpreter, which raises it once this thread runs Python code again.
            done, _ = concurrent.futures.wait(futures, timeout=0.1, return_when=concurrent.futures.FIRST_COMPLETED)
            for future in done:
                task = futures.pop(future)
                yield task, _row(task, future)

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
        import distributed  # only a sweep on a cluster needs it

        self._distributed = distributed
        self._own_client = not isinstance(scheduler, distributed.Client)
        self.client = distributed.Client(scheduler, set_as_default=False) if self._own_client else scheduler
        self.sweep = f"dask-{uuid.uuid4().hex}"
        self._futures = set()
        self.workers = sum(self.client.nthreads().values())
        self.where = f"Dask cluster {self.client.scheduler.address} ({self.workers} worker threads)"

    def results(self, tasks: Iterable[dict]) -> Iterator[tuple[dict, dict | None]]:
        tasks = iter(tasks)
        by_key = {}

        def submit(count):
            for task in itertools.islice(tasks, count):
                key = f"devio-sweep-run-{task['index']}-{self.sweep}"
                # pure=False: the same seed twice is two runs; retries=0: a run that lost its
                # worker is a failed row, not a second try that may lose the next worker the same way.
                future = self.client.submit(run_task, task | {"sweep": self.sweep}, key=key, pure=False, retries=0)
                by_key[key] = task
                self._futures.add(future)
                yield future

        # As on the local pool, only a few runs beyond the cluster's threads are submitted at a time.
        running = self._distributed.as_completed(list(submit(IN_FLIGHT * max(1, self.workers))), loop=self.client.loop)
        for future in running:
            self._futures.discard(future)
            task = by_key.pop(future.key)
            row = _row(task, future)
            running.update(submit(1))
            yield task, row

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
