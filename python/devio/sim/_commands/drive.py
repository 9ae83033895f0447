"""python -m devio.sim drive --world BOARD.toml: drive the simulated robot by hand in a browser."""

import sys

HELP = "drive the simulated robot by hand (keyboard or gamepad) on the live page, and save the drive as a replay"

STEP = 0.02  # s of simulated time between two looks at the controls


def configure(parser):
    from devio.sim._commands.run import add_live_arguments, digital_ports, start_pose

    parser.add_argument("--world", metavar="BOARD.toml", help="board file: arena, walls, lines, start poses, robot")
    parser.add_argument("--start", type=start_pose, metavar="X,Y,HEADING_DEG",
                        help="start pose (default: the board's first, or 0,0,0)")
    parser.add_argument("--seed", type=int, default=0, metavar="N", help="seed of the sensor and BEMF noise")
    parser.add_argument("--seconds", type=float, default=3600.0, metavar="S",
                        help="simulated seconds before the drive ends by itself (default 3600)")
    parser.add_argument("--buttons", type=digital_ports, metavar="PORTS",
                        help="digital inputs the page has buttons for (default: every one without a bump sensor)")
    parser.add_argument("--replay", metavar="out.html", default="drive.html",
                        help="where the drive's replay is written (default drive.html)")
    add_live_arguments(parser)


def _sides(wheels):
    """(port, sign) of the left wheels and of the right ones: wheels 0 and 2 are on the left."""
    sides = ([], [])
    for index, (port, backwards) in enumerate(zip(wheels.ports, wheels.reversed)):
        sides[index % 2].append((port, -1 if backwards else 1))
    return sides


class Drive:
    """The page's controls applied to the robot: wheel speeds in %, digital inputs, the end."""

    def __init__(self, simulator, motors):
        import threading

        self.simulator = simulator
        self.sides = _sides(simulator.robot.wheels)
        self.motors = motors
        self.finished = threading.Event()
        # Held while the clock steps: a message's wheel speeds all come in between two steps,
        # never one side a step before the other (which would turn the robot).
        self.lock = threading.Lock()

    def __call__(self, message):
        with self.lock:
            self._apply(message)

    def _apply(self, message):
        if "drive" in message:
            for side, percent in zip(self.sides, message["drive"]):
                percent = max(-100, min(100, int(percent)))
                for port, sign in side:
                    self.motors[port].set_speed(sign * percent)
        for port, value in message.get("digital", {}).items():
            self.simulator.set_digital(int(port), bool(value))
        if message.get("finish"):
            self.finished.set()


def main(args):
    import signal

    import devio
    from devio import sim
    from devio.sim._board import BoardError, load_board
    from devio.sim._live import LiveView, Pacer, announce
    from devio.sim._replay import save_replay, story
    from devio.sim._start_check import check_start
    from ostrel.foundation import MotorCalibration

    try:
        board = load_board(args.world) if args.world else None
        robot = board.robot if board else sim.Robot()
        world = board.world if board else sim.World()
        start = args.start or (board.starts[0] if board and board.starts else sim.Pose())
        check_start(robot, world, start)
    except (BoardError, OSError, ValueError) as error:
        print(f"python -m devio.sim drive: error: {error}", file=sys.stderr)
        return 2

    sim.seed_noise(args.seed)
    clock = sim.VirtualClock()
    simulator = sim.Simulator(robot, world, start, seed=args.seed)
    calibration = MotorCalibration(ticks_to_rad=robot.rad_per_tick)
    motors = {port: devio.Motor(port, calibration=calibration) for port in set(robot.wheels.ports)}
    drive = Drive(simulator, motors)
    bumped = {bumper.port for bumper in robot.bumpers}
    buttons = args.buttons if args.buttons is not None else [p for p in range(16) if p not in bumped]
    view = LiveView(args.host, args.port, on_ready=announce, controls=drive, drive=True,
                    digital=[(port, "") for port in buttons])
    # Ctrl-C ends the drive, which is then saved, instead of the process.
    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    try:
        with simulator.attach(clock):
            view.start(simulator)
            pacer = Pacer(clock, 1.0)
            try:
                while not drive.finished.is_set() and clock.now < args.seconds:
                    with drive.lock:
                        clock.advance(min(STEP, args.seconds - clock.now))
                    pacer()
            except KeyboardInterrupt:
                pass
            for motor in motors.values():
                motor.off()
        save_replay(simulator, args.replay, about={"outcome": "driven by hand"})
        view.finish(*story(simulator, about={"outcome": "driven by hand"}))
    finally:
        view.close()
        signal.signal(signal.SIGINT, previous)
    print(f"wrote {args.replay}")
    return 0
