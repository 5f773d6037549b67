"""Capped ends and boron nitride proved by LAMMPS itself (Debian's lmp and
its potentials): AIREBO minimises hydrogen-capped finite carbon tubes with
every cap still on its carbon, Tersoff periodic boron nitride cells with
every atom three-coordinated through the boundary."""

import os
import shutil
import subprocess

import pytest

np = pytest.importorskip("numpy", reason="the zembrak package needs NumPy")

import zembrak  # noqa: E402

LMP = shutil.which("lmp")
POTENTIALS = "/usr/share/lammps/potentials"
pytestmark = pytest.mark.skipif(
    LMP is None, reason="LAMMPS (lmp, Debian package lammps) is not installed")


def potential(name):
    path = os.path.join(POTENTIALS, name)
    if not os.path.exists(path):
        pytest.skip(f"{name} (Debian package lammps-data) is not installed")
    return path


def minimised(tmp_path, tube, boundary, pair):
    """Writes `tube` as LAMMPS data, minimises it with `pair` and returns
    the positions LAMMPS ends with, in our atom order."""
    zembrak.write_lammps(tmp_path / "tube.data", tube, atom_style="atomic")
    (tmp_path / "in.min").write_text(f"""
units metal
atom_style atomic
boundary {boundary}
read_data tube.data
{pair}
min_style cg
minimize 1e-10 1e-8 2000 20000
write_dump all custom final.dump id x y z modify sort id format float %.9g
""")
    done = subprocess.run([LMP, "-in", "in.min", "-log", "none", "-nocite"],
                          cwd=tmp_path, capture_output=True, text=True,
                          timeout=300)
    assert done.returncode == 0, done.stdout + done.stderr
    rows = (tmp_path / "final.dump").read_text().splitlines()
    start = rows.index(next(r for r in rows if r.startswith("ITEM: ATOMS")))
    table = np.array([row.split() for row in rows[start + 1:]], dtype=float)
    assert list(table[:, 0]) == list(range(1, tube.natoms + 1))
    return table[:, 1:]


def neighbours(p, cutoff, period=0.0):
    """The atoms within `cutoff` of each atom, the nearest image along z
    for a cell `period` long."""
    delta = p[None, :, :] - p[:, None, :]
    if period:
        delta[:, :, 2] -= period * np.round(delta[:, :, 2] / period)
    distance = np.linalg.norm(delta, axis=2)
    np.fill_diagonal(distance, np.inf)
    return distance, distance < cutoff


@pytest.mark.parametrize("n, m", [(10, 10), (10, 0), (6, 5)])
def test_airebo_keeps_every_cap_on_its_carbon(tmp_path, n, m):
    airebo = potential("CH.airebo")
    tube = zembrak.nanotube("C", n, m, length=16, ends="H")
    p = minimised(tmp_path, tube, "f f f",
                  f"pair_style airebo 3.0 1 1\npair_coeff * * {airebo} C H")
    symbols = np.array(tube.symbols)
    carbon, hydrogen = symbols == "C", symbols == "H"
    distance, near = neighbours(p, 1.8)
    # every carbon three-coordinated, its bonds those of the lattice and
    # the caps
    assert set(near[carbon].sum(axis=1)) == {3}
    bonded = np.zeros_like(near)
    b = tube.bonds
    bonded[b[:, 0], b[:, 1]] = bonded[b[:, 1], b[:, 0]] = True
    assert np.array_equal(near[carbon], bonded[carbon])
    # every hydrogen on its own carbon, 1.0 to 1.2 angstrom away
    caps = b[hydrogen[b[:, 1]]]
    length = distance[caps[:, 0], caps[:, 1]]
    assert len(caps) == tube.hydrogens
    assert 1.0 <= length.min() and length.max() <= 1.2
    assert np.array_equal(near[hydrogen].sum(axis=1),
                          np.ones(tube.hydrogens))


@pytest.mark.parametrize("n, m", [(10, 10), (8, 3)])
def test_tersoff_keeps_a_periodic_boron_nitride_cell_a_honeycomb(tmp_path,
                                                                 n, m):
    tersoff = potential("BNC.tersoff")
    tube = zembrak.nanotube("BN", n, m, cells=2 if m == n else 1)
    period = tube.cells * tube.period
    p = minimised(tmp_path, tube, "f f p",
                  f"pair_style tersoff\npair_coeff * * {tersoff} B N")
    _, near = neighbours(p, 1.8, period)
    assert set(near.sum(axis=1)) == {3}
    symbols = np.array(tube.symbols)
    first, second = np.nonzero(np.triu(near))
    assert set(zip(symbols[first], symbols[second])) <= {("B", "N"),
                                                           ("N", "B")}
    # the bonds of our list, through the boundary too
    b = tube.bonds
    assert near[b[:, 0], b[:, 1]].all() and near.sum() == 2 * len(b)
