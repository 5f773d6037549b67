"""Where the tubes stand: side by side as the program places them, mended
where a wide tube would reach into a thin one before it, the same in every
file, or where the caller says."""

import subprocess
import sys

import numpy as np
import pytest

import zembrak



def axes(atoms_xyz, counts):
    """Returns the mean x, y of each tube's atoms, the tubes' atoms one
    after another in `counts`."""
    centres, start = [], 0
    for count in counts:
        block = atoms_xyz[start:start + count]
        centres.append((block[:, 0].mean(), block[:, 1].mean()))
        start += count
    return centres


def xyzpositions(path):
    lines = path.read_bytes().decode().split("\r\n")
    count = int(lines[0])
    return np.array([[float(v) for v in line.split()[1:]]
                     for line in lines[2:2 + count]])


def datapositions(path):
    lines = path.read_text().splitlines()
    start = lines.index(next(line for line in lines
                             if line.startswith("Atoms"))) + 2
    count = int(lines[2].split()[0])
    rows = [line.split() for line in lines[start:start + count]]
    return np.array([[float(v) for v in row[-3:]] for row in rows])


def test_a_wide_tube_after_a_thin_one_stands_apart_in_every_file(tmp_path):
    thin = zembrak.nanotube("C", 5, 5)
    wide = zembrak.nanotube("C", 40, 40)
    shift = zembrak.offsets([thin, wide])[1]
    # Four times the thin tube's radius would put the wide tube round it:
    # its axis moves out to r(40,40) + 3 r(5,5).
    assert shift == pytest.approx(wide.radius + 3 * thin.radius, rel=1e-6)
    assert shift > thin.radius + wide.radius + thin.bond
    counts = [thin.natoms, wide.natoms]
    zembrak.write(tmp_path / "t.xyz", [thin, wide])
    zembrak.write_lammps(tmp_path / "t.data", [thin, wide])
    for positions in (xyzpositions(tmp_path / "t.xyz"),
                      datapositions(tmp_path / "t.data")):
        (x0, _), (x1, _) = axes(positions, counts)
        assert x1 - x0 == pytest.approx(shift, abs=1e-3)
    pytest.importorskip("ase", reason="to_atoms needs ASE")
    atoms = zembrak.to_atoms([thin, wide])
    (x0, _), (x1, _) = axes(atoms.positions, counts)
    assert x1 - x0 == pytest.approx(shift, abs=1e-3)


def test_the_command_line_and_the_program_place_alike(tmp_path, runprogram,
                                                      monkeypatch):
    # Names relative to the scratch directory: the dialog cuts a name to 100
    # characters, and a user's path can be longer.
    monkeypatch.chdir(tmp_path)
    subprocess.run([sys.executable, "-m", "zembrak", "C", "5", "5", "C", "40",
                    "40", "-o", "cli.xyz"], check=True)
    runprogram([(1, 5, 5, None, None), (1, 40, 40, None, None)],
               "program.xyz")
    assert ((tmp_path / "cli.xyz").read_bytes()
            == (tmp_path / "program.xyz").read_bytes())
    positions = xyzpositions(tmp_path / "program.xyz")
    thin = zembrak.nanotube("C", 5, 5)
    (x0, _), (x1, _) = axes(positions, [thin.natoms, positions.shape[0]
                                         - thin.natoms])
    assert x1 - x0 > 30


def test_explicit_and_concentric_placements(tmp_path):
    inner = zembrak.nanotube("C", 5, 5, length=9)
    outer = zembrak.nanotube("C", 10, 10, length=9)
    counts = [inner.natoms, outer.natoms]
    zembrak.write(tmp_path / "c.xyz", [inner, outer], placement="concentric")
    for x, y in axes(xyzpositions(tmp_path / "c.xyz"), counts):
        assert abs(x) < 1e-3 and abs(y) < 1e-3
    zembrak.write_lammps(tmp_path / "p.data", [inner, outer],
                         placement=[(1.5, -2.0), (20.0, 4.0, 0.0)])
    (x0, y0), (x1, y1) = axes(datapositions(tmp_path / "p.data"), counts)
    assert (x0, y0) == pytest.approx((1.5, -2.0), abs=1e-3)
    assert (x1, y1) == pytest.approx((20.0, 4.0), abs=1e-3)
    # The bytes of each atom: its own coordinate plus the shift in single
    # precision.
    lines = (tmp_path / "c.xyz").read_bytes().split(b"\r\n")
    assert lines[2].split()[1:] == [
        f"{v:.6f}".encode() for v in inner.positions[0]]


@pytest.mark.parametrize("placement, error, match", [
    ("stacked", ValueError, "concentric"),
    ([(0, 0)], ValueError, "1 placements for 2 tubes"),
    ([(0, 0), (1, 2, 3, 4)], ValueError, r"\(x, y\) or \(x, y, z\)"),
    ([(0, 0), (float("nan"), 0)], ValueError, "finite"),
    ([(0, 0), (1e39, 0)], ValueError, "single precision"),
    ([(0, 0), "xy"], TypeError, "placement"),
])
def test_placements_that_cannot_be_refused_before_any_file(
        tmp_path, placement, error, match):
    tubes = [zembrak.nanotube("C", 5, 5), zembrak.nanotube("Si", 6, 0)]
    with pytest.raises(error, match=match):
        zembrak.write(tmp_path / "t.xyz", tubes, placement=placement)
    with pytest.raises(error, match=match):
        zembrak.write_lammps(tmp_path / "t.data", tubes, placement=placement)
    assert list(tmp_path.iterdir()) == []
