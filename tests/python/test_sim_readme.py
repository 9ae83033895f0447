"""The robot program and its test in the README's simulator section run as written."""

import pathlib
import re

README = pathlib.Path(__file__).resolve().parents[2] / "README.md"


def readme_blocks():
    section = README.read_text(encoding="utf-8").split("## Simulating a robot", 1)[1]
    return re.findall(r"```python\n(.*?)```", section, re.S)


def test_readme_program_passes_its_test(child, tmp_path):
    program, test = readme_blocks()
    (tmp_path / "my_robot.py").write_text(program)
    (tmp_path / "test_my_robot.py").write_text(test)
    result = child(
        """
        import sys
        import pytest
        sys.path.insert(0, ".")
        sys.exit(pytest.main(["-q", "-p", "no:cacheprovider", "-p", "devio_testing.pytest_plugin", "test_my_robot.py"]))
        """,
        cwd=tmp_path,
    )
    assert "1 passed" in result.stdout, result.stdout + result.stderr
    assert (tmp_path / "approach.svg").is_file()


def test_readme_images_are_in_the_tree():
    images = re.findall(r"!\[[^\]]*\]\(([^)]+)\)", README.read_text(encoding="utf-8"))
    assert images, "the simulator section shows a picture and a replay"
    for image in images:
        assert (README.parent / image).is_file(), image
