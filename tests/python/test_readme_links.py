"""Every link of the README leads somewhere: files in the tree, anchors to its headings."""

import pathlib
import re

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
README = ROOT / "README.md"


def slug(heading):
    """The anchor a Markdown renderer gives a heading: lower case, punctuation dropped, spaces to hyphens."""
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return text.replace(" ", "-")


def links(text):
    # Code blocks and inline code hold no links, only text that may look like one.
    prose = re.sub(r"```.*?```", "", text, flags=re.S)
    prose = re.sub(r"`[^`\n]*`", "", prose)
    return re.findall(r"!?\[[^\]]*\]\(([^)\s]+)\)", prose)


def test_slugs_follow_the_renderer():
    assert slug("Simulating a robot: `devio.sim`") == "simulating-a-robot-deviosim"
    assert slug("Set-up: two commands") == "set-up-two-commands"


@pytest.mark.parametrize("target", links(README.read_text(encoding="utf-8")))
def test_readme_link_resolves(target):
    text = README.read_text(encoding="utf-8")
    if re.match(r"[a-z]+://", target):
        return  # another site: not fetched here
    path, _, anchor = target.partition("#")
    if path:
        assert (README.parent / path).exists(), f"{target}: no such file"
    if anchor and not path:
        headings = {slug(h) for h in re.findall(r"^#+ (.*)$", re.sub(r"```.*?```", "", text, flags=re.S), re.M)}
        assert anchor in headings, f"{target}: no such heading"
