"""The ostrel robot stack's shared packages (tessik ships the foundation records)."""
