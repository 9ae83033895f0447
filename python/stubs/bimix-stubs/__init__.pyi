"""Python bindings for tessik-bimix"""

from typing import Protocol, SupportsFloat, SupportsIndex

# A list or tuple of numbers, or a one-dimensional numpy array.
class _FloatSequence(Protocol):
    def __len__(self) -> int: ...
    def __getitem__(self, index: SupportsIndex, /) -> SupportsFloat: ...

class BimixResult:
    centroid1: float
    centroid2: float
    def __init__(self) -> None: ...

class Bimix:
    def __init__(self, max_iterations: int = 10) -> None: ...
    def fit(self, data: _FloatSequence) -> BimixResult: ...
