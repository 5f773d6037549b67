"""Boron nitride: the honeycomb of two species, boron on the base atom of
each site and nitrogen on the outstanding one, built by length and by cells
as carbon is, each atom named by its own species in every file."""

import re

import pytest

np = pytest.importorskip("numpy", reason="the zembrak package needs NumPy")

import zembrak  # noqa: E402

BOND = np.float32(1.446)


def bond_lengths(tube):
    """The length of every bond, across a periodic cell's boundary too."""
    p = tube.positions.astype(float)
    topology = zembrak.topology(tube, angles=False, dihedrals=False)
    b = topology.bonds
    period = tube.cells * tube.period if tube.cells else 0.0
    delta = p[b[:, 1]] + topology.images * period - p[b[:, 0]]
    return b, np.linalg.norm(delta, axis=1)


def test_the_table_row():
    entry = next(e for e in zembrak.MATERIALS if e["symbol"] == "BN")
    assert (entry["code"], entry["name"], entry["lattice"]) == (
        4, "boron nitride", "honeycomb")
    assert entry["bond"] == 1.446
    assert [s["symbol"] for s in entry["species"]] == ["B", "N"]
    assert [s["atomic_number"] for s in entry["species"]] == [5, 7]
    for name in ("BN", "bn", "boron nitride", 4):
        assert zembrak.nanotube(name, 5, 5, length=2).material == 4


# by length: the chiral and armchair placement of carbon keeps every bond at
# d; by cells every tube does, the seam included
EXACT = [({"length": 9}, 10, 10), ({"length": 9}, 8, 3), ({"length": 9}, 6, 5),
         ({"length": 9}, 3, 8), ({"cells": 2}, 10, 10), ({"cells": 1}, 8, 3),
         ({"cells": 2}, 10, 0)]


@pytest.mark.parametrize("how, n, m", EXACT,
                         ids=[f"({n},{m}) {list(h)[0]}" for h, n, m in EXACT])
def test_every_bond_is_d_and_joins_boron_to_nitrogen(how, n, m):
    tube = zembrak.nanotube("BN", n, m, **how)
    assert tube.bond == BOND
    symbols = np.array(tube.symbols)
    assert list(symbols[:4]) == ["B", "N", "B", "N"]
    assert (symbols == "B").sum() == (symbols == "N").sum() == tube.natoms / 2
    b, lengths = bond_lengths(tube)
    assert sorted(set(zip(symbols[b[:, 0]], symbols[b[:, 1]]))) == [("B", "N")]
    assert np.abs(lengths - BOND).max() < 4e-6 * BOND * max(1, tube.radius)
    if tube.cells:
        assert np.bincount(b.ravel()).min() == 3


def test_same_geometry_as_carbon_at_the_same_bond():
    """One generator: a BN tube is the carbon tube of its bond, atom for
    atom, only named otherwise."""
    for n, m in ((8, 3), (10, 0), (7, 7)):
        bn = zembrak.nanotube("BN", n, m, length=5)
        c = zembrak.nanotube("C", n, m, length=5, bond=1.446)
        assert bn.positions.tobytes() == c.positions.tobytes()


def test_the_open_ends_of_a_zigzag_tube():
    """On a zigzag tube each layer's outstanding atom stands straight above
    its base atom: the lowest ring is boron, the highest nitrogen."""
    tube = zembrak.nanotube("BN", 10, 0, length=6)
    z = tube.positions[:, 2]
    symbols = np.array(tube.symbols)
    assert set(symbols[z == z.min()]) == {"B"}
    assert set(symbols[z == z.max()]) == {"N"}


def test_files_name_each_species(tmp_path):
    tube = zembrak.nanotube("BN", 8, 3, length=4)
    zembrak.write(tmp_path / "bn.xyz", tube)
    lines = (tmp_path / "bn.xyz").read_bytes().decode().split("\r\n")
    assert "Tube material is: BN" in lines[1]
    assert [line.split()[0] for line in lines[2:-1]] == tube.symbols
    zembrak.write_lammps(tmp_path / "bn.data", tube)
    text = (tmp_path / "bn.data").read_text()
    assert re.search(r"^2 atom types$", text, re.M)
    masses = re.search(r"Masses\n\n(.*?)\n\n", text, re.S).group(1)
    assert masses.splitlines() == ["1 10.81  # B", "2 14.007  # N"]
    atoms = re.search(r"Atoms  # full\n\n(.*?)\n\n", text, re.S).group(1)
    types = [int(line.split()[2]) for line in atoms.splitlines()]
    assert types == [1 if s == "B" else 2 for s in tube.symbols]


def test_to_atoms_names_each_species():
    pytest.importorskip("ase", reason="needs ASE (python3-ase)")
    tube = zembrak.nanotube("BN", 10, 10, cells=1)
    atoms = zembrak.to_atoms(tube, periodic=True)
    assert atoms.get_chemical_symbols() == tube.symbols
    assert list(atoms.numbers[:2]) == [5, 7]
