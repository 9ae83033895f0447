"""Probes of bound calls on objects that no constructor made: every method and property
accessor of every class of the shipped modules, called with None as `self` and on an
object from `cls.__new__(cls)`, and every parameter that takes a bound class handed
such an object. Everything is found by introspection, so later bindings are probed too.

Run as a script, it runs the probes whose numbers it reads from stdin, one after the
other, and prints "start N" before and "end N OUTCOME" after each, so that the caller
can name the probe that ended the process."""

import importlib
import json
import re
import sys

SHIPPED = ["devio", "devio.platform", "devio.sim", "bimix", "odometry", "ostrel.foundation"]
# These make the value rather than use it.
CONSTRUCTING = {"__init__", "__new__", "__setstate__"}
SIGNATURE = re.compile(r"^(?:\d+\. )?(\w*)\((.*)\)(?: -> .*)?$")


def bound_classes():
    for name in SHIPPED:
        module = importlib.import_module(name)
        for value in vars(module).values():
            if isinstance(value, type) and type(value).__name__ == "pybind11_type" and value.__module__ == name:
                yield value


def accessors(cls):
    """(attribute, operation) of every method and instance property that `cls` defines."""
    for name, value in vars(cls).items():
        if name in CONSTRUCTING:
            continue
        if type(value) is property:
            yield name, "get"
            if value.fset is not None:
                yield name, "set"
        elif type(value).__name__ == "instancemethod":
            yield name, "call"


def split_top_level(text):
    parts, depth, start = [], 0, 0
    for i, ch in enumerate(text):
        if ch in "([{<":
            depth += 1
        elif ch in ")]}>":
            depth -= 1
        elif ch == "," and depth == 0:
            parts.append(text[start:i].strip())
            start = i + 1
    if text.strip():
        parts.append(text[start:].strip())
    return parts


def parameters(function):
    """(name, annotation, has default) of each parameter of the first signature in the
    binding's docstring, `self` included; None when the docstring shows none."""
    for line in (function.__doc__ or "").splitlines():
        match = SIGNATURE.match(line.strip())
        if match and match.group(2) != "*args, **kwargs":
            result = []
            for part in split_top_level(match.group(2)):
                declaration, _, default = part.partition(" = ")
                name, _, annotation = declaration.partition(": ")
                result.append((name, annotation.strip(), bool(default)))
            return result
    return None


def class_named(annotation):
    """The bound class an annotation names, alone, optional or as the item of a sequence."""
    for dotted in re.findall(r"[\w.]+", annotation):
        module, _, name = dotted.rpartition(".")
        if module in SHIPPED:
            value = getattr(importlib.import_module(module), name, None)
            if isinstance(value, type) and type(value).__name__ == "pybind11_type":
                return value
    return None


def is_sequence(annotation):
    return any(word in annotation for word in ("list", "Sequence", "Iterable"))


_made = {}


def made(cls):
    """An instance of `cls` that a constructor made, or None where none can be made here."""
    if cls not in _made:
        _made[cls] = None
        members = getattr(cls, "__members__", None)
        if members:
            _made[cls] = next(iter(members.values()))
        else:
            try:
                _made[cls] = cls(*required_arguments(cls.__init__, None)[1:])
            except Exception:
                pass
    return _made[cls]


def sample(annotation, itself):
    """A value that converts to `annotation`; `itself` where any object will do."""
    if annotation in ("int", "typing.SupportsInt"):
        return 1
    if annotation in ("float", "typing.SupportsFloat"):
        return 0.5
    if annotation == "bool":
        return False
    if annotation == "str":
        return "world_z"
    cls = class_named(annotation)
    if cls is not None:
        return [made(cls)] if is_sequence(annotation) else made(cls)
    if is_sequence(annotation):
        return [1.0, 2.0]
    return itself


def required_arguments(function, itself, replace=None):
    """Values for the parameters without a default, `self` first; position `replace[0]`
    gets `replace[1]`."""
    values = []
    for position, (name, annotation, has_default) in enumerate(parameters(function) or []):
        if replace and position == replace[0]:
            values.append(replace[1])
        elif name == "self":
            values.append(itself)
        elif not has_default and not name.startswith("*"):
            values.append(sample(annotation, itself))
    return values


# What a probe returns when it could not run.
SKIPPED = "skipped"


def unmade(cls):
    return cls.__new__(cls)


def self_probes():
    """("self", module, class, attribute, operation, kind of self) for every accessor."""
    for cls in bound_classes():
        for attribute, operation in accessors(cls):
            for kind in ("none", "unmade"):
                yield ("self", cls.__module__, cls.__name__, attribute, operation, kind)


def bound_callables():
    """(module, class or None, attribute) of every bound function, method and constructor."""
    for name in SHIPPED:
        module = importlib.import_module(name)
        for attribute, value in vars(module).items():
            if type(value).__name__ == "builtin_function_or_method":
                yield name, None, attribute
    for cls in bound_classes():
        for attribute, value in vars(cls).items():
            if attribute == "__init__" or type(value).__name__ in ("instancemethod", "staticmethod"):
                yield cls.__module__, cls.__name__, attribute


def callable_of(module, cls_name, attribute):
    owner = importlib.import_module(module)
    if cls_name is not None:
        owner = vars(owner)[cls_name]
    value = vars(owner)[attribute]
    return getattr(value, "__func__", value)


def argument_probes():
    """("argument", module, class, attribute, position) for every parameter, other than
    `self`, whose type is a bound class."""
    for module, cls_name, attribute in bound_callables():
        for position, (name, annotation, _) in enumerate(parameters(callable_of(module, cls_name, attribute)) or []):
            if name != "self" and class_named(annotation) is not None:
                yield ("argument", module, cls_name, attribute, position)


def all_probes():
    return [list(p) for p in self_probes()] + [list(p) for p in argument_probes()]


def run_self_probe(module, cls_name, attribute, operation, kind):
    cls = vars(importlib.import_module(module))[cls_name]
    itself = None if kind == "none" else unmade(cls)
    value = vars(cls)[attribute]
    if operation == "get":
        return itself, value.fget(itself)
    if operation == "set":
        annotation = parameters(value.fset)[1][1]
        return itself, value.fset(itself, sample(annotation, itself))
    return itself, value(*required_arguments(value, itself))


def run_argument_probe(module, cls_name, attribute, position):
    function = callable_of(module, cls_name, attribute)
    annotation = parameters(function)[position][1]
    given = unmade(class_named(annotation))
    value = [given] if is_sequence(annotation) else given
    if attribute == "__init__":
        cls = vars(importlib.import_module(module))[cls_name]
        arguments = required_arguments(function, None, (position, value))
        return given, cls(*arguments[1:])
    is_method = parameters(function)[0][0] == "self"
    itself = made(vars(importlib.import_module(module))[cls_name]) if is_method else None
    if is_method and itself is None:
        return given, SKIPPED  # no object of this class can be made here to call it on
    return given, function(*required_arguments(function, itself, (position, value)))


def outcome(probe):
    runner = run_self_probe if probe[0] == "self" else run_argument_probe
    try:
        given, result = runner(*probe[1:])
    except Exception as error:  # any clear refusal will do
        return f"raised {type(error).__name__}"
    # Handing back the very object it was given reads nothing native.
    if result is given:
        return "returned itself"
    if result is SKIPPED:
        return SKIPPED
    return f"returned {result!r:.80}"


def main():
    probes = json.loads(sys.stdin.read())
    for number, probe in probes:
        print(f"start {number}", flush=True)
        print(f"end {number} {outcome(probe)}", flush=True)


if __name__ == "__main__":
    main()
