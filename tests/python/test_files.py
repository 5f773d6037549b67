"""zembrak.write writes the program's bytes: every tube built from Python
gives the XYZ file and the info table that the program's dialog gives for
the same answers."""

import decimal
import os
import pathlib

import pytest

pytest.importorskip("numpy", reason="the zembrak package needs NumPy")
import zembrak  # noqa: E402

# (material code, n, m, bond as typed or None, length or None for 30)
CASES = {
    "carbon armchair": [(1, 5, 5, None, None)],
    "carbon zigzag": [(1, 10, 0, None, 7)],
    "carbon chiral": [(1, 13, 7, None, 4)],
    "carbon m > n": [(1, 4, 9, None, 3)],
    "carbon typed bond": [(1, 7, 7, "1.3", 5)],
    "silicon armchair": [(2, 10, 10, None, 6)],
    "silicon zigzag": [(2, 6, 0, "2.0", None)],
    "silicon chiral": [(2, 9, 4, None, 12)],
    "silicon m > n": [(2, 3, 7, "2.41", 5)],
    "boron armchair": [(3, 10, 10, None, 3)],
    "boron zigzag": [(3, 8, 0, None, 9)],
    "boron chiral": [(3, 11, 3, "1.75", 8)],
    "boron m > n": [(3, 2, 5, None, 4)],
    # several tubes: the remark line counts them, each is moved along x by
    # four times the radius of the one before
    "three materials": [(1, 5, 5, None, None), (2, 6, 0, None, 16),
                        (3, 5, 5, None, 45)],
    # a chiral index of 100 or more is asterisks in the table
    "wide": [(1, 120, 0, None, 2), (3, 3, 100, "1.6", 1)],
}


def pythontube(material, n, m, bond, length):
    """Returns the Tube the module builds for one tube of the dialog."""
    return zembrak.nanotube(material, n, m,
                            bond=None if bond is None else float(bond),
                            length=30 if length is None else length)


@pytest.fixture(scope="module")
def shortdir(tmp_path_factory):
    """A directory with a short name: a name of over 100 characters is a
    case of its own below."""
    return tmp_path_factory.mktemp("w")


@pytest.mark.parametrize("tubes", CASES.values(), ids=CASES.keys())
def test_same_bytes_as_the_program(runprogram, shortdir, tubes, request):
    """Both files are the program's, byte for byte, CR LF included."""
    name = request.node.callspec.id.replace(" ", "_").replace(">", "gt")
    theirs = shortdir / f"{name}.program.xyz"
    ours = shortdir / f"{name}.module.xyz"
    runprogram(tubes, str(theirs))
    built = [pythontube(*tube) for tube in tubes]
    before = [tube.positions.copy() for tube in built]
    zembrak.write(ours, built if len(built) > 1 else built[0])
    assert ours.read_bytes() == theirs.read_bytes()
    assert (shortdir / (ours.name + ".info")).read_bytes() == \
        (shortdir / (theirs.name + ".info")).read_bytes()
    # placed side by side in the file, not in the tubes
    for tube, old in zip(built, before):
        assert (tube.positions == old).all()


def printed(value):
    """Returns `value` as the program prints a coordinate: six decimals,
    rounded half away from zero on the exact float, no sign on a zero."""
    text = str(decimal.Decimal(value).quantize(decimal.Decimal("0.000001"),
                                               decimal.ROUND_HALF_UP))
    return "0.000000" if text == "-0.000000" else text


@pytest.mark.parametrize("tube", [(1, 4, 9, None, 3), (2, 6, 0, None, 4),
                                  (3, 11, 3, None, 5)],
                         ids=["carbon", "silicon", "boron"])
def test_positions_are_the_printed_coordinates(runprogram, shortdir, tube):
    """positions holds, atom by atom in the file's order, the floats the
    program prints."""
    built = pythontube(*tube)
    path = shortdir / "printed.xyz"
    runprogram([tube], str(path))
    lines = path.read_bytes().decode().split("\r\n")
    assert int(lines[0]) == built.natoms == len(built.symbols)
    assert built.positions.shape == (built.natoms, 3)
    ours = [" ".join([symbol] + [printed(v) for v in xyz])
            for symbol, xyz in zip(built.symbols, built.positions.tolist())]
    assert ours == lines[2:-1]


@pytest.mark.parametrize("name", [
    "n" * 150 + ".xyz",      # beyond the dialog's 100 characters
    "trailing blank.xyz ",   # the dialog drops trailing blanks
], ids=["over 100 characters", "trailing blank"])
def test_path_taken_as_it_stands(tmp_path, name):
    """The module writes exactly the name it is given, str or PathLike."""
    tube = zembrak.nanotube("Si", 4, 0, length=1)
    zembrak.write(os.fspath(tmp_path / name), [tube])
    zembrak.write(pathlib.Path(tmp_path / "again.xyz"), tube)
    assert sorted(os.listdir(tmp_path)) == sorted(
        [name, name + ".info", "again.xyz", "again.xyz.info"])
    assert (tmp_path / name).read_bytes() == \
        (tmp_path / "again.xyz").read_bytes()


def test_write_refuses_what_is_not_a_tube(tmp_path):
    """A wrong element or a name with a NUL fails before any file is made."""
    tube = zembrak.nanotube("C", 5, 5, length=1)
    with pytest.raises(TypeError, match="zembrak.Tube"):
        zembrak.write(tmp_path / "x.xyz", [tube, "C"])
    with pytest.raises(ValueError, match="null"):
        zembrak.write(str(tmp_path / "x\0.xyz"), tube)
    assert os.listdir(tmp_path) == []
