"""devio.sim.run and `python -m devio.sim run`: an unchanged robot program on the simulator,
its outcome, its parameters, its result as JSON, and the exit status of the command."""

import asyncio
import fcntl
import json
import math
import os
import pathlib
import pty
import struct
import subprocess
import sys
import termios
import textwrap
import time

import pytest

import devio
from devio import sim
from devio_testing.pytest_plugin import devio_clean  # noqa: F401  (fixture)

# A robot program as it runs on the robot: time.sleep, and a parameter with its default.
DRIVER = '''
import sys
import time

import devio
from devio import sim

speed = sim.param("speed", 40)
left, right = devio.Motor(0), devio.Motor(1)
left.set_speed(speed)
right.set_speed(speed)
time.sleep(sim.param("seconds", 2.0))
left.brake()
right.brake()
time.sleep(0.5)
{ending}
'''

ENDINGS = {
    "finished": ("", True, None, None),
    "exit 0": ("sys.exit(0)", True, None, 0),
    "exit 3": ("sys.exit(3)", False, None, 3),
    "exit 1": ("sys.exit('gave up')", False, "SystemExit: gave up", 1),
    "exception": ("assert False, 'too far'", False, "AssertionError: too far", None),
    "time limit": ("while True:\n    time.sleep(0.1)", True, None, None),
}


def program(tmp_path, ending="", name="driver.py"):
    path = tmp_path / name
    path.write_text(DRIVER.format(ending=ending))
    return path


@pytest.mark.parametrize("outcome", ENDINGS)
def test_outcome_of_a_program_file(devio_clean, tmp_path, outcome):
    ending, success, error, exit_code = ENDINGS[outcome]
    result = sim.run(program(tmp_path, ending), seconds=10)
    assert (result.outcome, result.success, result.error, result.exit_code) == (outcome, success, error, exit_code)
    assert result.sim_seconds == pytest.approx(10.0 if outcome == "time limit" else 2.5)
    assert result.end_pose == result.simulator.pose and not result.simulator.attached
    assert result.distance_cm == pytest.approx(result.end_pose.x, rel=1e-4)  # straight ahead from 0
    if outcome == "exception":
        assert result.traceback.splitlines()[-1] == error
        assert f'File "{tmp_path / "driver.py"}"' in result.traceback and "_runner.py" not in result.traceback


def test_parameters_reach_the_program_and_are_gone_after(devio_clean, tmp_path):
    slow = sim.run(program(tmp_path), params={"speed": 20, "seconds": 1.0})
    fast = sim.run(program(tmp_path), params={"speed": 60, "seconds": 1.0})
    assert slow.params == {"speed": 20, "seconds": 1.0} and slow.sim_seconds == pytest.approx(1.5)
    assert fast.distance_cm > 2.5 * slow.distance_cm
    assert dict(sim.params) == {} and sim.param("speed", 7) == 7
    with pytest.raises(TypeError):
        sim.params["speed"] = 1  # read-only


def test_a_callable_program_its_value_and_the_start_index(devio_clean):
    board = sim.Board(name="two starts", world=sim.World(), robot=sim.Robot(), path=pathlib.Path("mem"),
                      starts=[sim.Pose(10, 10, 0), sim.Pose(50, 20, math.pi / 2)])

    def turn_left():
        devio.Motor(1).set_speed(30)
        time.sleep(1.0)
        return sim.param("answer")

    result = sim.run(turn_left, board=board, start=1, params={"answer": 42})
    assert result.value == 42 and result.outcome == "finished"
    assert result.simulator.start == sim.Pose(50, 20, math.pi / 2)
    assert result.end_pose.heading > math.pi / 2
    assert sim.run(lambda: None, board=board).simulator.start == sim.Pose(10, 10, 0)
    with pytest.raises(ValueError, match="start 1"):
        sim.run(lambda: None, start=1)


NOISY = '''
import time
import devio
eye, left, right = devio.AnalogSensor(4), devio.Motor(0), devio.Motor(1)
for _ in range(100):
    left.set_speed(30 + (eye.read() - 511) * 20)
    right.set_speed(30 + left.get_bemf() % 7)
    time.sleep(0.02)
'''


def test_same_seed_repeats_exactly_and_another_differs(devio_clean, tmp_path):
    path = tmp_path / "noisy.py"
    path.write_text(NOISY)
    noisy = sim.Robot(bemf_noise=3)
    first, again, other = (sim.run(path, robot=noisy, seed=seed).to_dict() for seed in (7, 7, 8))
    assert first == again
    assert first["trail"] != other["trail"]


def test_result_as_json_with_a_thinned_trail(devio_clean, tmp_path):
    result = sim.run(program(tmp_path), params={"seconds": 40.0}, seed=5)  # 810 steps
    data = json.loads(json.dumps(result.to_dict()))
    assert set(data) == {"seed", "params", "success", "outcome", "error", "exit_code", "sim_seconds", "distance_cm",
                         "wall_contacts", "end_pose", "objects", "score", "trail"}
    assert data["seed"] == 5 and data["wall_contacts"] == 0
    assert data["end_pose"] == {"x": result.end_pose.x, "y": result.end_pose.y, "heading_deg": 0.0}
    trail = data["trail"]
    assert len(result.simulator.trail) > 500 >= len(trail) > 250
    assert trail[0] == [0.0, 0.0] and trail[-1] == [round(result.end_pose.x, 3), 0.0]
    # Every so many poses of the whole path, evenly, and the last.
    path = [[round(p.x, 3), round(p.y, 3)] for p in [result.simulator.start, *result.simulator.trail]]
    stride = math.ceil((len(path) - 1) / 499)
    assert trail == path[::stride] + ([path[-1]] if (len(path) - 1) % stride else [])


WALL_BOARD = pathlib.Path(__file__).resolve().parents[2] / "examples" / "boards" / "wall_stop.toml"


def run_command(*args, cwd):
    return subprocess.run([sys.executable, "-m", "devio.sim", "run", *map(str, args)], capture_output=True, text=True,
                          timeout=120, cwd=cwd)


def test_command_writes_result_picture_and_summary(tmp_path):
    path = program(tmp_path)
    run = run_command(path, "--seconds", 10, "--seed", 3, "--start", "10,20,90", "--param", "speed=60",
                      "--param", "seconds=1.5", "--param", "note=fast run", "--result", "out.json",
                      "--picture", "out.svg", cwd=tmp_path)
    assert run.returncode == 0, run.stderr
    data = json.loads((tmp_path / "out.json").read_text())
    assert data["params"] == {"speed": 60, "seconds": 1.5, "note": "fast run"}
    assert data["seed"] == 3 and data["outcome"] == "finished" and data["success"] is True
    assert data["trail"][0] == [10.0, 20.0]
    assert data["end_pose"]["heading_deg"] == pytest.approx(90.0) and data["end_pose"]["y"] > 60
    assert (tmp_path / "out.svg").read_text().startswith("<svg")
    summary = run.stdout.splitlines()
    assert "outcome        finished" in summary and "wall contacts  0" in summary
    assert any(line.startswith("simulated time 2.00 s") for line in summary)
    # Not a terminal: plain progress lines, with the time and the pose.
    assert run.stderr.count("t=") >= 1 and "simulated s" not in run.stderr


def test_command_shows_a_progress_bar_on_a_terminal(tmp_path):
    terminal, child_end = pty.openpty()
    fcntl.ioctl(child_end, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 100, 0, 0))  # 24 rows, 100 columns
    with subprocess.Popen([sys.executable, "-m", "devio.sim", "run", str(program(tmp_path)), "--seconds", "10"],
                          stdout=subprocess.PIPE, stderr=child_end, cwd=tmp_path) as proc:
        os.close(child_end)
        shown = b""
        while True:
            try:
                chunk = os.read(terminal, 4096)
            except OSError:  # the child closed the terminal
                break
            if not chunk:
                break
            shown += chunk
        summary = proc.stdout.read().decode()
    os.close(terminal)
    assert proc.returncode == 0
    assert "2.5/10 simulated s" in shown.decode() and "t=" not in shown.decode()
    assert "outcome        finished" in summary


def test_command_fails_with_the_programs_exception(tmp_path):
    run = run_command(program(tmp_path, "raise RuntimeError('lost the line')"), "--quiet", "--result", "r.json",
                      cwd=tmp_path)
    assert run.returncode == 1
    assert "outcome" not in run.stdout  # quiet: no summary
    assert run.stderr.splitlines()[-1] == "RuntimeError: lost the line"
    assert json.loads((tmp_path / "r.json").read_text())["error"] == "RuntimeError: lost the line"


@pytest.mark.parametrize("args, message", [
    (["--start", "1,2"], "X,Y,HEADING_DEG"),
    (["--start", "1,2,nan"], "X,Y,HEADING_DEG"),
    (["--param", "speed"], "NAME=VALUE"),
    (["--seed", "x"], "invalid int"),
    (["--world", "missing.toml"], "missing.toml"),
    (["--seconds", "nan"], "seconds must be a finite number above 0"),
    (["--seconds", "0"], "seconds must be a finite number above 0"),
    (["--seed", "-1"], "seed must be a whole number from 0 to 2**32 - 1"),
    (["--seed", str(2**32)], "seed must be a whole number from 0 to 2**32 - 1"),
    # Outputs that could not be written are found before the run.
    (["--picture", "out.gif"], "a picture is saved as .svg or .png, not '.gif'"),
    (["--picture", "out"], "a picture is saved as .svg or .png, not ''"),
    (["--picture", "missing/out.svg"], "--picture missing/out.svg: no folder"),
    (["--result", "missing/r.json"], "--result missing/r.json: no folder"),
    (["--replay", "."], "--replay .: a folder, not a file"),
    (["--world", WALL_BOARD, "--start", "150,50,0"], "start pose: the robot at x=150, y=50 cm, heading 0 deg "
                                                     "overlaps wall 0 by "),
    (["--world", WALL_BOARD, "--start=-20,50,0"], "start pose: x=-20, y=50 cm is outside the arena"),
])
def test_command_usage_errors_exit_with_status_2(tmp_path, args, message):
    run = run_command(program(tmp_path), *args, cwd=tmp_path)
    assert run.returncode == 2 and message in run.stderr, run.stderr
    assert "outcome" not in run.stdout  # the program never ran


# Programs that try the runner's promises, each run by the command in a child process:
# (source, outcome, error, simulated seconds, exit status) of a run of at most 5 s.
STUBBORN = {
    "bare except around a sleep": ("""
        import time
        while True:
            try:
                time.sleep(0.1)
            except:
                pass
        """, "time limit", None, 5.0, 0),
    "bare excepts at two levels, one retrying": ("""
        import time
        def drive():
            while True:
                try:
                    time.sleep(0.1)
                except:
                    print("retrying")
        while True:
            try:
                drive()
            except:
                pass
        """, "time limit", None, 5.0, 0),
    "bare except around device polls": ("""
        import devio
        eye = devio.AnalogSensor(2)
        while True:
            try:
                while True:
                    eye.read()
            except:
                pass
        """, "time limit", None, 5.0, 0),
    "except that sleeps, finally that reports": ("""
        import time
        try:
            while True:
                try:
                    time.sleep(0.1)
                except:
                    time.sleep(0.1)
        finally:
            print("wheels stopped")
        """, "time limit", None, 5.0, 0),
    "asyncio.to_thread": ("""
        import asyncio
        async def main():
            assert await asyncio.to_thread(sum, [1, 2]) == 3
            await asyncio.sleep(1)
        asyncio.run(main())
        """, "finished", None, 1.0, 0),
    "run_in_executor that sleeps": ("""
        import asyncio, time
        async def main():
            await asyncio.get_running_loop().run_in_executor(None, time.sleep, 0.5)
            await asyncio.sleep(1)
        asyncio.run(main())
        """, "finished", None, 1.5, 0),
    "exit with a message": ("""
        import sys
        sys.exit("not driving: imu")
        """, "exit 1", "SystemExit: not driving: imu", 0.0, 1),
    "its own BaseException": ("""
        class Abort(BaseException):
            pass
        raise Abort("no battery")
        """, "exception", "Abort: no battery", 0.0, 1),
}


@pytest.mark.parametrize("case", STUBBORN)
def test_a_run_ends_as_promised(tmp_path, case):
    source, outcome, error, seconds, status = STUBBORN[case]
    (tmp_path / "program.py").write_text(textwrap.dedent(source))
    run = run_command("program.py", "--seconds", 5, "--quiet", "--result", "r.json", cwd=tmp_path)
    result = json.loads((tmp_path / "r.json").read_text())
    assert (result["outcome"], result["error"], run.returncode) == (outcome, error, status), run.stderr
    assert result["sim_seconds"] == pytest.approx(seconds, abs=0.01)
    if error:
        assert run.stderr.splitlines()[-1] == error.splitlines()[-1]
    if "wheels stopped" in source:  # a program that lets the limit through still runs its finally
        assert "wheels stopped" in run.stdout
    if "retrying" in source:
        assert run.stdout.count("retrying") == 1


def test_outputs_go_where_asked_though_the_program_changes_folder(tmp_path):
    (tmp_path / "robot").mkdir()
    (tmp_path / "robot" / "out.json").write_text("the program's own file")
    (tmp_path / "program.py").write_text("import os\nos.chdir('robot')\n")
    run = run_command("program.py", "--quiet", "--result", "out.json", "--picture", "out.svg", cwd=tmp_path)
    assert run.returncode == 0, run.stderr
    assert json.loads((tmp_path / "out.json").read_text())["outcome"] == "finished"
    assert (tmp_path / "out.svg").is_file() and not (tmp_path / "robot" / "out.svg").exists()
    assert (tmp_path / "robot" / "out.json").read_text() == "the program's own file"


class Abort(BaseException):
    pass


async def parks():
    await asyncio.sleep(1.5)
    return "parked"


async def loses_the_line():
    await asyncio.sleep(0.5)
    raise RuntimeError("lost the line")


def aborts():
    raise Abort("no battery")


@pytest.mark.parametrize("call, outcome, error, seconds, value", [
    (parks, "finished", None, 1.5, "parked"),
    (loses_the_line, "exception", "RuntimeError: lost the line", 0.5, None),
    (aborts, "exception", "Abort: no battery", 0.0, None),
])
def test_callable_programs_async_ones_too_end_in_their_result(devio_clean, call, outcome, error, seconds, value):
    result = sim.run(call)
    assert (result.outcome, result.error, result.value) == (outcome, error, value)
    assert result.sim_seconds == pytest.approx(seconds, abs=0.01)
    if error:  # from the program's own frame on, without the runner's or asyncio's
        assert result.traceback.splitlines()[1].endswith(f"in {call.__name__}"), result.traceback
        assert "asyncio" not in result.traceback


def test_ctrl_c_in_a_program_ends_the_run_too(devio_clean):
    def interrupted():
        raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        sim.run(interrupted)
    assert not sim.is_attached() and time.sleep.__module__ == "time"


def test_command_names_a_missing_program(tmp_path):
    run = run_command("nowhere.py", cwd=tmp_path)
    assert run.returncode == 2 and "nowhere.py" in run.stderr


def test_top_level_help_lists_every_command():
    from devio.sim import _commands
    import pkgutil

    run = subprocess.run([sys.executable, "-m", "devio.sim", "--help"], capture_output=True, text=True, timeout=60)
    for command in pkgutil.iter_modules(_commands.__path__):
        assert f"    {command.name} " in run.stdout, run.stdout


def test_a_run_program_sees_itself_as_main_and_its_own_folder_afresh(devio_clean, tmp_path):
    # The helper counts its imports and sleeps with a sleep it took at import.
    (tmp_path / "helper.py").write_text("from time import sleep\nimport json\nIMPORTS = []\n")
    (tmp_path / "main.py").write_text(textwrap.dedent('''
        import sys
        import helper
        assert __name__ == "__main__" and sys.argv[0].endswith("main.py")
        helper.IMPORTS.append(1)
        assert helper.IMPORTS == [1], "a module of the last run"
        helper.sleep(1.5)
    '''))
    argv = list(sys.argv)
    for _ in range(2):
        result = sim.run(tmp_path / "main.py")
        assert result.outcome == "finished", result.traceback
        assert result.sim_seconds == 1.5
    assert sys.argv == argv and str(tmp_path) not in sys.path and "helper" not in sys.modules


def test_modules_of_other_path_entries_below_the_programs_folder_stay_imported(devio_clean, tmp_path, monkeypatch):
    (tmp_path / "lib").mkdir()
    (tmp_path / "lib" / "shared_library.py").write_text("LOADS = []\nLOADS.append(1)\n")
    (tmp_path / "own_helper.py").write_text("")
    (tmp_path / "main.py").write_text("import own_helper, shared_library\nassert shared_library.LOADS == [1]\n")
    monkeypatch.syspath_prepend(str(tmp_path / "lib"))  # as a build folder inside a checkout is
    for _ in range(2):
        result = sim.run(tmp_path / "main.py")
        assert result.outcome == "finished", result.traceback
    assert "shared_library" in sys.modules and "own_helper" not in sys.modules
    monkeypatch.delitem(sys.modules, "shared_library")
