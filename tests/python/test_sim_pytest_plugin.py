"""The pytest plugin as a user's suite loads it: fixtures attach a simulator on a virtual
clock and leave nothing behind for the next test, also when a test fails."""

import pytest

from browser import page_data


USER_SUITE = '''
import pytest

import devio
from devio import sim


# A parameter of a fixture's name replaces that fixture for the test.
@pytest.mark.parametrize("devio_world", [sim.World(200, 100, [sim.Wall(60, 0, 60, 100)])])
def test_drives_into_the_wall(devio_sim):
    left, right = devio.Motor(0), devio.Motor(1)
    left.set_speed(80)
    right.set_speed(80)
    devio_sim.clock.advance(5.0)
    assert devio_sim.pose.x == pytest.approx(50.0, abs=0.01)
    assert sim.motor_record(0).magnitude == 320


def test_fails_while_attached(devio_sim):
    devio.Motor(1).set_speed(-20)
    assert False, "deliberate"


def test_nothing_left_behind(devio_clean):
    assert not sim.is_attached()
    assert sim.motor_record(0).magnitude == 0 and sim.motor_record(1).magnitude == 0


def test_default_world_is_empty(devio_sim):
    assert devio_sim.world.shapes == [] and devio_sim.attached
    assert devio_sim.clock.now == 0.0


def test_no_simulator_outside_the_fixtures():
    assert not sim.is_attached()
'''


def test_user_suite_runs_with_the_plugin_and_tests_stay_isolated(user_suite):
    result = user_suite(USER_SUITE)
    assert "1 failed, 4 passed" in result.stdout, result.stdout + result.stderr
    assert "deliberate" in result.stdout


def test_loading_the_plugin_leaves_devio_unimported(child):
    # Through its entry point the plugin loads into every pytest run of an environment;
    # importing devio there would replace the signal handlers of unrelated suites.
    result = child("import sys, devio_testing.pytest_plugin; print('RESULT', 'devio' in sys.modules)")
    assert "RESULT False" in result.stdout.splitlines(), result.stderr


EVIDENCE_SUITE = '''
import devio
from devio import sim


def test_drives_off_and_fails(devio_sim):
    devio.Motor(0).set_speed(40)
    devio.Motor(1).set_speed(40)
    devio_sim.clock.advance(1.0)
    sim.trace("x", devio_sim.pose.x)
    assert devio_sim.pose.x < 0, "drove the wrong way"


def test_passes(devio_sim):
    devio_sim.clock.advance(0.1)


def test_fails_without_a_simulator():
    assert False
'''


def test_a_failing_simulated_test_leaves_its_picture_and_replay_named_in_the_report(user_suite, tmp_path):
    result = user_suite(EVIDENCE_SUITE, "--devio-evidence", "evidence", name="test_evidence.py")
    assert "2 failed, 1 passed" in result.stdout, result.stdout + result.stderr
    folder = tmp_path / "evidence"
    picture = folder / "test_evidence.py_test_drives_off_and_fails.svg"
    assert f"picture: {picture}" in result.stdout.splitlines(), result.stdout
    assert picture.read_text().startswith("<svg")
    replay = folder / "test_evidence.py_test_drives_off_and_fails.html"
    assert f"replay: {replay}" in result.stdout.splitlines(), result.stdout
    # The replay says which test failed, how, and with what seed, and charts its traces.
    about = page_data(replay.read_text())
    assert about["about"] == {"outcome": "failed", "error": "AssertionError: drove the wrong way",
                              "test": "test_evidence.py::test_drives_off_and_fails", "seed": 0}
    assert [time for time, _ in about["traces"]["x"]] == [pytest.approx(1.0)]
    # Only the failing test that ran a simulator leaves evidence.
    assert sorted(p.stem for p in folder.iterdir() if p.suffix == ".svg") == [picture.stem]


# Ids that read the same once made safe for a file name; a robot name that would be
# mathtext in a PNG.
ODD_IDS_SUITE = '''
import pytest
from devio import sim


@pytest.mark.parametrize("devio_robot", [sim.Robot(name=name) for name in ("a b", "a/b", "a:b", r"$\\frac{$")],
                         ids=["a b", "a/b", "a:b", "frac"])
def test_fails(devio_sim):
    devio_sim.save_picture("robot.png")
    assert False
'''


def test_every_failing_test_id_gets_evidence_of_its_own(user_suite, tmp_path):
    pytest.importorskip("matplotlib")
    result = user_suite(ODD_IDS_SUITE, "--devio-evidence", "evidence", name="test_odd.py")
    assert "4 failed" in result.stdout, result.stdout + result.stderr
    assert "ParseFatalException" not in result.stdout and "ValueError" not in result.stdout
    assert len(list((tmp_path / "evidence").glob("*.svg"))) == 4


def test_evidence_aimed_at_a_file_is_a_usage_error_before_any_test(user_suite, tmp_path):
    (tmp_path / "taken").write_text("")
    result = user_suite(EVIDENCE_SUITE, "--devio-evidence", "taken", name="test_evidence.py")
    assert result.returncode == 4, result.stdout + result.stderr
    assert "--devio-evidence taken: is a file" in result.stderr and "INTERNALERROR" not in result.stdout + result.stderr
