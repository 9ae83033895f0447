"""Checks of the typing stubs against the built modules.

stubtest finds missing and extra names and wrong kinds of object, but cannot read the
signatures of bound functions: pybind11 writes them only at the top of each docstring,

    set_speed(self: devio.Motor, percent: int) -> None

so parameter names, their order, defaults and types are compared here from that line.
"""

import ast
import pathlib
import re
import subprocess
from dataclasses import dataclass

ALLOWLIST = pathlib.Path(__file__).resolve().parent / "stubtest_allowlist.txt"
LOG_LINE = re.compile(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \| ")


def stubtest_findings(python, modules, env):
    """stubtest's findings for `modules`, run by the interpreter `python` with `env`."""
    run = subprocess.run([python, "-m", "mypy.stubtest", "--concise", "--allowlist", ALLOWLIST, *modules],
                         env=env, capture_output=True, text=True, timeout=300)
    # Every bound class has pybind11's metaclass, which the stubs deliberately leave out;
    # devio's own log lines (it stops the motors at exit) are no findings.
    findings = [
        line for line in (run.stdout + run.stderr).splitlines()
        if line and not line.endswith("metaclass differs") and not LOG_LINE.match(line)
    ]
    return findings if run.returncode else []


BRACKETS = {"(": ")", "[": "]", "<": ">"}


@dataclass
class Param:
    name: str  # "*args" and "**kwargs" keep their stars
    type: str | None
    default: str | None  # the default's text; "..." in a stub means "some default"


def split_top_level(text, separator):
    """Splits at `separator` where no bracket is open (defaults such as
    `Pose(x=0.0, y=0.0)` or `<ProbeOptions object at 0x...>` contain commas)."""
    parts, depth, start, i = [], 0, 0, 0
    while i < len(text):
        c = text[i]
        if c in BRACKETS:
            depth += 1
        elif c in BRACKETS.values():
            depth -= 1
        elif depth == 0 and text.startswith(separator, i):
            parts.append(text[start:i])
            start = i + len(separator)
            i = start
            continue
        i += 1
    parts.append(text[start:])
    return parts


def runtime_signature(doc):
    """(params, return type) from the first docstring line "name(a: T, b: U = d) -> R";
    None when the docstring carries no generated signature."""
    first = (doc or "").split("\n", 1)[0]
    match = re.fullmatch(r"\w*\((.*)\) -> (.+)", first)
    if not match:
        return None
    params = []
    for text in split_top_level(match[1], ", ") if match[1] else []:
        head, *default = split_top_level(text, " = ")
        name, _, type_ = head.partition(": ")
        params.append(Param(name, type_ or None, default[0] if default else None))
    return params, match[2]


def unqualified(type_text):
    """Drops module prefixes: `list[devio.platform.ComponentStatus]` -> `list[ComponentStatus]`."""
    return re.sub(r"\b[A-Za-z_]\w*\.", "", type_text)


def types_agree(runtime, stub):
    """Whether a stub's type says what pybind11's text says. The stub may be more precise
    (`tuple[float, float, float]` for `tuple`, a private protocol or type variable for what
    a caster accepts, `Self` for `object`); pybind11 writes no `| None` for holders and
    pointers, which take and give None, writes `Optional[X]` for `X | None`, and its
    `list[X]` argument takes any sequence."""
    runtime, stub = unqualified(runtime), unqualified(stub)
    runtime = re.sub(r"^Optional\[(.*)\]$", r"\1", runtime)
    if runtime == "object" or re.search(r"\b_[A-Z]", stub):
        return True
    stub = re.sub(r"^Sequence\[", "list[", stub.removesuffix(" | None"))
    stub = re.sub(r"^NDArray\[", "ndarray[", stub)
    return runtime == stub or stub.startswith(runtime + "[")


@dataclass
class StubFunction:
    path: str  # "devio.Motor.set_speed"
    params: list
    returns: str | None
    static: bool  # declared @staticmethod
    has_self: bool


@dataclass
class StubAttribute:
    path: str
    type: str
    writable: bool


def read_stub(module_name, source):
    """The functions, properties and annotated attributes that a stub declares, with
    private type aliases (`_Vector3 = tuple[...]`) written out."""
    tree = ast.parse(source)
    aliases = {
        node.targets[0].id: ast.unparse(node.value)
        for node in tree.body
        if isinstance(node, ast.Assign) and len(node.targets) == 1 and isinstance(node.targets[0], ast.Name)
        and node.targets[0].id.startswith("_")
    }

    def text(annotation):
        if annotation is None:
            return None
        t = ast.unparse(annotation)
        for alias, value in aliases.items():
            t = re.sub(rf"\b{alias}\b", value, t)
        return t

    def param(arg, default):
        return Param(arg.arg, text(arg.annotation), None if default is None else ast.unparse(default))

    def walk(body, prefix):
        for node in body:
            if isinstance(node, ast.ClassDef):
                yield from walk(node.body, f"{prefix}.{node.name}")
            elif isinstance(node, ast.FunctionDef):
                decorators = {ast.unparse(d) for d in node.decorator_list}
                path = f"{prefix}.{node.name}"
                if "property" in decorators:
                    yield StubAttribute(path, text(node.returns), writable=False)
                    continue
                static = "staticmethod" in decorators
                has_self = prefix != module_name and not static
                a = node.args
                positional = a.posonlyargs + a.args
                params = [param(arg, default) for arg, default in
                          zip(positional, [None] * (len(positional) - len(a.defaults)) + a.defaults)]
                if a.vararg:
                    params.append(Param("*" + a.vararg.arg, text(a.vararg.annotation), None))
                elif a.kwonlyargs:
                    params.append(Param("*", None, None))  # pybind11 writes the marker of py::kw_only()
                params += [param(arg, default) for arg, default in zip(a.kwonlyargs, a.kw_defaults)]
                if a.kwarg:
                    params.append(Param("**" + a.kwarg.arg, text(a.kwarg.annotation), None))
                yield StubFunction(path, params[1:] if has_self else params, text(node.returns), static, has_self)
            elif isinstance(node, ast.AnnAssign) and prefix != module_name and "ClassVar" not in ast.unparse(
                node.annotation
            ):
                yield StubAttribute(f"{prefix}.{node.target.id}", text(node.annotation), writable=True)

    return list(walk(tree.body, module_name))


def function_mismatches(stub, runtime_doc):
    """Texts describing how a stub function differs from the runtime signature."""
    parsed = runtime_signature(runtime_doc)
    if parsed is None:
        return [f"{stub.path}: the runtime has no generated signature ({runtime_doc!r})"]
    runtime_params, runtime_returns = parsed
    if stub.has_self:
        runtime_params = runtime_params[1:]
    problems = []
    names = [p.name for p in runtime_params]
    if names != [p.name for p in stub.params]:
        return [f"{stub.path}: parameters {[p.name for p in stub.params]} in the stub, {names} at runtime"]
    for r, s in zip(runtime_params, stub.params):
        if (r.default is None) != (s.default is None) or s.default not in (None, "...", r.default):
            problems.append(f"{stub.path}({s.name}): default {s.default} in the stub, {r.default} at runtime")
        if r.type and s.type and not types_agree(r.type, s.type):
            problems.append(f"{stub.path}({s.name}): type {s.type} in the stub, {r.type} at runtime")
    if stub.returns and not types_agree(runtime_returns, stub.returns):
        problems.append(f"{stub.path}: returns {stub.returns} in the stub, {runtime_returns} at runtime")
    return problems


def attribute_mismatches(stub, runtime_property):
    """A property or attribute: its type, and whether it can be assigned."""
    if not isinstance(runtime_property, property):
        return [f"{stub.path}: a property in the stub, {type(runtime_property).__name__} at runtime"]
    problems = []
    if stub.writable != (runtime_property.fset is not None):
        problems.append(f"{stub.path}: {'writable' if stub.writable else 'read-only'} in the stub only")
    parsed = runtime_signature(runtime_property.fget.__doc__)
    if parsed and stub.type and not types_agree(parsed[1], stub.type):
        problems.append(f"{stub.path}: type {stub.type} in the stub, {parsed[1]} at runtime")
    return problems
