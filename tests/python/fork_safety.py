"""A mark for tests that fork a threaded process: under the preloaded AddressSanitizer
the child can inherit the sanitizer allocator's lock held by another thread."""

import os

import pytest

forks_threaded_process = pytest.mark.skipif(
    "libasan" in os.environ.get("LD_PRELOAD", ""),
    reason="the preloaded sanitizer allocator can be copied locked into a child forked from a threaded process",
)
