"""Robot programs written the way users write them, run on the simulator: position moves,
turns by the IMU heading, encoder polling on the real-time clock and a scripted start
button. Each program takes its devices and a `wait` function, so it runs unchanged on
the robot with time.sleep."""

import math
import re
import threading
import time

import pytest

import devio
from devio import sim
from devio_testing.pytest_plugin import devio_clean  # noqa: F401  (fixture)
from ostrel.foundation import MotorCalibration
from robot_moves import turn_left_by_heading

# The default robot: 3 cm wheels 15 cm apart, 1440 encoder ticks per wheel turn.
TICKS_PER_CM = 1440 / (2 * math.pi * 3)
TICKS_PER_QUARTER_TURN = 900  # each wheel rolls a quarter of the 7.5 cm turning circle


# --- the robot programs -------------------------------------------------------------


def wait_until_done(motors, wait):
    while not all(m.is_done() for m in motors):
        wait(0.02)


def drive_square(left, right, wait, side_cm=20):
    """Four sides and four left turns, each a position move waited for with is_done()."""
    side = round(side_cm * TICKS_PER_CM)
    for _ in range(4):
        left.move_relative(600, side)
        right.move_relative(600, side)
        wait_until_done((left, right), wait)
        left.move_relative(400, -TICKS_PER_QUARTER_TURN)
        right.move_relative(400, TICKS_PER_QUARTER_TURN)
        wait_until_done((left, right), wait)


def drive_ticks(left, right, ticks, speed=50):
    """Drives until the left encoder has counted `ticks`: a busy loop, no sleeping."""
    left.set_speed(speed)
    right.set_speed(speed)
    while left.get_position() < ticks:
        pass
    left.brake()
    right.brake()


def start_on_button(button, left, right, wait):
    """Waits for the start button, then drives ahead for a second."""
    while not button.read():
        wait(0.05)
    left.set_speed(50)
    right.set_speed(50)
    wait(1.0)
    left.brake()
    right.brake()


# --- their tests ----------------------------------------------------------------------


@pytest.fixture
def simulator(devio_clean):
    with sim.Simulator(seed=3).attach(sim.VirtualClock()) as attached:
        yield attached


def test_a_square_by_position_moves_comes_back_to_its_start(simulator):
    left, right = devio.Motor(0), devio.Motor(1)
    drive_square(left, right, simulator.clock.advance)

    end = simulator.pose
    assert math.hypot(end.x, end.y) < 0.5 and abs(end.heading) < math.radians(1)
    trail = simulator.trail
    # It went round the 20 cm square: out along x, then up along y.
    assert max(p.x for p in trail) == pytest.approx(20, abs=0.5)
    assert max(p.y for p in trail) == pytest.approx(20, abs=0.5)
    # 20 cm at 600 BEMF units (2.6 rad/s, 7.9 cm/s) is 2.5 s a side, and a quarter turn
    # at 400 (900 ticks at 1.75 rad/s) 2.25 s, each plus a little to brake and settle.
    assert 19 < simulator.time < 21
    assert left.get_position() == pytest.approx(4 * (round(20 * TICKS_PER_CM) - 900), abs=8)


def test_a_move_keeps_is_done_false_until_the_goal_and_get_position_follows_it(simulator):
    motor = devio.Motor(0)
    motor.move_to_position(500, 720)
    assert not motor.is_done()
    seen = []
    while not motor.is_done():
        simulator.clock.advance(0.05)
        seen.append(motor.get_position())
    assert seen == sorted(seen) and 0 < seen[0] < 720
    assert abs(seen[-1] - 720) <= 2
    simulator.clock.advance(1.0)
    assert abs(motor.get_position() - 720) <= 2 and motor.is_done()


@pytest.mark.parametrize(
    "command",
    [lambda m: m.set_speed(0), lambda m: m.set_velocity(0), lambda m: m.off(), lambda m: m.brake()],
    ids=["set_speed", "set_velocity", "off", "brake"],
)
def test_a_later_command_cancels_the_move(simulator, command):
    motor = devio.Motor(1)
    motor.move_relative(500, 5000)
    simulator.clock.advance(0.5)
    command(motor)
    assert motor.is_done()
    simulator.clock.advance(2.0)
    assert 0 < motor.get_position() < 1500


def test_reset_position_counter_counts_from_zero_again(simulator):
    left = devio.Motor(0)
    left.set_speed(50)
    simulator.clock.advance(0.5)
    left.brake()
    simulator.clock.advance(0.5)
    assert left.get_position() > 500
    left.reset_position_counter()
    assert left.get_position() == 0
    left.move_to_position(400, -100)
    wait_until_done([left], simulator.clock.advance)
    assert abs(left.get_position() + 100) <= 2


def test_a_quarter_turn_by_the_imu_heading(simulator):
    left, right, imu = devio.Motor(0), devio.Motor(1), devio.IMU()
    turn_left_by_heading(left, right, imu, simulator.clock.advance)
    simulator.clock.advance(1.0)  # let it come to rest

    assert simulator.pose.heading == pytest.approx(math.pi / 2, abs=math.radians(6))
    # The firmware's heading has the z gyro's sign and follows the body within a degree.
    assert imu.get_heading() == pytest.approx(simulator.pose.heading, abs=math.radians(1))


def test_the_imu_feels_the_robot_accelerate_and_integrates_its_speed(simulator):
    left, right, imu = devio.Motor(0), devio.Motor(1), devio.IMU()
    left.set_speed(100)
    right.set_speed(100)
    simulator.clock.advance(0.05)
    ax, ay, az = imu.get_linear_acceleration()
    assert ax > 1.0 and abs(ay) < 0.05 and abs(az) < 0.05
    (rx, ry, rz), _, _ = imu.read()
    assert rx == pytest.approx(ax, abs=0.08) and rz == pytest.approx(9.81, abs=0.05)

    simulator.clock.advance(1.0)
    before = simulator.pose.x
    simulator.clock.advance(0.05)
    speed = (simulator.pose.x - before) / 0.05 / 100  # m/s
    assert speed == pytest.approx(0.5, abs=0.1)
    assert imu.get_integrated_velocity()[0] == pytest.approx(speed, abs=0.05)
    assert imu.get_linear_acceleration()[0] == pytest.approx(0.0, abs=0.05)
    imu.reset_integrated_velocity()
    assert imu.get_integrated_velocity()[0] == pytest.approx(0.0, abs=0.05)

    right.set_speed(-60)
    simulator.clock.advance(0.2)
    assert imu.get_angular_velocity()[2] == pytest.approx(simulator.yaw_rate, abs=0.05) and simulator.yaw_rate < 0
    assert imu.get_heading() < 0  # turning right: the z gyro's sign


def test_an_encoder_polling_loop_ends_on_the_real_time_clock(devio_clean):
    left, right = devio.Motor(0), devio.Motor(1)
    with sim.Simulator().attach() as simulator:
        program = threading.Thread(target=drive_ticks, args=(left, right, 1000), daemon=True)
        program.start()
        program.join(timeout=20)
        assert not program.is_alive(), f"still polling at {left.get_position()} ticks"
        assert left.get_position() >= 1000 and simulator.pose.x > 5


def test_encoder_reads_alone_advance_the_real_time_clock(devio_clean):
    motor = devio.Motor(0)
    with sim.Simulator().attach() as simulator:
        motor.set_speed(50)
        for _ in range(20):
            time.sleep(0.05)
            motor.get_position()
        # 20 reads over about a second step the simulator by nearly that long.
        assert simulator.time > 0.5 and motor.get_position() > 1000


def test_a_button_pressed_at_two_seconds_starts_the_program(simulator):
    button, left, right = devio.DigitalSensor(0), devio.Motor(0), devio.Motor(1)
    simulator.press(0, at=2.0)
    start_on_button(button, left, right, simulator.clock.advance)

    trail = simulator.trail
    first_move = next(i for i, pose in enumerate(trail) if pose.x > 0)
    assert first_move * 0.05 == pytest.approx(2.0, abs=0.06), "nothing moves before the press"
    assert simulator.pose.x > 20
    simulator.clock.advance(1.0)
    assert not button.read(), "released after its 0.2 s"


def test_scripted_inputs_answer_the_devices_only_while_attached(simulator):
    button, dial = devio.DigitalSensor(7), devio.AnalogSensor(4)
    simulator.set_digital(7, True)
    simulator.set_analog(4, 900)
    simulator.set_analog(4, 100, at=1.0)
    assert button.read() and dial.read() == 900
    simulator.clock.advance(1.0)
    assert dial.read() == 100
    simulator.detach()
    assert not button.read() and dial.read() in (511, 512)


def test_place_moves_the_robot_at_once(simulator):
    imu = devio.IMU()
    simulator.place(sim.Pose(50, -20, math.pi / 2))
    assert simulator.pose == sim.Pose(50, -20, math.pi / 2)
    simulator.clock.advance(0.5)
    assert simulator.pose == sim.Pose(50, -20, math.pi / 2)
    assert imu.get_linear_acceleration()[0] == pytest.approx(0.0, abs=0.05), "a hand's move is no acceleration"


def run_with_seed(seed):
    """A run that reads every noise source: the mock's sensor noise, BEMF noise and the IMU's drift."""
    sim.reset_mock_state()
    readings = []
    with sim.Simulator(robot=sim.Robot(bemf_noise=2), seed=seed).attach(sim.VirtualClock()) as simulator:
        left, right, imu, eye = devio.Motor(0), devio.Motor(1), devio.IMU(), devio.AnalogSensor(3)
        for step in range(60):
            left.set_speed(20 + step % 50)
            right.set_speed(60)
            simulator.clock.advance(0.05)
            readings.append((imu.get_heading(), imu.read(), imu.get_linear_acceleration(), eye.read(),
                             left.get_bemf(), simulator.pose))
    return readings


def test_one_seed_repeats_the_whole_run_bit_for_bit(devio_clean):
    first, again, other = run_with_seed(1), run_with_seed(1), run_with_seed(2)
    assert first == again
    assert first[-1][0] != other[-1][0] and first[-1][1] != other[-1][1]


def test_a_motor_calibrated_unlike_the_simulated_wheel_is_refused(simulator):
    odd = MotorCalibration(ticks_to_rad=0.005, vel_lpf_alpha=0.5)
    with pytest.raises(ValueError, match=r"Motor port 0: calibration ticks_to_rad 0.005 rad per tick differs from "
                                         r"the simulated wheel's rad_per_tick 0.004363323 rad per tick"):
        devio.Motor(0, calibration=odd)
    motor = devio.Motor(0)
    with pytest.raises(ValueError, match="rad_per_tick"):
        motor.set_calibration(odd)
    assert motor.get_calibration().ticks_to_rad == pytest.approx(math.pi / 720)
    devio.Motor(2, calibration=odd)  # drives no simulated wheel

    simulator.detach()
    devio.Motor(0, calibration=odd).set_calibration(odd)  # no simulator, nothing to agree with


def test_attaching_refuses_a_live_motor_calibrated_unlike_the_wheel(devio_clean):
    odd = MotorCalibration(ticks_to_rad=0.005, vel_lpf_alpha=0.5)
    unwired = devio.Motor(2, calibration=odd)  # drives no simulated wheel
    motor = devio.Motor(1, calibration=odd)
    simulator = sim.Simulator()
    with pytest.raises(ValueError, match="Motor port 1: calibration ticks_to_rad 0.005 rad per tick differs"):
        simulator.attach()
    assert not sim.is_attached()
    motor.set_calibration(MotorCalibration())
    simulator.attach(sim.VirtualClock())
    simulator.detach()
    del motor, unwired


def test_a_robot_with_another_tick_size_takes_motors_calibrated_to_it(devio_clean):
    coarse = MotorCalibration(ticks_to_rad=2 * math.pi / 360, vel_lpf_alpha=0.5)
    with sim.Simulator(robot=sim.Robot(rad_per_tick=2 * math.pi / 360)).attach(sim.VirtualClock()) as simulator:
        motor = devio.Motor(0, calibration=coarse)
        motor.move_to_position(100, 360)
        wait_until_done([motor], simulator.clock.advance)
        assert abs(motor.get_position() - 360) <= 2


def test_the_distance_sensor_help_is_its_curve(devio_clean):
    """Every "reading at distance" pair of DistanceSensor's docstring, measured."""
    pairs = re.findall(r"(\d+) at (\d+(?:\.\d+)?) cm", sim.DistanceSensor.__doc__)
    assert len(pairs) >= 6
    eye = devio.AnalogSensor(2)
    robot = sim.Robot(sensors=[sim.DistanceSensor(2, range=100)])
    with sim.Simulator(robot=robot, world=sim.World(shapes=[sim.Wall(50, -50, 50, 50)])).attach() as simulator:
        for reading, distance in pairs:
            simulator.place(sim.Pose(50 - float(distance), 0, 0))
            assert eye.read() == int(reading), f"at {distance} cm"


def test_the_robot_help_gives_every_number_its_unit_and_range():
    numbers = re.findall(r"(\w+): float =", sim.Robot.__init__.__doc__.splitlines()[0])
    assert len(numbers) == 15
    for name in numbers:
        assert re.search(rf"^  {name}: [^,]+, -?[\d.e+-]+ to [\d.e+-]+, default ", sim.Robot.__doc__, re.M), name
