"""Single-walled carbon, silicon, boron and boron nitride nanotubes with an
exact curved geometry: every bond keeps its length on the cylinder itself.

    >>> import zembrak
    >>> tube = zembrak.nanotube("C", 10, 10, length=29)
    >>> tube.positions.shape
    (600, 3)
    >>> zembrak.write("cnt.xyz", tube)          # cnt.xyz and cnt.xyz.info
    >>> cell = zembrak.nanotube("C", 6, 5, cells=1)   # one exact period
    >>> atoms = zembrak.to_atoms(cell, periodic=True)  # an ase.Atoms

The coordinates are the program's own, bit for bit: the files written here
are the bytes the program writes for the same tubes.
"""

# The release, the one of the program and library it is built from.
__version__ = "1.0.0"

import math
import operator
import os
import warnings

import numpy as np

from ._zembrak import FORCEFIELDS, MATERIALS, MAXINDEX, Tube
from ._zembrak import build as _build
from ._zembrak import build_periodic as _build_periodic
from ._zembrak import build_scaled as _build_scaled
from ._zembrak import build_spanning as _build_spanning
from ._zembrak import offsets as _offsets
from ._zembrak import write as _write

__all__ = ["FORCEFIELDS", "MATERIALS", "MAXINDEX", "GeometryWarning", "Tube", "nanotube",
           "offsets", "to_atoms", "write"]
__all__ += ["Topology", "topology", "write_lammps", "write_gromacs",
            "write_psf"]

# A material by its symbol or its name, in lower case.
_MATERIALS = {alias: entry["code"] for entry in MATERIALS
              for alias in (entry["symbol"].lower(), entry["name"])}
_INT64_MAX = 2**63 - 1


class GeometryWarning(UserWarning):
    """A tube whose geometry is suspect (atoms at one place): the program
    would warn of it. The sentences are also in the Tube's `warnings`."""
_INT_MAX = 2**31 - 1


def _number(name, value, kinds=(str, bytes, bool)):
    """Refuses a value that Python would take as a number but no caller
    means as one: True and False (an int to Python) and, by default, text;
    returns it as it is."""
    if isinstance(value, kinds):
        raise TypeError(f"{name} must be a number, not {value!r}")
    return value


def _whole(name, value, low, high):
    """Returns `value` as an int; one beyond the library's integer range is
    refused here, with the range the library would name."""
    value = operator.index(_number(name, value, bool))
    if not -_INT_MAX - 1 <= value <= _INT_MAX:
        raise ValueError(
            f"{name} must be between {low} and {high}, not {value}")
    return value


def _listed(words, last="or"):
    """Returns "a, b or c" of the words ("a, b and c" for last="and")."""
    return (", ".join(words[:-1]) + f" {last} " + words[-1]
            if len(words) > 1 else "".join(words))


def _material(material):
    """Returns the material code of a symbol of MATERIALS ("C", "Si", "B",
    "BN") or a name ("carbon", "silicon", "boron", "boron nitride"), in
    either case, or of the code itself (1, 2, 3, 4)."""
    if isinstance(material, str):
        try:
            return _MATERIALS[material.lower()]
        except KeyError:
            symbols = _listed([f'"{entry["symbol"]}"' for entry in MATERIALS])
            names = ", ".join(f'"{entry["name"]}"' for entry in MATERIALS)
            codes = ", ".join(str(entry["code"]) for entry in MATERIALS)
            raise ValueError(
                f"material must be {symbols} ({names}; or {codes}), "
                f"not {material!r}") from None
    return _whole("material", material, 1, len(MATERIALS))


def _angstrom(length):
    """Returns the angstrom of a length given with its unit, "45A",
    "45 Å" or "45 angstrom", or None for any other value."""
    if not isinstance(length, str):
        return None
    text = length.strip()
    for unit in ("angstrom", "Å", "A"):
        if text.endswith(unit):
            try:
                return float(text[:-len(unit)])
            except ValueError:
                break
    raise ValueError(
        "a length with its unit is a number of angstrom such as \"45A\", "
        f"\"45 Å\" or \"45 angstrom\", not {length!r}")


def nanotube(material, n, m, *, bond=None, length=None, cells=None,
             period=None, length_A=None, ends=None, bond_h=None):
    """Builds a single-walled nanotube and returns it as a Tube.

    material -- "C" (carbon, honeycomb), "Si" (silicon, square lattice),
                "B" (boron, triangular lattice) or "BN" (boron nitride,
                the honeycomb with boron on the base atom of each site and
                nitrogen on the outstanding one), in either case, or
                "carbon", "silicon", "boron", "boron nitride"; also 1, 2,
                3, 4.
    n, m     -- the chiral vector: 1 <= n <= 999, 0 <= m <= 999.
    bond     -- the bond length in angstrom; None is the material's default
                (1.42, 2.35, 1.67, 1.446). It is used in single precision.
    length   -- the length in atom layers past the first, at least 1; the
                tube has length + 1 layers. 30 when neither length nor
                cells is given. A string with a unit, "45A" (or "45 Å",
                "45 angstrom"), is length_A.
    length_A -- instead of length: a length in angstrom, the span of the
                atoms along the axis (highest less lowest) of the tube as
                built, before its ends are finished. The tube gets the
                whole number of layers that brings it nearest, within half
                a layer step; one shorter than a tube of one layer past the
                first is said in `Tube.warnings`.
    cells    -- instead of length: that many whole periods of a tube that
                repeats by a pure translation, `Tube.period` angstrom along
                z, every bond at the bond length also from the last period
                round to the first; for a periodic cell (see to_atoms).
                Every carbon and silicon tube has one but the thinnest
                (carbon (1,0), (2,0), (1,1)); boron only armchair and
                zigzag tubes, as a chiral one cannot keep all three bond
                directions without a twist. Others raise ValueError saying
                why.
    period   -- with cells: the length in angstrom of the cell the cells
                periods fill together, the box's length along z. The tube
                is scaled along its axis to it (every height, in double,
                each coordinate rounded once), `Tube.period` becomes
                period / cells, and `Tube.strain` and the last sentence of
                `Tube.warnings` give the strain. For a cell relaxed along
                its axis (see the README on periodic cells).
    ends     -- for a tube built by length: None leaves the ends as the
                lattice cuts them (on a chiral tube about n atoms at each
                end with a single bond); "trim" removes the atoms left
                with fewer than two bonds (again, until none is left);
                "H" trims, then caps every bond the ends leave open with one
                hydrogen, placed on the line to where the missing lattice
                neighbour stands, so that every carbon has three
                neighbours. The hydrogens are the last atoms, in the order
                of the atoms they cap. `Tube.warnings` says how many atoms
                were trimmed and how many hydrogens added. A tube whose
                hydrogens would stand closer than 1.7 angstrom, where
                REBO and AIREBO bond two hydrogens, raises ValueError
                naming it: boron's triangular lattice, silicon's square one
                but on zigzag tubes, the thinnest carbon tubes ((2,2), (3,1)). An armchair
                edge capped along its bonds has them 1.75 angstrom apart.
    bond_h   -- with ends="H": the X-H length in angstrom of every cap; None
                is each atom's own: C-H 1.09, Si-H 1.48, B-H 1.19, N-H 1.01
                (MATERIALS' "species", "bond_h"; those of the NIST CCCBDB's
                methane, silane, borane and ammonia).

    Raises TypeError when both length and cells are given, period without
    cells, or ends with cells (a periodic tube has no ends); ValueError,
    naming the allowed range, for an argument outside it, and for a tube
    that is no tube at all (its radius not a positive finite number, or
    coordinates that are not finite) with the program's warning for it;
    MemoryError, naming the bytes, for a tube the machine cannot hold. The
    program's other warnings (atoms at one place) are kept in
    `Tube.warnings` and issued once as a GeometryWarning (the count of
    trimmed atoms and hydrogens, always the last of a tube with ends, is
    not). The interpreter's
    lock is released while the atoms are placed; Ctrl-C stops the build
    with KeyboardInterrupt and gives its memory back.
    """
    if _angstrom(length) is not None:
        if length_A is not None:
            raise TypeError("nanotube() takes length or length_A, not both")
        length, length_A = None, _angstrom(length)
    if length_A is not None and (length is not None or cells is not None):
        raise TypeError(
            "nanotube() takes length_A or length or cells, not two of them")
    if length is not None and cells is not None:
        raise TypeError("nanotube() takes length or cells, not both")
    if period is not None and cells is None:
        raise TypeError(
            "period= is the length of the cell that cells= periods fill: "
            "give cells= too")
    if ends is not None and cells is not None:
        raise TypeError(
            "nanotube() takes ends= for a tube built by length only: one "
            "built with cells= repeats along its axis and has no ends")
    if ends is not None and ends not in ("trim", "H"):
        raise ValueError(f'ends must be None, "trim" or "H", not {ends!r}')
    if bond_h is not None:
        if ends != "H":
            raise TypeError('bond_h= is the X-H length of ends="H" only')
        if isinstance(bond_h, (str, bytes)):
            raise TypeError(
                f"bond_h must be a number of angstrom, not {bond_h!r}")
        bond_h = float(bond_h)
        if not (math.isfinite(bond_h) and bond_h > 0):
            raise ValueError(
                f"bond_h must be a positive number of angstrom, not {bond_h}")
    code = _material(material)
    n = _whole("n", n, 1, MAXINDEX)
    m = _whole("m", m, 0, MAXINDEX)
    if bond is not None:
        if isinstance(bond, (str, bytes, bool)):
            raise TypeError(
                f"bond must be a number of angstrom or None, not {bond!r}")
        bond = float(bond)
    if cells is not None:
        cells = operator.index(_number("cells", cells, bool))
        if cells < 1:
            raise ValueError(f"cells must be at least 1, not {cells}")
        if cells > _INT64_MAX:
            raise ValueError(
                f"cells={cells} is more periods than a tube can hold")
        if period is None:
            tube = _build_periodic(code, n, m, bond, cells)
        else:
            if isinstance(period, (str, bytes)):
                raise TypeError(
                    f"period must be a number of angstrom, not {period!r}")
            tube = _build_scaled(code, n, m, bond, cells, float(period))
    elif length_A is not None:
        if isinstance(length_A, (str, bytes)):
            raise TypeError(
                f"length_A must be a number of angstrom, not {length_A!r}")
        tube = _build_spanning(code, n, m, bond, float(length_A), ends,
                               bond_h)
    else:
        length = _whole("length", 30 if length is None else length, 1,
                        _INT_MAX)
        tube = _build(code, n, m, bond, length, ends, bond_h)
    geometry = tube.warnings[:-1] if tube.ends else tube.warnings
    if geometry:
        warnings.warn("\n".join(geometry), GeometryWarning, stacklevel=2)
    return tube


def _tubes(tube_or_tubes):
    """Returns a list of the Tube, of the Tubes of a sequence, or of the
    tubes of an Assembly."""
    if isinstance(tube_or_tubes, Tube):
        return [tube_or_tubes]
    if isinstance(tube_or_tubes, Assembly):
        return list(tube_or_tubes.tubes)
    tubes = list(tube_or_tubes)
    for tube in tubes:
        if not isinstance(tube, Tube):
            raise TypeError(
                f"expected a zembrak.Tube, not {type(tube).__name__}")
    return tubes


def _placement(tubes, placement):
    """Returns `placement`, or an Assembly's own placements when it is
    None."""
    if isinstance(tubes, Assembly) and placement is None:
        return list(tubes.placements)
    return placement


def _placements(tubes, placement):
    """Returns the (x, y, z) of each tube for `placement`, or None for the
    program's side-by-side placement."""
    if placement is None or (isinstance(placement, str)
                             and placement == "side-by-side"):
        return None
    if isinstance(placement, str):
        if placement == "concentric":
            return [(0.0, 0.0, 0.0)] * len(tubes)
        raise ValueError(
            'placement must be "side-by-side", "concentric" or a sequence of '
            f"(x, y) or (x, y, z) in angstrom, one a tube, not {placement!r}")
    places = []
    for at in placement:
        if isinstance(at, (str, bytes)):
            raise TypeError(f"a placement is (x, y) or (x, y, z), not {at!r}")
        point = [float(value) for value in at]
        if len(point) not in (2, 3):
            raise ValueError(
                f"a placement is (x, y) or (x, y, z) in angstrom, not {at!r}")
        if not all(math.isfinite(value) for value in point):
            raise ValueError(
                f"a placement must be finite numbers of angstrom, not {at!r}")
        with np.errstate(over="ignore"):
            shift = np.float32(point + [0.0] * (3 - len(point)))
        if not np.all(np.isfinite(shift)):
            raise ValueError(
                f"a placement must fit single precision, not {at!r}")
        places.append(tuple(float(value) for value in shift))
    if len(places) != len(tubes):
        raise ValueError(
            f"{len(places)} placements for {len(tubes)} tubes: give one a tube")
    return places


def write(path, tubes, *, placement=None):
    """Writes the program's two files for a Tube or a sequence of Tubes.

    path      -- the XYZ file's name (str, bytes or os.PathLike), taken as
                 it stands; the info table goes to the same name + ".info".
    tubes     -- a Tube, a sequence of Tubes or an Assembly (multiwall,
                 bundle: where it places its tubes); the Tubes themselves
                 are not changed.
    placement -- where the tubes stand: None (or "side-by-side") side by
                 side along x as the program places them (see offsets),
                 "concentric" all on the z axis, or one (x, y) or (x, y, z)
                 a tube, in angstrom, added to its coordinates in single
                 precision.

    The bytes are the program's for the same tubes, CR LF line ends
    included, and so are its rules for numbers: one too wide for its field
    is written as asterisks (a radius of 10 angstrom or more in the remark
    line), and a coordinate beyond the largest float as Inf, where
    write_lammps and to_atoms refuse. Raises OSError, with errno and filename, for a file that
    cannot be written; both older files of the names then stay as they
    were, as both names are opened before either is written. Raises
    ValueError for no tubes. Ctrl-C stops the write with KeyboardInterrupt,
    leaving no new file and the older files as they were (but for a file
    written in place, one with other hard links for instance, which is
    left incomplete when it has begun).
    """
    placement = _placement(tubes, placement)
    tubes = _tubes(tubes)
    name = os.fsencode(path)
    if b"\0" in name:
        raise ValueError("embedded null byte")
    _write(name, tubes, _placements(tubes, placement))


def offsets(tubes):
    """Returns the shift along x of each Tube of a sequence standing side by
    side as the program places them: 0 for the first; then each 4 r beyond
    the one before it (r that one's radius), or r' + 3 r (r' its own
    radius) where 4 r would not leave the walls a bond apart."""
    return list(_offsets(_tubes(tubes)))


def _period(tube):
    """Returns the axial length of the cell in which `tube` repeats itself:
    for a tube built with cells=, its cells times its period; for one built
    by length, its number of layers times the layer step. Raises ValueError
    for a tube whose layers do not close up across the cell's boundary."""
    if tube.cells is not None:
        return tube.cells * tube.period
    n, m, layers = tube.n, tube.m, tube.length + 1
    if tube.ends:
        raise ValueError(
            f"the ({n},{m}) tube's ends are finished (ends={tube.ends!r}): "
            "it does not repeat along its axis")
    if m != 0 and m != n:
        material = MATERIALS[tube.material - 1]
        instead = (
            f"nor has a chiral {material['name']} tube whole periods by "
            f"cells=, as its {material['lattice']} lattice cannot keep all "
            "its bond directions at the bond length without a twist"
            if not material["chiral_periodic"] else
            "build it with cells= "
            f'(zembrak.nanotube("{tube.symbol}", {n}, {m}, cells=1)) for '
            "whole periods")
        raise ValueError(
            f"a chiral ({n},{m}) tube built by length has no axial period: "
            "each layer is turned by an angle that is no whole fraction of a "
            f"turn, so no layer lies over the first; {instead}")
    if layers % 2:
        raise ValueError(
            f"a ({n},{m}) tube repeats every two layers, but length="
            f"{tube.length} gives {layers} layers; length={tube.length - 1} "
            f"or length={tube.length + 1} gives an even number")
    return layers * tube.layer_step


def _check_room(positions, vacuum):
    """Raises ValueError for atoms or a cell that are not finite numbers:
    tubes placed beyond the largest single-precision number, or a vacuum
    whose cell (the tubes' extent and twice the vacuum, across them) ASE
    cannot measure: it takes a cell's lengths from their squares, which
    must be finite, or its atoms are centred at NaN."""
    if not len(positions):
        return
    for axis, name in ((0, "x"), (1, "y"), (2, "z")):
        low = float(positions[:, axis].min())
        high = float(positions[:, axis].max())
        if not (math.isfinite(low) and math.isfinite(high)):
            raise ValueError(
                f"the tubes as placed reach {max(abs(low), abs(high))} "
                f"angstrom along {name}: not a finite number")
        width = high - low + 2 * vacuum if vacuum is not None and axis < 2 \
            else 0.0
        if not math.isfinite(width * width):
            raise ValueError(
                f"vacuum={vacuum} makes a cell {width} angstrom wide along "
                f"{name}, too wide for ASE to measure (the square of its "
                "width is no finite number): give a smaller vacuum")


def to_atoms(tube_or_tubes, *, periodic=False, vacuum=None, placement=None):
    """Returns an ase.Atoms of a Tube, or of a sequence of Tubes placed side
    by side as zembrak.write() places them (or where `placement` says, as
    for zembrak.write()).

    The positions are float64 copies of the float32 ones. `info` holds
    "chiral_vector" (n, m), "radius", "bond" (angstrom), "length" and
    "material" (the symbol); for a sequence, each is a list over the tubes.

    An Assembly (multiwall, bundle) gives its own placements, and the
    cell of a bundle across its tubes (pbc True in x and y).

    periodic -- True sets pbc=(False, False, True) and the cell's c to
                cells times the period for a tube built with cells= (any
                chirality). For a tube built by length it is the number of
                layers times the layer step, a true period for armchair
                (n,n) and zigzag (n,0) tubes with an even number of layers
                (an odd `length`): each layer is turned by half the angular
                spacing of its sites, so every second layer repeats. Any
                other tube raises ValueError saying why and what would work
                (cells= for a chiral tube); several tubes must share c.
    vacuum   -- room in angstrom around the tubes in x and y (those of
                them that do not repeat), a finite number; the atoms are
                centred in the cell, as ase.build.nanotube(vacuum=...)
                does. One so large that the cell's width is no finite
                number raises ValueError, as do tubes placed beyond the
                largest float.

    Needs ASE (Debian: python3-ase); raises ImportError without it.
    """
    try:
        import ase
    except ImportError as missing:
        raise ImportError(
            "zembrak.to_atoms needs ASE, the Atomic Simulation Environment "
            "(Debian package python3-ase)") from missing
    several = not isinstance(tube_or_tubes, Tube)
    tubes = _tubes(tube_or_tubes)
    if not tubes:
        raise ValueError("to_atoms needs at least one tube")
    if vacuum is not None:
        _number("vacuum", vacuum)
    if vacuum is not None and not (vacuum >= 0 and math.isfinite(vacuum)):
        raise ValueError(
            "vacuum must be a finite non-negative number of angstrom, not "
            f"{vacuum}")

    cell = np.zeros((3, 3))
    across = [False, False]
    if isinstance(tube_or_tubes, Assembly):
        cell[:2] = tube_or_tubes.cell[:2]
        across = [bool(cell[0].any()), bool(cell[1].any())]
    if periodic:
        periods = [_period(tube) for tube in tubes]
        if max(periods) - min(periods) > 1e-6 * max(periods):
            raise ValueError(
                "tubes side by side in one periodic cell must repeat at the "
                f"same length, not at {', '.join(f'{c:.6f}' for c in periods)}"
                " angstrom")
        cell[2, 2] = periods[0]
        if isinstance(tube_or_tubes, Assembly) and tube_or_tubes.cell[2, 2]:
            cell[2, 2] = tube_or_tubes.cell[2, 2]

    total = sum(tube.natoms for tube in tubes)
    positions = np.empty((total, 3))
    numbers = np.empty(total, dtype=int)
    # Each tube moved by the shift the writer gives it, added in single
    # precision, so that the atoms sit where the XYZ file puts them.
    places = _placements(tubes, _placement(tube_or_tubes, placement))
    if places is None:
        places = [(offset, 0.0, 0.0) for offset in _offsets(tubes)]
    start = 0
    for tube, place in zip(tubes, places):
        block = positions[start:start + tube.natoms]
        block[:] = tube.positions
        for axis, shift in enumerate(place):
            if shift != 0:
                # beyond the largest float: infinite, refused below
                with np.errstate(over="ignore"):
                    block[:, axis] = (tube.positions[:, axis]
                                      + np.float32(shift))
        numbers[start:start + tube.natoms] = tube.numbers
        start += tube.natoms

    _check_room(positions, vacuum)
    atoms = ase.Atoms(cell=cell, pbc=(*across, bool(periodic)))
    # Handed over as they are: Atoms(positions=...) would copy them again.
    atoms.arrays["numbers"] = numbers
    atoms.arrays["positions"] = positions
    info = {
        "chiral_vector": [(tube.n, tube.m) for tube in tubes],
        "radius": [tube.radius for tube in tubes],
        "bond": [tube.bond for tube in tubes],
        "length": [tube.length for tube in tubes],
        "material": [tube.symbol for tube in tubes],
    }
    atoms.info.update(
        info if several else {key: value[0] for key, value in info.items()})
    open_axes = tuple(axis for axis in (0, 1) if not across[axis])
    if vacuum is not None and open_axes:
        atoms.center(vacuum, axis=open_axes)
    return atoms


# Bonds, angles and dihedrals, and the LAMMPS data file.

from collections import namedtuple  # noqa: E402

from ._zembrak import topology as _topology  # noqa: E402
from ._zembrak import write_gromacs as _write_gromacs  # noqa: E402
from ._zembrak import write_lammps as _write_lammps  # noqa: E402
from ._zembrak import write_psf as _write_psf  # noqa: E402

Topology = namedtuple("Topology", "bonds images angles dihedrals")
Topology.__doc__ = """The bonds, angles and dihedrals of one or more tubes.

bonds     -- int64 (M, 2): the two atoms of each bond, each bond once.
images    -- int64 (M, 3): the periods by which the second atom's bonded
             image lies from where the tube lists it (along z, for the bonds
             that cross a periodic tube's cell boundary; 0 elsewhere).
angles    -- int64 (K, 3): a, b, c of each angle a-b-c (b the vertex), one
             for each pair of bonds that share an atom; None when not asked.
dihedrals -- int64 (D, 4): a, b, c, d of each dihedral about bond b-c;
             None when not asked.

Atoms are numbered from 0 as zembrak.write() lists them: the atoms of each
tube after those of the tubes before it."""


def topology(tubes, *, angles=True, dihedrals=True):
    """Returns the Topology of a Tube or of a sequence of Tubes together.

    The bonds come from the lattice each tube is rolled from, never from
    distances: carbon atoms have 3 neighbours, silicon 4, boron 6 (fewer at
    the open ends of a tube built by length). Raises ValueError for a tube
    whose bonds are not known (one too thin for its lattice, such as
    silicon (2,0)), and for angles or dihedrals of a periodic tube so short
    that an atom meets two images of another within one (a period of at
    most two bonds; of three for dihedrals along a straight path): the
    atoms' numbers cannot name those once. The interpreter's lock is
    released meanwhile; Ctrl-C stops it with KeyboardInterrupt and gives
    its memory back.
    """
    return Topology(*_topology(_tubes(tubes), bool(angles), bool(dihedrals)))


# Each property makes its own list alone (and the bonds it needs, freed
# before it returns).
def _tubebonds(tube):
    return _topology([tube], False, False, images=False)[0]


def _tubeimages(tube):
    return _topology([tube], False, False, bonds=False)[1]


def _tubeangles(tube):
    return _topology([tube], True, False, bonds=False, images=False)[2]


def _tubedihedrals(tube):
    return _topology([tube], False, True, bonds=False, images=False)[3]


Tube.bonds = property(_tubebonds, doc="""int64 (M, 2): the atoms of each
bond, in the XYZ file's atom order, each bond once; from the lattice, not
from distances. Made anew at each access (keep the array rather than ask
again in a loop); zembrak.topology() makes all the lists at once.""")
Tube.bond_images = property(_tubeimages, doc="""int64 (M, 3): the image
of each bond's second atom, in periods along z (0 but across a periodic
tube's cell boundary).""")
Tube.angles = property(_tubeangles, doc="""int64 (K, 3): a, b, c of each
angle a-b-c, b the vertex, each once (ValueError for a periodic tube
too short to name them, see zembrak.topology).""")
Tube.dihedrals = property(_tubedihedrals, doc="""int64 (D, 4): a, b, c, d
of each dihedral about the bond b-c, each once (ValueError as for
angles).""")


def _forcefield(forcefield, allowed=FORCEFIELDS):
    """Returns the name of a force field for the library, "" for None."""
    if forcefield is None:
        return ""
    if not isinstance(forcefield, str):
        raise TypeError(
            f"forcefield must be a str or None, not {forcefield!r}")
    if forcefield not in allowed:
        raise ValueError(
            f"forcefield must be {_listed(list(allowed))}, not "
            f"{forcefield!r}")
    return forcefield


def write_lammps(path, tubes, *, atom_style="full", bonds=True, angles=None,
                 dihedrals=False, vacuum=10.0, placement=None,
                 forcefield=None):
    """Writes a LAMMPS data file (read_data) of a Tube or of a sequence of
    Tubes, side by side along x as zembrak.write() places them (or where
    `placement` says, as for zembrak.write()), or of an Assembly where it
    places its tubes, in its cell (a bundle: a triclinic box periodic
    across the tubes).

    forcefield -- None, or one of FORCEFIELDS ("opls-aa", "charmm",
                  "airebo", "rebo", "tersoff", "harmonic"): the field then
                  decides the atom style and the sections (ignoring the
                  four arguments below), the file carries its Coeffs
                  sections (and impropers where it has them), and beside
                  NAME.data an input file NAME.in is written, the pair
                  committed together, so that `lmp -in NAME.in` runs a
                  short minimisation and 1000 steps from any directory.

    atom_style -- "full" (id molecule type charge x y z, charge 0),
                  "molecular", "angle", "bond" or "atomic" (no topology: the
                  three flags below are then ignored).
    bonds, angles, dihedrals -- which topology sections to write; angles
                  None (the default) writes them where the style holds
                  them (angle, molecular, full), so atom_style="bond"
                  alone writes the bonds. A section asked for by True
                  that the style cannot hold is refused.
    vacuum     -- angstrom between the outermost atoms and the box faces in
                  x and y, and in z for tubes built by length; a periodic
                  tube's box is exactly its period along z.

    Each tube is one molecule (1, 2, ...). Types are one per material,
    numbered in the order the materials first appear among the tubes: atom,
    bond, angle and dihedral type k all belong to material k, and the
    Masses section names each type's symbol in a comment. Atoms are
    numbered from 1 in the XYZ file's order.

    Raises ValueError for an atom style, flags or vacuum that cannot be
    written, and OSError, with errno and filename, for a file that cannot
    be written; an older file of that name then stays as it was. Ctrl-C
    stops it with KeyboardInterrupt, while the bonds are listed or the file
    written, leaving the older file as it was and no new one.
    """
    given, tubes = tubes, _tubes(tubes)
    name = os.fsencode(path)
    if b"\0" in name:
        raise ValueError("embedded null byte")
    if not isinstance(atom_style, str):
        raise TypeError(f"atom_style must be a str, not {atom_style!r}")
    styles = ("full", "molecular", "angle", "bond", "atomic")
    if atom_style not in styles:
        raise ValueError(
            f"atom_style must be one of {', '.join(styles)}, "
            f"not {atom_style!r}")
    if isinstance(vacuum, (str, bytes, bool)):
        raise TypeError(f"vacuum must be a number of angstrom, not {vacuum!r}")
    if angles is None:
        angles = atom_style in ("angle", "molecular", "full")
    cell = (tuple(float(v) for v in given.cell.ravel())
            if isinstance(given, Assembly) else None)
    field = _forcefield(forcefield)
    _write_lammps(name, tubes, atom_style, bool(bonds), bool(angles),
                  bool(dihedrals), float(vacuum),
                  _placements(tubes, _placement(given, placement)), cell,
                  field)


_BONDED = ("opls-aa", "charmm", "harmonic")


def _vacuum(vacuum):
    """Returns `vacuum` as a float, refusing a text."""
    if isinstance(vacuum, (str, bytes)):
        raise TypeError(f"vacuum must be a number of angstrom, not {vacuum!r}")
    return float(vacuum)


def write_gromacs(path, tubes, *, forcefield, vacuum=10.0, placement=None):
    """Writes the GROMACS files of a Tube or of a sequence of Tubes, side by
    side along x as zembrak.write() places them (or where `placement`
    says): NAME.top at `path`, and beside it NAME.gro and NAME.mdp (the
    name's extension replaced), committed together.

    forcefield -- "opls-aa" or "charmm" (the topology includes GROMACS's
                  own oplsaa.ff or charmm27.ff: carbon, and hydrogen caps)
                  or "harmonic" (placeholder types, written out, for any
                  material).
    vacuum     -- angstrom between the atoms and the faces of the box,
                  which starts at 0 as GROMACS's does; a periodic tube's
                  box is exactly its period along z.

    Each tube is a molecule type (tube1, tube2, ...) with its atoms, bonds,
    1-4 pairs, angles, dihedrals and impropers; a periodic tube's seam
    bonds are among them and NAME.mdp (1000 steps of 1 fs at 300 K) sets
    periodic-molecules = yes. Run it with

        gmx grompp -f NAME.mdp -c NAME.gro -p NAME.top -o NAME.tpr
        gmx mdrun -s NAME.tpr

    Raises ValueError for a force field GROMACS cannot run, a species it
    cannot type, or a box shorter than twice the cut-off along an axis
    (build more cells), and OSError as write() does; older files of the
    three names then stay as they were.
    """
    given, tubes = tubes, _tubes(tubes)
    name = os.fsencode(path)
    if b"\0" in name:
        raise ValueError("embedded null byte")
    field = _forcefield(forcefield, _BONDED)
    _write_gromacs(name, tubes, field, _vacuum(vacuum),
                   _placements(tubes, _placement(given, placement)))


def write_psf(path, tubes, *, forcefield, vacuum=10.0, placement=None):
    """Writes the CHARMM / NAMD files of a Tube or of a sequence of Tubes,
    side by side along x as zembrak.write() places them (or where
    `placement` says): NAME.psf at `path` (X-PLOR form, the atom types by
    name), and beside it NAME.pdb (CRYST1 for the box) and NAME.prm (the
    CHARMM-format parameters of its types), committed together.

    forcefield -- "charmm" (CHARMM22's aromatic carbon CA and hydrogen HP)
                  or "harmonic" (placeholders for any material); OPLS-AA's
                  geometric mean and halved 1-4 pairs are no part of a
                  CHARMM parameter file, so "opls-aa" is refused (write
                  it for GROMACS or LAMMPS).
    vacuum     -- angstrom between the atoms and the faces of the box,
                  which starts at 0; a periodic tube's box is exactly its
                  period along z, its seam bonds in the PSF.

    In OpenMM: CharmmPsfFile(NAME.psf) with CharmmParameterSet(NAME.prm);
    in NAMD: structure NAME.psf, coordinates NAME.pdb, paraTypeCharmm on,
    parameters NAME.prm. Raises ValueError and OSError as write_gromacs()
    does.
    """
    given, tubes = tubes, _tubes(tubes)
    name = os.fsencode(path)
    if b"\0" in name:
        raise ValueError("embedded null byte")
    field = _forcefield(forcefield, ("charmm", "harmonic"))
    _write_psf(name, tubes, field, _vacuum(vacuum),
               _placements(tubes, _placement(given, placement)))


# Multi-walled tubes and bundles.

from ._zembrak import bundle as _bundle  # noqa: E402
from ._zembrak import multiwall as _multiwall  # noqa: E402
from ._zembrak import multiwall_around as _multiwall_around  # noqa: E402

__all__ += ["Assembly", "bundle", "multiwall"]


class Assembly:
    """Tubes that stand together in one cell: the walls of a multi-walled
    tube (zembrak.multiwall) or the tubes of a bundle (zembrak.bundle).
    zembrak.write, write_lammps, to_atoms and topology take it as they take
    a sequence of Tubes: its tubes, where it places them, in its cell.

    tubes      -- the Tubes in the order the files hold them, each its own
                  molecule in a LAMMPS file; a bundle holds its unit's
                  Tubes once for each copy.
    placements -- (x, y, z) of each tube, added to its coordinates in
                  single precision.
    cell       -- float64 (3, 3), the edges a, b, c of the cell in which it
                  repeats, row by row (a along x, b in the x-y plane, c
                  along z); a row of zeros along an edge that does not.
    warnings   -- what was said of its tubes: the strain of each wall
                  scaled to the cell the walls share.
    """

    def __init__(self, tubes, placements, cell, warnings=()):
        self.tubes = tuple(_tubes(tubes))
        self.placements = tuple(tuple(float(v) for v in at)
                                for at in placements)
        self.cell = np.array(cell, dtype=float).reshape(3, 3)
        self.warnings = list(warnings)

    @property
    def natoms(self):
        """The number of atoms of all the tubes."""
        return sum(tube.natoms for tube in self.tubes)

    @property
    def pbc(self):
        """Along which of the cell's edges it repeats."""
        return tuple(bool(edge.any()) for edge in self.cell)

    def __repr__(self):
        kinds = ", ".join(dict.fromkeys(
            f"{tube.symbol} ({tube.n},{tube.m})" for tube in self.tubes))
        return (f"<zembrak.Assembly of {len(self.tubes)} tubes ({kinds}) "
                f"natoms={self.natoms} pbc={self.pbc}>")


def _wall(entry, bond):
    """Returns (code, n, m, bond) of a wall given as (material, n, m) or
    (material, n, m, bond)."""
    if isinstance(entry, (str, bytes)) or len(entry) not in (3, 4):
        raise TypeError(
            "a wall is (material, n, m) or (material, n, m, bond), not "
            f"{entry!r}")
    material, n, m, *own = entry
    wall_bond = own[0] if own else bond
    if wall_bond is not None:
        if isinstance(wall_bond, (str, bytes)):
            raise TypeError(f"bond must be a number of angstrom or None, "
                            f"not {wall_bond!r}")
        wall_bond = float(wall_bond)
    return (_material(material), _whole("n", n, 1, MAXINDEX),
            _whole("m", m, 0, MAXINDEX), wall_bond)


def multiwall(tubes, *, walls=None, spacing=3.4, max_strain=0.005,
              cells=None, length=None, length_A=None, bond=None):
    """Builds a multi-walled tube, its walls concentric on the z axis, and
    returns it as an Assembly.

    tubes      -- the walls, the inner first, each (material, n, m) or
                  (material, n, m, bond); with walls=, the inner tube alone
                  (one such tuple, or a list of one).
    walls      -- a number of walls to choose around the inner tube: wall
                  k (from 1), of the inner's material, bond length and
                  handedness (achiral tubes too), is the tube whose radius
                  is nearest the inner's + k * spacing, within spacing / 4,
                  of those whose periods fit the shared cell within
                  max_strain (for walls built by length, the nearest).
    spacing    -- angstrom between walls for walls=.
    max_strain -- the largest axial strain a periodic wall may take, as a
                  share (0.005 is 0.5 %).
    cells      -- periodic walls: that many exact periods of the inner
                  wall, in a cell into which each other wall fits a whole
                  number of its own periods; each wall is scaled along its
                  axis to the cell, the cell length and the numbers chosen
                  to make the largest strain smallest. Each wall's strain
                  is its Tube.strain, and a sentence of `warnings`; a best
                  strain beyond max_strain raises ValueError naming it, the
                  cell length it needs and the fewest periods that keep
                  within max_strain.
    length, length_A -- walls built by length: the inner wall of `length`
                  layers past the first (30 when none of the three is
                  given), or spanning length_A angstrom (or length="45A"),
                  and every other wall spanning as much, with no strain.
    bond       -- the bond length of every wall that gives none of its own.

    Each wall is a Tube of its own, its own molecule in a LAMMPS file, and
    no bond joins two walls. Raises TypeError for two of cells, length and
    length_A; ValueError for walls that do not go outwards (each wider than
    the one before by a bond length at least), and what zembrak.nanotube
    raises for a wall.
    """
    if _angstrom(length) is not None:
        length, length_A = None, _angstrom(length)
    if sum(x is not None for x in (cells, length, length_A)) > 1:
        raise TypeError(
            "multiwall() takes one of cells, length and length_A")
    if cells is not None:
        cells = operator.index(cells)
        if not 1 <= cells <= _INT64_MAX:
            raise ValueError(f"cells must be at least 1, not {cells}")
    layers = 0
    if cells is None and length_A is None:
        layers = _whole("length", 30 if length is None else length, 1,
                        _INT_MAX)
    angstrom = 0.0 if length_A is None else float(length_A)
    if isinstance(max_strain, (str, bytes)):
        raise TypeError(f"max_strain must be a number, not {max_strain!r}")
    strain = float(max_strain)
    if walls is not None:
        inner = tubes
        if not isinstance(inner, tuple):
            if len(inner) != 1:
                raise TypeError(
                    "walls= chooses the walls around one inner tube: give "
                    f"one (material, n, m), not {len(inner)}")
            inner = inner[0]
        if isinstance(spacing, (str, bytes)):
            raise TypeError(f"spacing must be a number of angstrom, not "
                            f"{spacing!r}")
        built, cell, said = _multiwall_around(
            _wall(inner, bond), _whole("walls", walls, 1, _INT_MAX),
            float(spacing), cells or 0, layers, angstrom, strain)
    else:
        entries = [_wall(entry, bond) for entry in tubes]
        built, cell, said = _multiwall(entries, cells or 0, layers, angstrom,
                                       strain)
    if said:
        warnings.warn("\n".join(said), GeometryWarning, stacklevel=2)
    return Assembly(built, [(0.0, 0.0, 0.0)] * len(built),
                    [[0, 0, 0], [0, 0, 0], [0, 0, cell]], said)


def bundle(tube, rows, cols, gap=3.4):
    """Returns an Assembly of `rows` by `cols` copies of a Tube, or of a
    multi-walled tube (an Assembly of zembrak.multiwall), on a triangular
    lattice: each copy's axis `gap` angstrom plus twice its outer radius
    from its six neighbours', so that no atom of one copy comes nearer than
    `gap` to an atom of another, in a cell that repeats across the bundle
    (its edges a along x and b in the x-y plane, rows by cols lattice
    steps) and, for periodic tubes, along z with their period. The copies
    are the same Tubes, placed: no coordinates are copied. Raises
    ValueError for rows or cols below 1, a gap that is not a positive
    finite number, and an Assembly that repeats across its tubes already.
    """
    if isinstance(tube, Assembly):
        if tube.pbc[0] or tube.pbc[1]:
            raise ValueError("a bundle is made of one tube or one "
                             "multi-walled tube, not of a bundle")
        tubes, places, cellc = list(tube.tubes), list(tube.placements), \
            float(tube.cell[2, 2])
        said = tube.warnings
    else:
        tubes, places, said = _tubes(tube), [(0.0, 0.0, 0.0)], []
        cellc = tubes[0].cells * tubes[0].period if tubes[0].cells else 0.0
    if isinstance(gap, (str, bytes)):
        raise TypeError(f"gap must be a number of angstrom, not {gap!r}")
    placements, edges = _bundle(
        tubes, places, cellc, _whole("rows", rows, 1, _INT_MAX),
        _whole("cols", cols, 1, _INT_MAX), float(gap))
    return Assembly(tubes * (len(placements) // len(tubes)), placements,
                    edges, said)
