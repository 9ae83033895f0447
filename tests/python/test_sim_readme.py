"""The robot program and its test, the command line and the board in the README's simulator
section work as written."""

import json
import pathlib
import re
import subprocess
import sys
import tomllib

README = pathlib.Path(__file__).resolve().parents[2] / "README.md"


def readme_blocks(language="python"):
    """The code blocks of the README's simulator section written in `language` ("" for plain)."""
    section = README.read_text(encoding="utf-8").split("## Simulating a robot", 1)[1]
    return re.findall(rf"```{language}\n(.*?)```", section, re.S)


def test_readme_program_passes_its_test(user_suite, tmp_path):
    program, test = readme_blocks()[-2:]  # "In a test suite", the last subsection
    (tmp_path / "my_robot.py").write_text(program)
    result = user_suite(test, name="test_my_robot.py")
    assert "1 passed" in result.stdout, result.stdout + result.stderr
    assert (tmp_path / "approach.svg").is_file()


def test_readme_command_line_prints_the_summary_shown(tmp_path):
    command, summary = readme_blocks("")[:2]
    words = command.replace("\\\n", " ").split()
    assert words[:5] == ["./dev", "python", "-m", "devio.sim", "run"]
    args = [word if not word.startswith("examples/") else str(README.parent / word) for word in words[5:]]
    run = subprocess.run([sys.executable, "-m", "devio.sim", "run", *args], cwd=tmp_path, capture_output=True,
                         text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    shown = [line for line in run.stdout.splitlines() if line.split(" ", 1)[0] in
             {"outcome", "simulated", "distance", "wall", "end"}]
    assert shown == summary.splitlines()
    assert json.loads((tmp_path / "run.json").read_text())["success"] is True
    assert (tmp_path / "run.svg").is_file()
    assert (tmp_path / "run.html").read_text(encoding="utf-8").startswith("<!DOCTYPE html>")


def test_readme_board_is_the_example_board():
    (board,) = readme_blocks("toml")
    path = README.parent / "examples" / "boards" / "wall_stop.toml"
    assert tomllib.loads(board) == tomllib.loads(path.read_text())


def test_readme_images_are_in_the_tree():
    images = re.findall(r"!\[[^\]]*\]\(([^)]+)\)", README.read_text(encoding="utf-8"))
    assert images, "the simulator section shows a picture and a replay"
    for image in images:
        assert (README.parent / image).is_file(), image
