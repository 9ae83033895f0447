"""Hardware health-check API"""

from typing import ClassVar, final

from . import _Pybind11Enum

@final
class Component(_Pybind11Enum):
    STM32_BRIDGE: ClassVar[Component]
    IMU: ClassVar[Component]
    MOTORS: ClassVar[Component]
    __members__: ClassVar[dict[str, Component]]

STM32_BRIDGE: Component
IMU: Component
MOTORS: Component

class ComponentStatus:
    @property
    def component(self) -> Component: ...
    @property
    def ok(self) -> bool: ...
    @property
    def detail(self) -> str: ...

class ProbeResult:
    @property
    def ok(self) -> bool: ...
    @property
    def components(self) -> list[ComponentStatus]: ...
    def failed_components(self) -> list[ComponentStatus]: ...
    def summary(self) -> str: ...
    def __bool__(self) -> bool: ...

class ProbeOptions:
    stm32_timeout_ms: int
    imu_timeout_ms: int
    motor_timeout_ms: int
    require_stm32: bool
    require_imu: bool
    require_motors: bool
    def __init__(self) -> None: ...

class ProbeFailedError(RuntimeError):
    """Raised by Platform.require_healthy; its message is the probe's summary()."""

class Platform:
    @staticmethod
    def probe(options: ProbeOptions = ...) -> ProbeResult: ...
    @staticmethod
    def require_healthy(options: ProbeOptions = ...) -> None: ...
    @staticmethod
    def set_mock_probe_failure(component: Component, fail: bool) -> None: ...
    @staticmethod
    def clear_mock_probe_failures() -> None: ...
