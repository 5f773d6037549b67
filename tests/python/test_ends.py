"""Finished ends from Python and the command line: ends="trim" and ends="H",
the hydrogens in every list and file, and what is refused."""

import subprocess
import sys
import warnings

import pytest

np = pytest.importorskip("numpy", reason="the zembrak package needs NumPy")

import zembrak  # noqa: E402


def test_caps_take_part_in_every_list():
    """A capped (6,5): its n + n single-bonded atoms trimmed, a hydrogen on
    each bond left open, last, each bonded once, at 1.09 angstrom; every
    carbon three-coordinated; the angles and dihedrals include the caps."""
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # the count is no GeometryWarning
        tube = zembrak.nanotube("C", 6, 5, length=20, ends="H")
    open_ = zembrak.nanotube("C", 6, 5, length=20)
    assert (tube.ends, tube.trimmed, tube.hydrogens) == ("H", 12, 22)
    assert tube.natoms == open_.natoms - 12 + 22 == len(tube.symbols)
    assert tube.symbols == ["C"] * (tube.natoms - 22) + ["H"] * 22
    assert list(tube.numbers[-23:]) == [6] + [1] * 22
    assert tube.warnings[-1] == ("the ends of the C (6,5) tube lost 12 atoms "
                                 "with fewer than two bonds; 22 hydrogens cap "
                                 "the bonds left open")
    topology = zembrak.topology(tube)
    counts = np.bincount(topology.bonds.ravel(), minlength=tube.natoms)
    assert set(counts[:-22]) == {3} and set(counts[-22:]) == {1}
    p = tube.positions.astype(float)
    caps = topology.bonds[topology.bonds[:, 1] >= tube.natoms - 22]
    assert np.allclose(np.linalg.norm(p[caps[:, 1]] - p[caps[:, 0]], axis=1),
                       1.09, atol=2e-6)
    h = tube.natoms - 22
    assert (topology.angles[:, [0, 2]] >= h).any(axis=1).sum() == 2 * 22
    assert (topology.dihedrals[:, [0, 3]] >= h).any(axis=1).any()


def test_trim_keeps_the_lattice_atoms_as_they_were():
    tube = zembrak.nanotube("C", 13, 7, length=10, ends="trim")
    open_ = zembrak.nanotube("C", 13, 7, length=10)
    assert (tube.ends, tube.trimmed, tube.hydrogens) == ("trim", 26, 0)
    kept = {row.tobytes() for row in tube.positions}
    assert kept < {row.tobytes() for row in open_.positions}
    assert np.bincount(tube.bonds.ravel()).min() == 2


def test_boron_nitride_ends():
    """Trimming a zigzag BN tube leaves nitrogen at the bottom and boron at
    the top (the open tube has boron at the bottom, nitrogen at the top);
    each cap is at its own atom's length, B-H 1.19, N-H 1.01."""
    tube = zembrak.nanotube("BN", 10, 0, length=8, ends="H")
    symbols = np.array(tube.symbols)
    lattice = symbols != "H"
    z = tube.positions[:, 2]
    assert set(symbols[lattice & (z == z[lattice].min())]) == {"N"}
    assert set(symbols[lattice & (z == z[lattice].max())]) == {"B"}
    p = tube.positions.astype(float)
    b = tube.bonds
    caps = b[symbols[b[:, 1]] == "H"]
    lengths = np.linalg.norm(p[caps[:, 1]] - p[caps[:, 0]], axis=1)
    for kind, length in (("B", 1.19), ("N", 1.01)):
        on = symbols[caps[:, 0]] == kind
        assert on.sum() == 10
        assert np.allclose(lengths[on], length, atol=2e-6)
    asked = zembrak.nanotube("BN", 10, 0, length=8, ends="H", bond_h=1.1)
    p = asked.positions.astype(float)
    caps = asked.bonds[-20:]
    assert np.allclose(np.linalg.norm(p[caps[:, 1]] - p[caps[:, 0]], axis=1),
                       1.1, atol=2e-6)


def test_files_and_atoms_hold_the_caps(tmp_path):
    pytest.importorskip("ase", reason="needs ASE (python3-ase)")
    import ase.io
    tube = zembrak.nanotube("C", 10, 0, length=6, ends="H")
    zembrak.write(tmp_path / "t.xyz", tube)
    lines = (tmp_path / "t.xyz").read_bytes().split(b"\r\n")
    assert int(lines[0]) == tube.natoms
    assert [line.split()[0].decode() for line in lines[2:-1]] == tube.symbols
    atoms = zembrak.to_atoms(tube)
    assert atoms.get_chemical_symbols() == tube.symbols
    assert np.array_equal(atoms.positions, tube.positions.astype(float))
    zembrak.write_lammps(tmp_path / "t.data", tube)
    back = ase.io.read(tmp_path / "t.data", format="lammps-data",
                       style="full", Z_of_type={1: 6, 2: 1})
    assert back.get_chemical_symbols() == tube.symbols
    with pytest.raises(ValueError, match="ends are finished"):
        zembrak.to_atoms(zembrak.nanotube("C", 10, 0, length=5, ends="trim"),
                         periodic=True)


@pytest.mark.parametrize("call, error, says", [
    (dict(cells=1, ends="H"), TypeError, "has no ends"),
    (dict(ends="h"), ValueError, 'ends must be None, "trim" or "H"'),
    (dict(ends="trim", bond_h=1.0), TypeError, 'ends="H" only'),
    (dict(bond_h=1.0), TypeError, 'ends="H" only'),
    (dict(ends="H", bond_h=0), ValueError, "positive number"),
    (dict(ends="H", bond_h="1.0"), TypeError, "number of angstrom"),
])
def test_refused(call, error, says):
    with pytest.raises(error, match=says):
        zembrak.nanotube("C", 6, 5, **call)


def test_caps_too_close_are_refused_naming_the_tube():
    with pytest.raises(ValueError, match=r"the B \(6,6\) tube would stand "
                       r"0\.480 angstrom apart, closer than 1\.7"):
        zembrak.nanotube("B", 6, 6, length=10, ends="H")


def test_length_in_angstrom():
    """The layers whose atoms span the length nearest."""
    tube = zembrak.nanotube("C", 6, 5, length="45A")
    assert tube.length == zembrak.nanotube("C", 6, 5, length_A=45).length
    span = np.ptp(tube.positions[:, 2])
    assert abs(span - 45) <= tube.layer_step / 2
    for other in (tube.length - 1, tube.length + 1):
        z = zembrak.nanotube("C", 6, 5, length=other).positions[:, 2]
        assert abs(np.ptp(z) - 45) >= abs(span - 45)
    with pytest.raises(ValueError, match="such as"):
        zembrak.nanotube("C", 6, 5, length="45 nm")
    with pytest.raises(TypeError):
        zembrak.nanotube("C", 6, 5, length_A=45, length=3)


def command(tmp_path, *words):
    return subprocess.run([sys.executable, "-m", "zembrak", *words],
                          cwd=tmp_path, capture_output=True, text=True,
                          timeout=120)


def test_the_command_line(tmp_path):
    done = command(tmp_path, "C", "6", "5", "--length", "45A", "--ends", "H",
                   "-o", "c.xyz")
    assert done.returncode == 0, done.stderr
    assert done.stderr == ""
    tube = zembrak.nanotube("C", 6, 5, length="45A", ends="H")
    written = tmp_path / "t.xyz"
    zembrak.write(written, tube)
    assert (tmp_path / "c.xyz").read_bytes() == written.read_bytes()
    done = command(tmp_path, "C", "10", "0", "--ends", "H", "--bond-h",
                   "1.2", "-o", "h.data")
    assert done.returncode == 0, done.stderr
    assert "  # H\n" in (tmp_path / "h.data").read_text()
    for words, says in [
            (("--cells", "2", "--ends", "trim"), "has no ends"),
            (("--bond-h", "1.1"), "--bond-h needs --ends H"),
            (("--ends", "H"), "closer than 1.7")]:
        done = command(tmp_path, "B", "6", "6", *words, "-o", "x.xyz")
        assert done.returncode == 2
        assert says in done.stderr
    assert not (tmp_path / "x.xyz").exists()
