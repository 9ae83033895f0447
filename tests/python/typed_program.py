"""A robot program written against the typing stubs. mypy checks it; nothing runs it.

The lines marked `type: ignore[...]` are misuses that the stubs must keep refusing: mypy
runs with --warn-unused-ignores, so a stub that starts accepting one fails the check.
"""

import numpy as np

import bimix
import devio
from devio import sim
import odometry
from devio.platform import Component, Platform, ProbeFailedError, ProbeOptions
from ostrel.foundation import MotorCalibration, Pose


def healthy() -> bool:
    options = ProbeOptions()
    options.require_motors = True
    options.motor_timeout_ms = 250
    try:
        Platform.require_healthy(options)
    except ProbeFailedError as error:
        print(error)
        return False
    result = Platform.probe()
    failed: list[str] = [status.component.name for status in result.failed_components()]
    return bool(result) and result.ok and not failed and Component.IMU.value == 1


def drive(speed: int) -> tuple[int, int]:
    left = devio.Motor(0, calibration=MotorCalibration(ticks_to_rad=0.01, vel_lpf_alpha=0.5))
    right = devio.Motor(1, inverted=True)
    motors: list[devio.IMotor] = [left, right]
    for motor in motors:
        motor.set_speed(speed)
    right.set_calibration(left.get_calibration())
    devio.Motor.disable_all()
    return left.get_position(), right.get_bemf()


def sense() -> float:
    imu = devio.IMU()
    imu.set_yaw_rate_axis_mode("-body_z")
    (_, _, az), (_, _, gz), _ = imu.read()
    line = devio.AnalogSensor(2).read() / 1023
    pressed: bool = devio.DigitalSensor(port=0).read()
    servo = devio.Servo(1)
    servo.set_smooth_position(45.0, speed_deg_per_sec=90)
    return az + gz + imu.get_yaw_rate() + line + servo.get_position() + float(pressed)


def threshold(readings: list[int]) -> float:
    from_list = bimix.Bimix(max_iterations=5).fit(readings)
    from_array = bimix.Bimix().fit(np.array(readings, dtype=np.float64))
    return (from_list.centroid1 + from_array.centroid2) / 2


def heading(tracker: odometry.IOdometry, bridge: devio.IOdometryBridge) -> float:
    tracker.update(dt=0.02)
    pose: Pose = tracker.get_pose()
    return pose.heading + tracker.get_path_length()


def simulated_square(side_cm: float) -> float:
    robot = sim.Robot(wheels=sim.TwoWheel(left_port=0, right_port=1), sensors=[sim.LineSensor(2, x=8.0)])
    world = sim.World(120, 120, [sim.Wall(60, 0, 60, 100, thickness=2), sim.Line(10, 10, 100, 10)])
    with sim.Simulator(robot, world, sim.Pose(20, 20)).attach(sim.VirtualClock()) as simulator:
        clock = simulator.clock
        assert clock is not None
        devio.Motor(0).set_speed(50)
        clock.advance(side_cm / 30)
        record: sim.MotorRecord = sim.motor_record(0)
        trail = simulator.trail_array()
        simulator.save_picture("square.svg")
        return simulator.pose.x + float(trail[-1, 0]) + record.magnitude


def simulated_run(board_path: str) -> dict[str, object]:
    board: sim.Board = sim.load_board(board_path)
    speed: int = sim.param("speed", 40)
    result: sim.RunResult = sim.run(lambda: devio.Motor(0).set_speed(speed), board=board, start=0, seconds=5.0,
                                    seed=3, params={"speed": speed}, progress=lambda s: print(s.pose))
    with sim.virtual_time(sim.VirtualClock()) as clock:
        clock.advance(0.5)
    end: sim.Pose = result.end_pose
    result.save_picture("run.svg")
    return {**result.to_dict(), "x": end.x, "ok": result.success and result.error is None, **sim.params}


def misuses(bridge: devio.OdometryBridge) -> None:
    devio.AnalogSensor(0).port = 1  # type: ignore[misc]
    devio.Motor("left")  # type: ignore[arg-type]
    devio.Motor(0).set_speed(50.5)  # type: ignore[arg-type]
    devio.IMU().read()[3]  # type: ignore[misc]
    bimix.Bimix().fit("0110")  # type: ignore[arg-type]
    Platform.set_mock_probe_failure(1, True)  # type: ignore[arg-type]
    ProbeOptions().require_imu = "yes"  # type: ignore[assignment]
    devio.Servo(0).set_smooth_position(1.0, 2.0, easing=1.5)  # type: ignore[arg-type]
    bridge.read_odometry()  # type: ignore[attr-defined]
    sim.Robot("bot")  # type: ignore[misc]
    sim.Pose().x = 1.0  # type: ignore[misc]
    sim.World(shapes=[sim.LineSensor(0)])  # type: ignore[list-item]
    sim.run("program.py", seconds="60")  # type: ignore[arg-type]
    sim.run("program.py", board=sim.World())  # type: ignore[arg-type]
    sim.load_board("board.toml").starts[0].heading = 1.0  # type: ignore[misc]
