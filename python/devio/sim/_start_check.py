"""Whether a robot may start at a pose: inside the arena and clear of every wall and object.

A start inside a wall or object would have the robot pushed out, or stuck, before the program ran."""

import math

from devio import sim

# cm a footprint may reach into a wall at its start: a robot set against a wall only touches it.
OVERLAP_TOLERANCE = 0.01
ARENA_SIDES = ("bottom", "right", "top", "left")


def wall_name(world, wall):
    """How a message names wall index `wall` of a Contact: the arena's sides by side."""
    sides = wall - len(world.shapes)
    return f"the arena's {ARENA_SIDES[sides]} side" if sides >= 0 else f"wall {wall}"


def contact_name(world, contact):
    """How a message names what a Contact touches: an object by its index, else its wall."""
    return f"object {contact.object}" if contact.object is not None else wall_name(world, contact.wall)


def start_fault(robot, world, pose, name=contact_name):
    """None when `robot` may start at `pose` in `world`; else what is wrong, in words, what
    it overlaps named by `name(world, contact)`."""
    if world.width > 0 and world.height > 0 and not (0 <= pose.x <= world.width and 0 <= pose.y <= world.height):
        return (f"x={pose.x:g}, y={pose.y:g} cm is outside the arena (0 to {world.width:g} cm by "
                f"0 to {world.height:g} cm)")
    contacts = sim.Simulator(robot, world, pose).contacts
    overlaps = sorted((c for c in contacts if c.depth > OVERLAP_TOLERANCE), key=lambda c: -c.depth)
    if not overlaps:
        return None
    deepest = overlaps[0]
    more = "" if len(overlaps) == 1 else f" (and {len(overlaps) - 1} more wall{'s' if len(overlaps) > 2 else ''})"
    return (f"the robot at x={pose.x:g}, y={pose.y:g} cm, heading {math.degrees(pose.heading):g} deg overlaps "
            f"{name(world, deepest)} by {deepest.depth:.2f} cm at x={deepest.x:.1f}, y={deepest.y:.1f}{more}")


def check_start(robot, world, pose):
    """ValueError when `robot` may not start at `pose` in `world`."""
    fault = start_fault(robot, world, pose)
    if fault is not None:
        raise ValueError(f"start pose: {fault}")
