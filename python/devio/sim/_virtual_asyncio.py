"""asyncio on virtual time: event loops made on a thread with virtual time wait on its
clock. Loaded only once a program on virtual time has imported asyncio."""

import asyncio
import selectors


class _SteppingSelector:
    """An event loop's selector that, where the loop would block until its next timer,
    sleeps on the virtual clock to that timer instead."""

    def __init__(self, virtual):
        self._inner = selectors.DefaultSelector()
        self._virtual = virtual

    def select(self, timeout=None):
        ready = self._inner.select(0)
        if ready or timeout is None or timeout <= 0:
            # Nothing scheduled at all: wait for I/O as a real loop would.
            return ready if ready or timeout is not None else self._inner.select(None)
        self._virtual.sleep(timeout)
        return self._inner.select(0)

    def __getattr__(self, name):
        return getattr(self._inner, name)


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
        return asyncio.SelectorEventLoop(_SteppingSelector(virtual))


def install(innermost):
    """Makes the event loops of threads where `innermost()` gives a virtual time step it;
    returns what puts the policy before back."""
    previous = asyncio.get_event_loop_policy()
    asyncio.set_event_loop_policy(_VirtualTimePolicy(previous, innermost))
    return lambda: asyncio.set_event_loop_policy(previous)
