"""Cost of a health-check probe from Python, set against a bare binding call, and of
reading its entries by reference (`components`) versus as copies (`failed_components`)."""

import statistics
import timeit

from devio.platform import Component, Platform, ProbeOptions


def per_call_us(fn, number, repeat=7):
    """The median of `repeat` warm rounds of `number` calls, per call."""
    timeit.timeit(fn, number=number // 10)
    return statistics.median(timeit.repeat(fn, number=number, repeat=repeat)) / number * 1e6


def run(quick):
    number = 2_000 if quick else 50_000
    Platform.clear_mock_probe_failures()
    # All three failed, so failed_components() copies as many entries as components lists.
    for c in (Component.STM32_BRIDGE, Component.IMU, Component.MOTORS):
        Platform.set_mock_probe_failure(c, True)
    try:
        result = Platform.probe()
        baseline = per_call_us(ProbeOptions, number)
        probe = per_call_us(Platform.probe, number)
        by_reference = per_call_us(lambda: result.components, number)
        copies = per_call_us(result.failed_components, number)
        summary = per_call_us(result.summary, number)
    finally:
        Platform.clear_mock_probe_failures()

    row = lambda case, value, ratio=None, against=None: {
        "benchmark": "platform", "case": case, "value": value, "unit": "us/call",
        "ratio": ratio, "against": against,
    }
    return [
        row("ProbeOptions()", baseline),
        row("probe()", probe, probe / baseline, "ProbeOptions()"),
        row("components (3 kept-alive refs)", by_reference),
        row("failed_components() (3 copies)", copies, copies / by_reference, "components"),
        row("summary()", summary, summary / probe, "probe()"),
    ]
