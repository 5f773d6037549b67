"""A file written in place keeps its older bytes when the other file of its
pair cannot be written: an ordinary user's read-only directory, a
writable t.xyz in it, no t.xyz.info. The same from the library, from the
command line and from the program."""

import os
import pathlib
import shutil
import stat
import subprocess
import sys
import tempfile

import pytest

import zembrak

OLDER = b"the older XYZ file\r\n"


def dropped():
    """Makes the process an ordinary user: nobody, when it is root, who
    writes in any directory."""
    if os.geteuid() == 0:
        os.setgid(65534)
        os.setuid(65534)


def asuser(command, **options):
    """Runs `command` (a list) as an ordinary user; returns the finished
    process."""
    return subprocess.run(command, capture_output=True, timeout=120,
                          preexec_fn=dropped, **options)


@pytest.fixture
def readonly():
    """A read-only directory holding a writable t.xyz and no t.xyz.info,
    where an ordinary user reaches it (under TMPDIR, not pytest's private
    directories)."""
    top = tempfile.mkdtemp(prefix="zembrak-inplace-")
    os.chmod(top, 0o755)
    where = os.path.join(top, "d")
    os.mkdir(where)
    xyz = pathlib.Path(where) / "t.xyz"
    xyz.write_bytes(OLDER)
    xyz.chmod(0o666)
    os.chmod(where, 0o555)
    reach = asuser([sys.executable, "-c",
                    f"import os, sys; sys.exit(0 if os.access({str(xyz)!r}, "
                    "os.W_OK) else 1)"])
    try:
        if reach.returncode != 0:
            pytest.skip(f"an ordinary user cannot reach {top}")
        yield xyz
    finally:
        os.chmod(where, 0o755)
        shutil.rmtree(top)


def test_library(readonly):
    code = ("import zembrak, sys\n"
            "try:\n"
            f"    zembrak.write({str(readonly)!r}, zembrak.nanotube('C', 5, 5))\n"
            "except PermissionError as e:\n"
            "    print(e.filename)\n"
            "    sys.exit(3)\n")
    done = asuser([sys.executable, "-c", code])
    if done.returncode not in (0, 3):
        pytest.skip(f"the package cannot be imported as nobody: {done.stderr}")
    assert done.returncode == 3, done.stderr
    assert done.stdout.decode().strip() == str(readonly) + ".info"
    assert readonly.read_bytes() == OLDER
    assert sorted(os.listdir(readonly.parent)) == ["t.xyz"]


def test_command_line(readonly):
    done = asuser([sys.executable, "-m", "zembrak", "C", "5", "5", "-o",
                   str(readonly)])
    if b"No module named" in done.stderr:
        pytest.skip("the package cannot be imported as nobody")
    assert done.returncode == 1, done.stderr
    assert b"t.xyz.info" in done.stderr
    assert readonly.read_bytes() == OLDER
    assert sorted(os.listdir(readonly.parent)) == ["t.xyz"]


def test_program(readonly):
    program = os.environ.get("ZEMBRAK_PROGRAM")
    if not program:
        pytest.skip("the program's path is not in ZEMBRAK_PROGRAM")
    done = asuser([program], input=f"\n\n\n\n\n{readonly}\n".encode())
    assert done.returncode == 127
    assert done.stderr.decode() == (
        f'zembrak: cannot create "{readonly}.info": Permission denied\n')
    assert readonly.read_bytes() == OLDER
    assert stat.S_IMODE(readonly.parent.stat().st_mode) == 0o555
