"""How far a sweep is: a tqdm bar on a terminal (runs done, success rate so far, time
left), plain lines elsewhere, at most one every few seconds, so logs stay short."""

import sys
import time


class Progress:
    def __init__(self, total: int, stream=None, every: float = 5.0):
        self.total, self.done, self.ok = total, 0, 0
        self.stream = stream or sys.stderr
        self.every = every
        self.started = self.last = time.monotonic()
        self.bar = None
        if self.stream.isatty():
            from tqdm import tqdm

            self.bar = tqdm(total=total, unit="run", file=self.stream, dynamic_ncols=True, desc="sweep")

    def rate_text(self) -> str:
        return f"{100 * self.ok / self.done:.1f} % ok" if self.done else "-"

    def add(self, success: bool) -> None:
        self.done += 1
        self.ok += bool(success)
        if self.bar is not None:
            self.bar.set_postfix_str(self.rate_text(), refresh=False)
            self.bar.update()
            return
        now = time.monotonic()
        if now - self.last >= self.every or self.done == self.total:
            self.last = now
            left = (now - self.started) / self.done * (self.total - self.done)
            print(f"sweep: {self.done}/{self.total} runs, {self.rate_text()}, about {left:.0f} s left",
                  file=self.stream, flush=True)

    def close(self) -> None:
        if self.bar is not None:
            self.bar.close()
