"""`./dev python -m mypy program.py` type-checks a robot program against the stubs, with
no pip install: the environment of ./dev python shows mypy the stub packages."""

import pathlib
import subprocess

TOOLS = pathlib.Path(__file__).resolve().parents[2] / "tools"

PROGRAM = '''
import devio
from devio import sim

result = sim.run("driver.py", seconds=5.0, params={"speed": 40})
seconds: int = result.sim_seconds  # a float: mypy must say so
devio.Motor(0).set_speed(20)
'''


def test_mypy_in_the_dev_python_environment_finds_the_stubs(tmp_path):
    (tmp_path / "program.py").write_text(PROGRAM)
    run = subprocess.run(
        ["bash", "-c", '. "$0/dev-inner.sh"; python_env release; exec python3 -m mypy --no-incremental '
                       '--cache-dir /dev/null program.py', TOOLS],
        cwd=tmp_path, capture_output=True, text=True, timeout=300)
    assert "Cannot find implementation or library stub" not in run.stdout and "import-untyped" not in run.stdout
    assert run.stdout.splitlines() == [
        'program.py:6: error: Incompatible types in assignment (expression has type "float", variable has type '
        '"int")  [assignment]',
        "Found 1 error in 1 file (checked 1 source file)",
    ], run.stdout + run.stderr
