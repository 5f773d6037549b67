"""The Tube: its description, and positions as a view of the library's own
storage that lives as long as it is used."""

import gc
import threading
import weakref

import pytest

np = pytest.importorskip("numpy", reason="the zembrak package needs NumPy")
import zembrak  # noqa: E402


def test_description_of_each_material():
    """Defaults, the atom count of each lattice and the radii the program
    prints (3.4273 and 2.3500 in its info table)."""
    cases = [
        # material, n, m, keywords, symbol, bond, atoms, radius
        ("C", 5, 5, {}, "C", 1.42, 2 * 5 * 31, 3.42725563),
        (2, 6, 0, {}, "Si", 2.35, 6 * 31, 2.34999990),
        ("B", 4, 9, {"bond": 1.5, "length": 3}, "B", 1.5, 9 * 4, None),
        (1, 7, 0, {"length": 1}, "C", 1.42, 2 * 7 * 2, None),
    ]
    for material, n, m, keywords, symbol, bond, atoms, radius in cases:
        tube = zembrak.nanotube(material, n, m, **keywords)
        assert (tube.n, tube.m, tube.length) == (n, m,
                                                 keywords.get("length", 30))
        assert tube.symbol == symbol
        assert tube.symbols == [symbol] * atoms
        assert tube.bond == np.float32(bond)
        assert tube.natoms == atoms == len(tube.positions)
        assert tube.messages == []
        if radius is not None:
            assert tube.radius == np.float32(radius)
        assert repr(tube).startswith(
            f"<zembrak.Tube {symbol} ({n},{m}) bond={str(np.float32(bond))} ")
        assert f"natoms={atoms}" in repr(tube)


def test_material_by_symbol_name_or_code_is_the_same_tube():
    """"Si", "si", "silicon" and 2 build the very same floats; so do the
    spellings of carbon and boron."""
    for code, names in [(1, ["C", "c", "carbon"]),
                        (2, ["Si", "si", "silicon"]),
                        (3, ["B", "b", "boron"])]:
        by_code = zembrak.nanotube(code, 6, 3, length=4).positions.tobytes()
        for name in names:
            tube = zembrak.nanotube(name, 6, 3, length=4)
            assert tube.material == code
            assert tube.positions.tobytes() == by_code, name


def test_materials_describe_the_tubes_built_of_them():
    """Each entry of MATERIALS, by its code, symbol or name, builds a tube
    with its symbol, its default bond and its atoms per lattice site."""
    assert [entry["code"] for entry in zembrak.MATERIALS] == [1, 2, 3, 4]
    for entry in zembrak.MATERIALS:
        for material in (entry["code"], entry["symbol"], entry["name"]):
            tube = zembrak.nanotube(material, 5, 5, length=2)
            assert tube.material == entry["code"]
            assert tube.symbol == entry["symbol"]
            assert tube.bond == np.float32(entry["bond"])
            assert str(np.float32(tube.bond)) == str(entry["bond"])
            assert tube.natoms == entry["atoms_per_site"] * 5 * 3


def test_materials_name_a_species_for_each_atom_of_a_site():
    """One species a sublattice, named and weighed as ASE has the element;
    the material's own atomic number and mass are its first's."""
    data = pytest.importorskip("ase.data", reason="needs ASE (python3-ase)")
    for entry in zembrak.MATERIALS:
        assert len(entry["species"]) == entry["atoms_per_site"]
        for species in entry["species"]:
            number = data.atomic_numbers[species["symbol"]]
            assert species["atomic_number"] == number
            assert species["mass"] == data.atomic_masses[number]
        assert entry["atomic_number"] == entry["species"][0]["atomic_number"]
        assert entry["mass"] == entry["species"][0]["mass"]


def test_positions_view_the_tubes_storage():
    """No copy: every view shares one block, read-only, based on the Tube."""
    tube = zembrak.nanotube("C", 10, 10, length=3)
    first, second = tube.positions, tube.positions
    assert first.base is tube
    assert first.dtype == np.float32 and first.shape == (tube.natoms, 3)
    assert first.flags.c_contiguous and not first.flags.owndata
    assert np.shares_memory(first, second)
    with pytest.raises(ValueError, match="read-only"):
        first[0, 0] = 1.0
    with pytest.raises(ValueError):
        first.setflags(write=True)


def test_a_view_keeps_its_tube_alive():
    """The Tube lives while a view of it does, and goes when the last one
    goes; building other tubes meanwhile does not touch its atoms."""
    tube = zembrak.nanotube("B", 11, 3, length=40)
    want = tube.positions.copy()
    alive = weakref.ref(tube)
    view = tube.positions
    del tube
    gc.collect()
    assert alive() is not None
    for _ in range(3):
        other = zembrak.nanotube("B", 11, 3, length=40, bond=2.0)
        del other
    assert np.array_equal(view, want)
    del view
    gc.collect()
    assert alive() is None


def test_a_second_tube_does_not_disturb_the_first():
    """Two live tubes have blocks of their own."""
    first = zembrak.nanotube("C", 6, 3, length=5)
    want = first.positions.copy()
    second = zembrak.nanotube("C", 6, 3, length=5, bond=1.5)
    assert not np.shares_memory(first.positions, second.positions)
    assert np.array_equal(first.positions, want)
    assert not np.array_equal(second.positions, want)


def test_two_threads_build_at_once():
    """Each thread gets the tube it would get alone."""
    want = zembrak.nanotube("Si", 12, 7, length=400).positions.tobytes()
    same = []

    def work():
        """Builds the tube a few times and notes whether it matched."""
        same.append(all(
            zembrak.nanotube("Si", 12, 7, length=400).positions.tobytes()
            == want for _ in range(10)))
    threads = [threading.Thread(target=work) for _ in range(2)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert same == [True, True]


# material, n, m; the chiral (6,5) and (13,7) have layers whose atoms
# spread along the axis over about two layer steps
SPANNED = [("C", 6, 5), ("C", 13, 7), ("C", 10, 10), ("C", 10, 0),
           ("Si", 8, 3), ("B", 6, 6)]


@pytest.mark.parametrize("material, n, m", SPANNED,
                         ids=[f"{s[0]}({s[1]},{s[2]})" for s in SPANNED])
def test_a_length_in_angstrom_is_the_span_of_the_atoms(material, n, m):
    """length_A= (or a length with its unit) gives the tube of whole layers
    whose atoms span the asked length along the axis within half a layer
    step: the tube of that many layers, bit for bit."""
    for asked in (45.0, 12.3, 101.7):
        tube = zembrak.nanotube(material, n, m, length_A=asked)
        z = tube.positions[:, 2].astype(float)
        assert abs((z.max() - z.min()) - asked) <= tube.layer_step / 2 + 1e-5
        same = zembrak.nanotube(material, n, m, length=tube.length)
        assert (tube.positions == same.positions).all()
        assert tube.warnings == []
        for text in (f"{asked}A", f"{asked} Å", f" {asked} angstrom"):
            assert zembrak.nanotube(material, n, m,
                                    length=text).length == tube.length


def test_a_length_shorter_than_the_shortest_tube_is_said():
    with pytest.warns(zembrak.GeometryWarning, match="the 0.3 asked"):
        tube = zembrak.nanotube("C", 6, 5, length_A=0.3)
    assert tube.length == 1
    assert "one layer past the first, spans 3.26" in tube.warnings[0]


@pytest.mark.parametrize("keywords, error, match", [
    ({"length_A": 45, "length": 3}, TypeError, "not two of them"),
    ({"length_A": 45, "cells": 1}, TypeError, "not two of them"),
    ({"length": "45A", "length_A": 45}, TypeError, "not both"),
    ({"length_A": 0}, ValueError, "positive finite number"),
    ({"length_A": float("inf")}, ValueError, "positive finite number"),
    ({"length_A": 1e12}, ValueError, "more layers than a tube can hold"),
    ({"length_A": "45"}, TypeError, "number of angstrom"),
    ({"length": "45 furlongs"}, ValueError, "45A"),
])
def test_a_length_in_angstrom_refused(keywords, error, match):
    with pytest.raises(error, match=match):
        zembrak.nanotube("C", 6, 5, **keywords)


def test_command_line_length_in_angstrom(tmp_path):
    """--length 45A writes the tube of length_A=45, --length 45 the tube of
    45 layers; a length that is neither is a usage error."""
    from test_topology import command
    done = command("C", "6", "5", "--length", "45A", "-o", "c.xyz",
                   cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    zembrak.write(tmp_path / "lib.xyz", zembrak.nanotube("C", 6, 5,
                                                         length_A=45))
    assert (tmp_path / "c.xyz").read_bytes() == \
        (tmp_path / "lib.xyz").read_bytes()
    done = command("C", "6", "5", "--length", "45 parsecs", cwd=tmp_path)
    assert done.returncode == 2
    assert "neither a whole number of layers nor a length" in done.stderr
