"""./dev provisions its Debian root from the mirror of the host's own apt sources: the
choice of that mirror among sample source files, without any network."""

import os
import pathlib
import subprocess

import pytest

TOOLS = pathlib.Path(__file__).resolve().parents[2] / "tools"

DEB822_HOST = """\
Types: deb
# http://snapshot.debian.org/archive/debian/20250520T000000Z
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main

Types: deb
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
"""

CASES = {
    "deb822 with security": ({"debian.sources": DEB822_HOST}, "http://deb.debian.org/debian"),
    "security first, then a mirror with a slash": (
        {"a.sources": "Types: deb\nURIs: http://mirror.example.org/debian/\nSuites: trixie-security\n\n"
                      "Types: deb-src deb\nURIs: http://mirror.example.org/debian/\nSuites: trixie\n"},
        "http://mirror.example.org/debian"),
    "disabled stanza skipped": (
        {"a.sources": "Enabled: no\nTypes: deb\nURIs: http://off.example.org/debian\nSuites: trixie\n\n"
                      "Types: deb\nURIs: https://on.example.org/pub/debian\nSuites: trixie\n"},
        "https://on.example.org/pub/debian"),
    "one-line form with options and comments": (
        {"sources.list": "# deb http://commented.example.org/debian bookworm main\n"
                         "deb-src http://src.example.org/debian bookworm main\n"
                         "deb http://security.debian.org/debian-security bookworm-security main\n"
                         "deb [arch=amd64 signed-by=/k.gpg] http://ftp.de.debian.org/debian/ bookworm main\n"},
        "http://ftp.de.debian.org/debian"),
    "third-party and other distributions are no Debian mirror": (
        {"sources.list": "deb http://archive.ubuntu.com/ubuntu noble main\n",
         "cloud.list": "deb https://packages.cloud.google.com/apt cloud-sdk-bookworm main\n",
         "node.sources": "Types: deb\nURIs: https://deb.nodesource.com/node_20.x\nSuites: nodistro\n",
         "snap.sources": "Types: deb\nURIs: http://snapshot.debian.org/archive/debian/20250520T000000Z\n"
                         "Suites: bookworm\n",
         "cd.list": "deb cdrom:[Debian 12]/ bookworm main\n"},
        None),
    "no files at all": ({}, None),
}


def mirror_of(tmp_path, files, *extra_paths):
    paths = []
    for name, text in files.items():
        (tmp_path / name).write_text(text)
        paths.append(str(tmp_path / name))
    run = subprocess.run(["bash", "-c", '. "$0/debian-mirror.sh"; host_debian_mirror "$@"', TOOLS, *paths,
                          *extra_paths], capture_output=True, text=True, timeout=30)
    return run.stdout.strip() if run.returncode == 0 else None


@pytest.mark.parametrize("case", CASES)
def test_mirror_taken_from_the_host_sources(tmp_path, case):
    files, mirror = CASES[case]
    assert mirror_of(tmp_path, files, str(tmp_path / "not-there.list")) == mirror


def dev_mirror(**env):
    run = subprocess.run(["bash", str(TOOLS.parent / "dev"), "--help"], capture_output=True, text=True, timeout=30,
                         env={**{k: v for k, v in os.environ.items() if k != "TESSIK_DEBIAN_MIRROR"}, **env})
    return run.stdout.rsplit("now ", 1)[1].strip().rstrip(").")


def test_dev_takes_the_override_before_the_host_mirror():
    assert dev_mirror(TESSIK_DEBIAN_MIRROR="http://override.example.org/debian") == "http://override.example.org/debian"
    host = subprocess.run(["bash", "-c", '. "$0/debian-mirror.sh"; host_debian_mirror', TOOLS], capture_output=True,
                          text=True, timeout=30).stdout.strip()
    assert dev_mirror() == (host or "http://deb.debian.org/debian")
