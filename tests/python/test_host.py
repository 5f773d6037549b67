"""What a host process can do to the module: make a Tube by hand, change
its arguments from another thread, interrupt it with Ctrl-C, write no tube.
Each scenario that could crash or hang runs in an interpreter of its own."""

import filecmp
import os
import signal
import subprocess
import sys
import time

import pytest

zembrak = pytest.importorskip("zembrak")
from zembrak import _zembrak  # noqa: E402


def child(script, *args, **popen):
    """Starts `script` in a fresh interpreter with the test's environment."""
    return subprocess.Popen([sys.executable, "-c", script, *map(str, args)],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            text=True, **popen)


@pytest.mark.parametrize("make", [
    lambda: zembrak.Tube(),
    lambda: zembrak.Tube.__new__(zembrak.Tube),
    lambda: type("Sub", (zembrak.Tube,), {})(),
])
def test_tube_is_made_only_by_the_library(make):
    with pytest.raises(TypeError):
        make()


def test_tube_made_around_its_new_is_refused_wherever_used(tmp_path):
    empty = zembrak.Tube.__mro__[1].__new__(zembrak.Tube)
    for use in (lambda: empty.positions, lambda: empty.natoms,
                lambda: repr(empty),
                lambda: zembrak.write(tmp_path / "t.xyz", empty)):
        with pytest.raises(TypeError, match="never built"):
            use()
    assert list(tmp_path.iterdir()) == []


def test_writing_no_tube_is_refused_before_any_file(tmp_path):
    with pytest.raises(ValueError, match="at least one tube"):
        zembrak.write(tmp_path / "t.xyz", [])
    with pytest.raises(TypeError, match="not int"):
        _zembrak.write(os.fsencode(tmp_path / "t.xyz"), [1])
    assert list(tmp_path.iterdir()) == []


CLEARED = """
import os, sys, threading, time
import zembrak
from zembrak import _zembrak
path, what = sys.argv[1], sys.argv[2]
calls = {
    "write": lambda name, tubes: _zembrak.write(name, tubes),
    "write_lammps": lambda name, tubes: _zembrak.write_lammps(
        name, tubes, "full", True, True, False, 10.0),
    "topology": lambda name, tubes: open(name, "w").write(
        str(_zembrak.topology(tubes, True, False)[0].shape)),
}
tubes = [zembrak.nanotube("C", 10, 10, length=199999)]
started = threading.Event()
def clear():
    started.wait()
    time.sleep(0.02)
    tubes.clear()
threading.Thread(target=clear).start()
started.set()
calls[what](os.fsencode(path), tubes)
assert not tubes
calls[what](os.fsencode(path + ".again"),
            [zembrak.nanotube("C", 10, 10, length=199999)])
"""


@pytest.mark.parametrize("what", ["write", "write_lammps", "topology"])
def test_list_cleared_by_another_thread_while_working(tmp_path, what):
    # The list holds the only reference to a 4 million atom tube, and is
    # emptied while the lock is released for the work.
    # The two files are large (1.4 GB for write_lammps): compared in pieces
    # and removed, pass or fail.
    path, again = tmp_path / "t.out", tmp_path / "t.out.again"
    try:
        run = child(CLEARED, path, what)
        out, err = run.communicate(timeout=120)
        assert run.returncode == 0, err
        assert filecmp.cmp(path, again, shallow=False)
    finally:
        path.unlink(missing_ok=True)
        again.unlink(missing_ok=True)


INTERRUPTED = """
import sys, time, traceback
import zembrak
path, what = sys.argv[1], sys.argv[2]
resident = lambda: int(open("/proc/self/statm").read().split()[1])
if what == "write":
    tube = zembrak.nanotube("C", 10, 10, length=999999)
if what == "topology":
    tube = zembrak.nanotube("C", 10, 10, length=499999)
if what == "write_lammps":
    tube = zembrak.nanotube("C", 10, 10, length=49999)
before = resident()
print("ready", flush=True)
try:
    if what == "write":
        zembrak.write(path, tube)
    elif what == "topology":
        zembrak.topology(tube)
    elif what == "write_lammps":
        zembrak.write_lammps(path, tube)
    else:
        zembrak.nanotube("C", 10, 10, length=2999999)
    print("finished", flush=True)
except KeyboardInterrupt as stop:
    caught = time.monotonic()
    where = traceback.extract_tb(stop.__traceback__)[-1]
    print("interrupted", caught, where.name, where.line.replace(" ", ""),
          flush=True)
    print("resident", (resident() - before) * 4096, flush=True)
"""


def openfiles(pid, directory):
    """The files in `directory` that process `pid` has open."""
    found = []
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
        except OSError:
            continue
        if target.startswith(str(directory) + "/"):
            found.append(target)
    return found


def interrupted(path, what, after, timeout, ready=lambda run: True):
    """Runs INTERRUPTED on `what`, sends it SIGINT from outside, as a
    terminal does, `after` seconds once it is ready and `ready(run)` holds,
    and returns its output, its errors and when the signal was sent."""
    run = child(INTERRUPTED, path, what)
    try:
        assert run.stdout.readline() == "ready\n"
        while not ready(run) and run.poll() is None:
            time.sleep(0.0005)
        time.sleep(after)
        sent = time.monotonic()
        run.send_signal(signal.SIGINT)
        out, err = run.communicate(timeout=timeout)
    finally:
        run.kill()
    return out, err, sent


def test_ctrl_c_while_replacing_files_leaves_them_as_they_were(tmp_path):
    # SIGINT from outside, as a terminal sends it, while the new XYZ file
    # of twenty million atoms (716 MB, a write of a few tenths of a second)
    # is being written over an older pair.
    path = tmp_path / "t.xyz"
    path.write_bytes(b"OLD XYZ\r\n")
    (tmp_path / "t.xyz.info").write_bytes(b"OLD INFO\r\n")
    # Some mebibytes into the new file.
    out, err, sent = interrupted(path, "write", 0.05, 60,
                                 lambda run: openfiles(run.pid, tmp_path))
    words = out.splitlines()[0].split() if out else []
    assert words[:1] == ["interrupted"], out + err
    assert words[2:] == ["write",
                         "_write(name,tubes,_placements(tubes,placement))"], out
    assert float(words[1]) - sent < 0.2
    assert path.read_bytes() == b"OLD XYZ\r\n"
    assert (tmp_path / "t.xyz.info").read_bytes() == b"OLD INFO\r\n"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["t.xyz",
                                                          "t.xyz.info"]


def test_ctrl_c_while_building_gives_the_memory_back(tmp_path):
    # Sixty million atoms, 720 MB: the signal comes while their pages are
    # put in place or the atoms placed (a build of twenty million, quicker
    # now than the signal's way under a loaded make test, could end first).
    out, err, sent = interrupted(tmp_path / "t.xyz", "build", 0.05, 60)
    lines = out.splitlines() or [""]
    assert lines[0].split()[:1] == ["interrupted"], out + err
    assert lines[0].split()[2] == "nanotube", out
    assert "_build(" in lines[0].split()[3], out
    assert float(lines[0].split()[1]) - sent < 0.2
    assert int(lines[1].split()[1]) < 32 << 20, out


def test_ctrl_c_while_listing_bonds_gives_the_memory_back(tmp_path):
    # Ten million atoms, whose bonds, angles and dihedrals take seconds and
    # gigabytes: the signal comes while they are listed, and stops them
    # there rather than after the last.
    out, err, sent = interrupted(tmp_path / "t.data", "topology", 0.3, 120)
    lines = out.splitlines() or [""]
    assert lines[0].split()[:1] == ["interrupted"], out + err
    assert "_topology(" in lines[0].split()[3], out
    # Freeing what was listed is part of it: some hundreds of megabytes.
    assert float(lines[0].split()[1]) - sent < 1.0
    assert int(lines[1].split()[1]) < 64 << 20, out


@pytest.mark.parametrize("what, call", [
    ("write", "_write(name,tubes"),
    ("write_lammps", "_write_lammps(name,tubes,atom_style,bool(bonds),"),
])
def test_ctrl_c_while_a_fifo_takes_nothing(tmp_path, what, call):
    # A reader that never reads, as a paused pager: the pipe's buffer fills
    # and the write waits for good, until the signal interrupts it.
    path = tmp_path / "fifo"
    os.mkfifo(path)
    reader = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    try:
        out, err, sent = interrupted(
            path, what, 0.1, 60, lambda run: openfiles(run.pid, tmp_path))
    finally:
        os.close(reader)
    words = out.splitlines()[0].split() if out else []
    assert words[:1] == ["interrupted"], out + err
    assert words[2] == what and words[3].startswith(call), out
    assert float(words[1]) - sent < 0.2
    assert os.listdir(tmp_path) == ["fifo"]


def test_ctrl_c_while_a_fifo_has_no_reader(tmp_path):
    # The open itself waits for a reader: the signal ends it with
    # KeyboardInterrupt, as it ends any other wait, not InterruptedError.
    path = tmp_path / "fifo"
    os.mkfifo(path)
    out, err, sent = interrupted(path, "write", 0.3, 60)
    words = out.splitlines()[0].split() if out else []
    assert words[:1] == ["interrupted"], out + err
    assert words[2] == "write" and words[3].startswith("_write(name,tubes")
    assert float(words[1]) - sent < 0.2
    assert os.listdir(tmp_path) == ["fifo"]



LISTED = """
import os, signal, sys, threading, time
import zembrak
tube = zembrak.nanotube("C", 10, 10, length=799999)
call = {"bonds": lambda: tube.bonds, "bond_images": lambda: tube.bond_images,
        "angles": lambda: tube.angles}[sys.argv[1]]
# How long another thread waits for the lock at most while the list is made.
gaps, stop = [], threading.Event()
def tick():
    last = time.monotonic()
    while not stop.is_set():
        time.sleep(0.001)
        now = time.monotonic()
        gaps.append(now - last)
        last = now
ticker = threading.Thread(target=tick)
ticker.start()
time.sleep(0.01)
start = time.monotonic()
call()
took = time.monotonic() - start
stop.set()
ticker.join()
print("waited", max(gaps), flush=True)
# Ctrl-C late in the call, where the arrays are made: the latest moment of
# those tried that comes before the call has ended (a later call may take
# half the time of the first on a loaded machine, so down to a fifth).
sent, inside = [], [False]
def interrupt():
    sent.append(time.monotonic())
    os.kill(os.getpid(), signal.SIGINT)
for fraction in (0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 0.3, 0.2):
    timer = threading.Timer(fraction * took, interrupt)
    try:
        inside[0] = True
        timer.start()
        call()
        inside[0] = False
        timer.cancel()
        timer.join()
        time.sleep(0.05)
    except KeyboardInterrupt:
        if inside[0]:
            print("interrupted", fraction, time.monotonic() - sent[-1])
            break
"""


@pytest.mark.parametrize("what", ["bonds", "bond_images", "angles"])
def test_lists_release_the_lock_and_hear_ctrl_c(what):
    # Sixteen million atoms: their lists, and the (M, 3) images among them,
    # are made with the lock released, the signal handlers run meanwhile.
    run = child(LISTED, what)
    out, err = run.communicate(timeout=120)
    lines = out.splitlines()
    assert run.returncode == 0 and len(lines) == 2, out + err
    assert float(lines[0].split()[1]) < 0.12, out
    assert lines[1].split()[0] == "interrupted", out
    # Freeing what was made is part of it: some hundreds of megabytes.
    assert float(lines[1].split()[2]) < 0.3, out
