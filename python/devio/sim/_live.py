"""The live view: the replay page served while a run goes on, fed each sample as it happens.

A small server of the standard library (http.server) serves the page and a stream of
server-sent events: a frame of the simulator about 30 times a second, and at the end the
whole story, with which the page becomes the run's replay. It listens on loopback unless
told otherwise; every URL it prints carries a random token, which any request from
another address or another origin must show. Each page has a thread of its own that
writes to it, so a page that stops reading (paused, in a background tab) only misses
frames: the run never waits for it. Its threads end with the run, at the latest with the
process.
"""

import http.server
import ipaddress
import json
import secrets
import sys
import threading
import urllib.parse

from devio.sim import _replay
from devio.sim._virtual_time import real

FRAMES_PER_SECOND = 30
FINAL_WAIT = 3.0  # s the end waits for open pages to take the story


def scripted_inputs(simulator):
    """Controls that set the digital inputs of `simulator` as the page's buttons say."""

    def controls(message):
        for port, value in message.get("digital", {}).items():
            simulator.set_digital(int(port), bool(value))

    return controls


class Pacer:
    """Holds a run on virtual time to `pace` times real time: called after each of the
    program's sleeps, it waits for the real time to catch up with the clock."""

    def __init__(self, clock, pace):
        if not pace > 0:
            raise ValueError(f"pace must be above 0, not {pace!r}")
        self.clock, self.pace = clock, pace
        self.monotonic, self.sleep = real("monotonic"), real("sleep")
        self.start = None

    def __call__(self):
        if self.start is None:
            self.start = self.monotonic() - self.clock.now / self.pace
        ahead = self.start + self.clock.now / self.pace - self.monotonic()
        if ahead > 0:
            self.sleep(ahead)


def _is_loopback(host):
    try:
        return ipaddress.ip_address(host).is_loopback
    except ValueError:
        return host == "localhost"


class LiveView:
    """Serves the live page of a run on `host`:`port` (port 0: any free one). `on_ready(url)`
    is called once the server listens (by default the URL goes to stderr). `controls`, if
    given, is called with each message of the page's drive controls ({"drive": [left %,
    right %]}, {"digital": {port: bool}}, {"finish": True}); `drive` shows the keys and
    gamepad, `digital` is a list of (port, name) the page shows buttons for."""

    def __init__(self, host="127.0.0.1", port=0, *, on_ready=None, controls=None, drive=False, digital=(),
                 teleop=()):
        self.host, self.port = host, port
        self.on_ready = on_ready
        self.controls = controls
        self.drive = drive
        self.digital = [{"port": p, "name": n} for p, n in digital]
        self.teleop = list(teleop)
        self.token = secrets.token_urlsafe(16)
        self.simulator = None
        self.traces, self.events = [], []
        self._server = None
        self._threads = []
        self._changed = threading.Condition()
        self._frame = None  # (number, sample frame, time sent in ms)
        self._story = None  # the JSON of the whole story, once the run has ended
        self._streams = 0  # pages connected now
        self._ended = threading.Event()

    # ---- life ------------------------------------------------------------------------------
    def start(self, simulator, traces=None, events=None):
        """Serves `simulator`'s page; `traces` and `events` are the run's growing lists."""
        self.simulator = simulator
        if self.teleop:
            # The page's buttons play the program's digital inputs, as a person at the robot would.
            self.controls = self.controls or scripted_inputs(simulator)
            self.digital += [{"port": p, "name": ""} for p in self.teleop]
        self.traces = traces if traces is not None else []
        self.events = events if events is not None else []
        self._columns = _replay._columns(simulator.robot)
        self._server = http.server.ThreadingHTTPServer((self.host, self.port), self._handler())
        self._server.daemon_threads = True
        self.port = self._server.server_address[1]
        self._threads = [threading.Thread(target=self._server.serve_forever, kwargs={"poll_interval": 0.1},
                                          name="devio live server", daemon=True),
                         threading.Thread(target=self._sample, name="devio live frames", daemon=True)]
        for thread in self._threads:
            thread.start()
        (self.on_ready or (lambda url: print(f"live view: {url}", file=sys.stderr, flush=True)))(self.url)
        return self

    @property
    def url(self):
        host = f"[{self.host}]" if ":" in self.host else self.host
        return f"http://{host}:{self.port}/?token={self.token}"

    def finish(self, picture, story):
        """The run has ended: open pages get `story` (the replay's data) and become the replay."""
        text = json.dumps(story, separators=(",", ":"), allow_nan=False)
        with self._changed:
            self._story = (picture, story, text)
            self._changed.notify_all()
            # Each page's stream ends once it has written the story (or the page is gone).
            self._changed.wait_for(lambda: self._streams == 0, timeout=FINAL_WAIT)

    def close(self):
        self._ended.set()
        with self._changed:
            self._changed.notify_all()
        if self._server is not None:
            self._server.shutdown()
            self._server.server_close()
        for thread in self._threads:
            thread.join(timeout=2)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    # ---- frames ----------------------------------------------------------------------------
    def _sample(self):
        monotonic, sleep, wall = real("monotonic"), real("sleep"), real("time")
        number, last_time = 0, None
        while not self._ended.is_set():
            started = monotonic()
            sample = self.simulator.snapshot()
            if sample.time != last_time:
                last_time = sample.time
                number += 1
                frame = _replay.frame(self.simulator, sample, self._columns)
                with self._changed:
                    self._frame = (number, frame, wall() * 1000)
                    self._changed.notify_all()
            sleep(max(0.0, 1 / FRAMES_PER_SECOND - (monotonic() - started)))

    def _stream(self, write):
        """Writes frames to one page until the story, or until the page goes away."""
        seen = 0
        contacts = self.simulator.contact_count
        traces, events = len(self.traces), len(self.events)
        with self._changed:
            self._streams += 1
        try:
            while not self._ended.is_set():
                with self._changed:
                    self._changed.wait_for(lambda: self._story is not None or self._ended.is_set()
                                           or (self._frame is not None and self._frame[0] != seen), timeout=5)
                    story, frame = self._story, self._frame
                if story is not None:
                    write("story", story[2])
                    return
                if frame is None or frame[0] == seen:
                    write(None, None)  # keeps the connection open through proxies
                    continue
                seen = frame[0]
                count = self.simulator.contact_count
                new_traces, new_events = self.traces[traces:], self.events[events:]
                message = {"sample": frame[1], "sent": frame[2],
                           "traces": [[round(t, 4), n, v] for t, n, v in new_traces],
                           "contacts": _replay._contacts(self.simulator)[-(count - contacts):] if count > contacts else [],
                           "events": [[round(t, 4), k, x] for t, k, x in new_events]}
                traces, events, contacts = traces + len(new_traces), events + len(new_events), count
                write("frame", json.dumps(message, separators=(",", ":"), allow_nan=False))
        finally:
            with self._changed:
                self._streams -= 1
                self._changed.notify_all()

    def _page(self):
        if self._story is not None:
            picture, story, _ = self._story
            return _replay.page(picture, story)
        picture, story = _replay.story(self.simulator, traces=self.traces, events=self.events)
        story["live"] = {"stream": f"events?token={self.token}",
                         "controls": f"controls?token={self.token}" if self.controls else None,
                         "drive": self.drive, "digital": self.digital}
        return _replay.page(picture, story, connect=True)

    # ---- requests --------------------------------------------------------------------------
    def _allowed(self, handler, query):
        """The token, or a request to a loopback server from its own pages (or with no
        origin at all, as a typed address) under its own name."""
        if secrets.compare_digest(query.get("token", [""])[0], self.token):
            return True
        if not _is_loopback(self.host):
            return False
        own = {f"http://{f'[{name}]' if ':' in name else name}:{self.port}"
               for name in (self.host, "localhost", "127.0.0.1")}
        origin = handler.headers.get("Origin")
        host = handler.headers.get("Host")
        return (origin is None or origin in own) and f"http://{host}" in own

    def _handler(self):
        live = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, format, *args):  # the command's output is the run's
                pass

            def _refuse(self, status=403):
                self.send_response(status)
                self.send_header("Content-Length", "0")
                self.end_headers()

            def _parse(self):
                url = urllib.parse.urlsplit(self.path)
                return url.path, urllib.parse.parse_qs(url.query)

            def do_GET(self):
                path, query = self._parse()
                if not live._allowed(self, query):
                    return self._refuse()
                if path == "/":
                    body = live._page().encode("utf-8")
                    self.send_response(200)
                    self.send_header("Content-Type", "text/html; charset=utf-8")
                    self.send_header("Cache-Control", "no-store")
                    self.send_header("Content-Length", str(len(body)))
                    self.end_headers()
                    self.wfile.write(body)
                elif path == "/events":
                    self.send_response(200)
                    self.send_header("Content-Type", "text/event-stream")
                    self.send_header("Cache-Control", "no-store")
                    self.send_header("Connection", "close")
                    self.end_headers()
                    self.close_connection = True

                    def write(event, data):
                        text = ": \n\n" if event is None else f"event: {event}\ndata: {data}\n\n"
                        self.wfile.write(text.encode("utf-8"))
                        self.wfile.flush()

                    try:
                        live._stream(write)
                    except (BrokenPipeError, ConnectionResetError):
                        pass  # the page went away
                elif path == "/favicon.ico":  # asked for by every browser: none, and no error
                    self.send_response(204)
                    self.end_headers()
                else:
                    self._refuse(404)

            def do_POST(self):
                path, query = self._parse()
                if not live._allowed(self, query):
                    return self._refuse()
                if path != "/controls" or live.controls is None:
                    return self._refuse(404)
                length = int(self.headers.get("Content-Length") or 0)
                try:
                    message = json.loads(self.rfile.read(min(length, 65536)) or b"{}")
                    live.controls(message)
                except (ValueError, TypeError, KeyError, IndexError):
                    return self._refuse(400)
                self.send_response(204)
                self.end_headers()

        return Handler


# ---- the command line's side ------------------------------------------------------------
def announce(url):
    """Prints the live view's URL, and opens it in a browser when a person is at the terminal."""
    print(f"live view: {url}", flush=True)
    if sys.stdout.isatty():
        import webbrowser

        webbrowser.open(url)
