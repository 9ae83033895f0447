"""Per-call cost of three device calls from Python, each set against a bare binding
method with the same signature built the same way (devio_bench_baseline): the ratio
is what the device and the mock hardware state add to the call."""

import statistics
import timeit

import devio
from devio_bench_baseline import BareDevice


def side_by_side_ns(first, second, args, number, rounds=7):
    """Median per-call time of `first(*args)` and of `second(*args)` in nanoseconds, timed
    in alternating rounds so that both see the same machine state (clock, caches)."""
    timers = [timeit.Timer("call(*args)", globals={"call": c, "args": args}) for c in (first, second)]
    for t in timers:
        t.timeit(number // 10)  # warm-up
    rounds_ns = [[], []]
    for _ in range(rounds):
        for i, t in enumerate(timers):
            rounds_ns[i].append(t.timeit(number) / number * 1e9)
    return [statistics.median(r) for r in rounds_ns]


def run(quick):
    number = 20_000 if quick else 500_000
    bare = BareDevice()
    motor = devio.Motor(0)
    sensor = devio.AnalogSensor(0)
    imu = devio.IMU()
    cases = [
        ("Motor.set_speed(50)", motor.set_speed, bare.set_speed, (50,)),
        ("AnalogSensor.read()", sensor.read, bare.read, ()),
        ("IMU.get_yaw_rate()", imu.get_yaw_rate, bare.get_yaw_rate, ()),
    ]
    rows = []
    for case, device_call, bare_call, args in cases:
        baseline, cost = side_by_side_ns(bare_call, device_call, args, number)
        bare_case = "bare " + case.split(".", 1)[1]
        rows.append({"benchmark": "devices", "case": bare_case, "value": baseline, "unit": "ns/call"})
        rows.append(
            {
                "benchmark": "devices",
                "case": case,
                "value": cost,
                "unit": "ns/call",
                "ratio": cost / baseline,
                "against": bare_case,
            }
        )
    return rows
