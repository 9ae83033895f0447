"""The log file that devio writes under the working directory: where it goes, the shape
of its lines, its flushing, and what happens when it cannot be made. Logging is set up
once per process, so each case runs in a child interpreter in a fresh directory."""

import re

LINE = re.compile(
    r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \| [ \d]{4}\d\.\d{3}s "
    r"\| (trace   |debug   |info    |warning |error   |critical) \| .{30,} \| .*"
)
NO_SOURCE = " " * 30
PLATFORM_SOURCE = "d.Platform.cpp".ljust(30)
PROBE_OK = "from devio.platform import Platform\nPlatform.require_healthy()\n"


def without_elapsed(line):
    return re.sub(r" \| [ \d]{4}\d\.\d{3}s \| ", " | E | ", line, count=1)


def log_lines(directory):
    return (directory / ".ostrel" / "logs" / "tessik.log").read_text().splitlines()


def test_first_log_call_creates_the_directory_and_names_it_on_the_first_line(child, tmp_path):
    result = child(PROBE_OK, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    lines = log_lines(tmp_path)
    assert lines[0].endswith(f" | info     | {NO_SOURCE} | Logging to directory: {tmp_path / '.ostrel' / 'logs'}")
    assert lines[1].endswith(f" | info     | {PLATFORM_SOURCE} | [Platform] probe ok (3 components)")
    assert all(LINE.fullmatch(line) for line in lines), lines
    # The console shows the same lines (no colour when it is not a terminal); only the
    # elapsed column is read per sink.
    console = result.stdout.splitlines()
    assert [without_elapsed(line) for line in console] == [without_elapsed(line) for line in lines]


def test_a_second_process_appends_to_the_file(child, tmp_path):
    for _ in range(2):
        assert child(PROBE_OK, cwd=tmp_path).returncode == 0
    messages = [line.split(" | ", 4)[4] for line in log_lines(tmp_path)]
    starts = [i for i, message in enumerate(messages) if message.startswith("Logging to directory: ")]
    assert starts[0] == 0 and len(starts) == 2
    assert messages[1] == messages[starts[1] + 1] == "[Platform] probe ok (3 components)"
    assert not (tmp_path / ".ostrel" / "logs" / "tessik.1.log").exists()


def test_an_error_line_is_in_the_file_when_the_call_returns(child, tmp_path):
    result = child(
        """
        import contextlib, os, pathlib
        from devio.platform import Component, Platform, ProbeFailedError
        Platform.set_mock_probe_failure(Component.IMU, True)
        with contextlib.suppress(ProbeFailedError):
            Platform.require_healthy()
        text = pathlib.Path(".ostrel/logs/tessik.log").read_text()
        os._exit(0 if "| [Platform] probe failed:" in text else 1)  # skips the flush at exit
        """,
        cwd=tmp_path,
    )
    assert result.returncode == 0, result.stderr


def test_an_unusable_log_directory_fails_the_first_call_only(child, tmp_path):
    (tmp_path / ".ostrel").write_text("a file where the log directory should go\n")
    result = child(
        """
        from devio.platform import Platform, ProbeFailedError
        try:
            Platform.require_healthy()
        except ProbeFailedError:
            raise
        except RuntimeError as failure:
            print("first call:", failure, flush=True)
        Platform.require_healthy()
        """,
        cwd=tmp_path,
    )
    assert result.returncode == 0, result.stderr
    first, *later = result.stdout.splitlines()
    assert first.startswith("first call: ") and "create_directories" in first and ".ostrel/logs" in first
    # Later calls go to the library's own console logger.
    assert any(line.endswith("[Platform] probe ok (3 components)") for line in later), later
    assert (tmp_path / ".ostrel").is_file()
