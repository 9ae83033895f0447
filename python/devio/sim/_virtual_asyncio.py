"""asyncio on virtual time: event loops made on a thread with virtual time wait on its
clock. Loaded only once a program on virtual time has imported asyncio."""

import asyncio
import selectors


class _SteppingSelector:
    """An event loop's selector that, where the loop would block until its next timer,
    sleeps on the virtual clock to that timer instead. While threads work for the loop
    (`threads_at_work`), it first waits for them in real time, as far as that timer: their
    work takes real time, and they wake the loop when it is done."""

    def __init__(self, virtual):
        self._inner = selectors.DefaultSelector()
        self._virtual = virtual
        self.threads_at_work = 0

    def select(self, timeout=None):
        ready = self._inner.select(0)
        if ready or (timeout is not None and timeout <= 0):
            return ready
        if timeout is None:  # nothing scheduled at all: wait for I/O as a real loop would
            return self._inner.select(None)
        if self.threads_at_work:
            ready = self._inner.select(timeout)
            if ready:
                return ready
        self._virtual.sleep(timeout)
        return self._inner.select(0)

    def __getattr__(self, name):
        return getattr(self._inner, name)


class _SteppingLoop(asyncio.SelectorEventLoop):
    """An event loop on a stepping selector that counts the calls it hands to executors
    (run_in_executor, asyncio.to_thread, getaddrinfo, the default executor's shutdown) as
    threads at work for it."""

    def __init__(self, virtual):
        self._stepping = _SteppingSelector(virtual)
        super().__init__(self._stepping)

    def _work_done(self, _future=None):
        self._stepping.threads_at_work -= 1

    def run_in_executor(self, executor, func, *args):
        future = super().run_in_executor(executor, func, *args)
        self._stepping.threads_at_work += 1
        future.add_done_callback(self._work_done)
        return future

    async def shutdown_default_executor(self, timeout=None):
        self._stepping.threads_at_work += 1
        try:
            await super().shutdown_default_executor(timeout)
        finally:
            self._work_done()


class _VirtualTimePolicy(asyncio.DefaultEventLoopPolicy):
    """Event loops made on a thread with virtual time (asyncio.run's included) read
    time.monotonic, and wait through a stepping selector; other threads get the loops
    they always got."""

    def __init__(self, previous, innermost):
        super().__init__()
        self._previous = previous
        self._innermost = innermost

    def new_event_loop(self):
        virtual = self._innermost()
        if virtual is None:
            return self._previous.new_event_loop()
        return _SteppingLoop(virtual)


def install(innermost):
    """Makes the event loops of threads where `innermost()` gives a virtual time step it;
    returns what puts the policy before back."""
    previous = asyncio.get_event_loop_policy()
    asyncio.set_event_loop_policy(_VirtualTimePolicy(previous, innermost))
    return lambda: asyncio.set_event_loop_policy(previous)
