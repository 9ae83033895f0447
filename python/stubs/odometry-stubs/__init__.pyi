"""Python bindings for tessik-odometry"""

from ostrel.foundation import Pose

# Not constructible or implementable from Python: the objects come from native code.
class IOdometry:
    def update(self, dt: float) -> None: ...
    def get_pose(self) -> Pose: ...
    def get_absolute_heading(self) -> float:
        """Internal: absolute IMU heading unaffected by reset().

        Phase 4 of the absolute-motion plan retired this as a Python
        user-facing API — read the world heading from
        ``robot.localization.get_pose().heading`` instead. The C++
        Localization service still consumes this internally.

        Returns:
            Heading in radians (CCW-positive). Stable across odometry resets.
        """

    def get_path_length(self) -> float:
        """Get cumulative path length (odometer) in meters.

        Monotonically increasing — NOT affected by reset().
        Accumulates distance traveled each update cycle regardless of direction.

        Returns:
            Total distance traveled in meters since construction.
        """

    def reset(self) -> None: ...
