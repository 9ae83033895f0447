"""Where a sweep's runs execute, behind one interface: this machine, or a Dask cluster.

An engine takes the tasks, hands each to `run_task` on one of its workers, and yields
`(task, row)` as runs end, in whatever order they end; `stop()` ends the runs under way
and drops the rest. A task whose worker failed under it (a lost cluster worker, a child
process that could not start) yields a failed row; one ended by `stop()` yields None.
"""

import concurrent.futures
import os
import uuid
from collections.abc import Iterator

from devio.sim._sweep_task import failure, run_task, stop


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

    def results(self, tasks: list[dict]) -> Iterator[tuple[dict, dict | None]]:
        futures = {self._executor.submit(run_task, task | {"sweep": self.sweep}): task for task in tasks}
        pending = set(futures)
        while pending:
            # Short waits: a Ctrl-C that the kernel hands to one of the pool's threads only
            # flags the interpreter, which raises it once this thread runs Python code again.
            done, pending = concurrent.futures.wait(pending, timeout=0.1,
                                                    return_when=concurrent.futures.FIRST_COMPLETED)
            for future in done:
                yield futures[future], _row(futures[future], future)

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
        self._futures = []
        self.workers = sum(self.client.nthreads().values())
        self.where = f"Dask cluster {self.client.scheduler.address} ({self.workers} worker threads)"

    def results(self, tasks: list[dict]) -> Iterator[tuple[dict, dict | None]]:
        keys = [f"devio-sweep-run-{task['index']}-{self.sweep}" for task in tasks]
        # pure=False: the same seed twice is two runs; retries=0: a run that lost its worker
        # is a failed row, not a second try that may lose the next worker the same way.
        self._futures = self.client.map(run_task, [task | {"sweep": self.sweep} for task in tasks], key=keys,
                                        pure=False, retries=0)
        by_key = dict(zip(keys, tasks))
        for future in self._distributed.as_completed(self._futures, loop=self.client.loop):
            yield by_key[future.key], _row(by_key[future.key], future)

    def stop(self) -> None:
        self.client.cancel(self._futures, force=True)
        try:
            self.client.run(stop, self.sweep)
        except OSError:
            pass  # the cluster went away; its runs went with it

    def close(self) -> None:
        if self._own_client:
            self.client.close()


def engine(workers: int | None = None, scheduler=None) -> LocalPool | DaskCluster:
    return DaskCluster(scheduler) if scheduler is not None else LocalPool(workers)
