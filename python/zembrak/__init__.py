"""Single-walled carbon, silicon and boron nanotubes with an exact curved
geometry: every bond keeps its length on the cylinder itself.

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
_ATOMIC_NUMBERS = {entry["code"]: entry["atomic_number"]
                   for entry in MATERIALS}
_INT_MAX = 2**31 - 1


def _whole(name, value, low, high):
    """Returns `value` as an int; one beyond the library's integer range is
    refused here, with the range the library would name."""
    value = operator.index(value)
    if not -_INT_MAX - 1 <= value <= _INT_MAX:
        raise ValueError(
            f"{name} must be between {low} and {high}, not {value}")
    return value


def _listed(words, last="or"):
    """Returns "a, b or c" of the words ("a, b and c" for last="and")."""
    return (", ".join(words[:-1]) + f" {last} " + words[-1]
            if len(words) > 1 else "".join(words))


def _material(material):
    """Returns the material code of a symbol of MATERIALS ("C", "Si", "B")
    or a name ("carbon", "silicon", "boron"), in either case, or of the code
    itself (1, 2, 3)."""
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


def nanotube(material, n, m, *, bond=None, length=None, cells=None):
    """Builds a single-walled nanotube and returns it as a Tube.

    material -- "C" (carbon, honeycomb), "Si" (silicon, square lattice) or
                "B" (boron, triangular lattice), in either case, or
                "carbon", "silicon", "boron"; also 1, 2, 3.
    n, m     -- the chiral vector: 1 <= n <= 999, 0 <= m <= 999.
    bond     -- the bond length in angstrom; None is the material's default
                (1.42, 2.35, 1.67). It is used in single precision.
    length   -- the length in atom layers past the first, at least 1; the
                tube has length + 1 layers. 30 when neither length nor
                cells is given.
    cells    -- instead of length: that many whole periods of a tube that
                repeats by a pure translation, `Tube.period` angstrom along
                z, every bond at the bond length also from the last period
                round to the first; for a periodic cell (see to_atoms).
                Every carbon and silicon tube has one but the thinnest
                (carbon (1,0), (2,0), (1,1)); boron only armchair and
                zigzag tubes, as a chiral one cannot keep all three bond
                directions without a twist. Others raise ValueError saying
                why.

    Raises TypeError when both length and cells are given; ValueError,
    naming the allowed range, for an argument outside it, and for a tube
    that is no tube at all (its radius not a positive finite number, or
    coordinates that are not finite) with the program's warning for it;
    MemoryError, naming the bytes, for a tube the machine cannot hold. The
    program's other warnings (atoms at one place) are kept in
    `Tube.warnings` and issued once as a GeometryWarning. The interpreter's
    lock is released while the atoms are placed; Ctrl-C stops the build
    with KeyboardInterrupt and gives its memory back.
    """
    if length is not None and cells is not None:
        raise TypeError("nanotube() takes length or cells, not both")
    code = _material(material)
    n = _whole("n", n, 1, MAXINDEX)
    m = _whole("m", m, 0, MAXINDEX)
    if bond is not None:
        if isinstance(bond, (str, bytes)):
            raise TypeError(
                f"bond must be a number of angstrom or None, not {bond!r}")
        bond = float(bond)
    if cells is not None:
        cells = operator.index(cells)
        if cells < 1:
            raise ValueError(f"cells must be at least 1, not {cells}")
        if cells > _INT64_MAX:
            raise ValueError(
                f"cells={cells} is more periods than a tube can hold")
        tube = _build_periodic(code, n, m, bond, cells)
    else:
        length = _whole("length", 30 if length is None else length, 1,
                        _INT_MAX)
        tube = _build(code, n, m, bond, length)
    if tube.warnings:
        warnings.warn("\n".join(tube.warnings), GeometryWarning,
                      stacklevel=2)
    return tube


def _tubes(tube_or_tubes):
    """Returns a list of the Tube or of the Tubes of a sequence."""
    if isinstance(tube_or_tubes, Tube):
        return [tube_or_tubes]
    tubes = list(tube_or_tubes)
    for tube in tubes:
        if not isinstance(tube, Tube):
            raise TypeError(
                f"expected a zembrak.Tube, not {type(tube).__name__}")
    return tubes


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
    tubes     -- a Tube or a sequence of Tubes; the Tubes themselves are not
                 changed.
    placement -- where the tubes stand: None (or "side-by-side") side by
                 side along x as the program places them (see offsets),
                 "concentric" all on the z axis, or one (x, y) or (x, y, z)
                 a tube, in angstrom, added to its coordinates in single
                 precision.

    The bytes are the program's for the same tubes, CR LF line ends
    included. Raises OSError, with errno and filename, for a file that
    cannot be written; both older files of the names then stay as they
    were, as both names are opened before either is written. Raises
    ValueError for no tubes. Ctrl-C stops the write with KeyboardInterrupt,
    leaving no new file and the older files as they were (but for a file
    written in place, one with other hard links for instance, which is
    left incomplete when it has begun).
    """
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
    if m != 0 and m != n:
        # nanotube() refuses cells= for a chiral tube of the triangular
        # lattice
        material = MATERIALS[tube.material - 1]
        instead = (
            f"nor has a chiral {material['name']} tube whole periods by "
            "cells=, as its triangular lattice cannot keep all three bond "
            "directions at the bond length without a twist"
            if material["lattice"] == "triangular" else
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


def to_atoms(tube_or_tubes, *, periodic=False, vacuum=None, placement=None):
    """Returns an ase.Atoms of a Tube, or of a sequence of Tubes placed side
    by side as zembrak.write() places them (or where `placement` says, as
    for zembrak.write()).

    The positions are float64 copies of the float32 ones. `info` holds
    "chiral_vector" (n, m), "radius", "bond" (angstrom), "length" and
    "material" (the symbol); for a sequence, each is a list over the tubes.

    periodic -- True sets pbc=(False, False, True) and the cell's c to
                cells times the period for a tube built with cells= (any
                chirality). For a tube built by length it is the number of
                layers times the layer step, a true period for armchair
                (n,n) and zigzag (n,0) tubes with an even number of layers
                (an odd `length`): each layer is turned by half the angular
                spacing of its sites, so every second layer repeats. Any
                other tube raises ValueError saying why and what would work
                (cells= for a chiral tube); several tubes must share c.
    vacuum   -- room in angstrom around the tubes in x and y, a finite
                number; the atoms are centred in the cell, as
                ase.build.nanotube(vacuum=...) does.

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
    if vacuum is not None and not (vacuum >= 0 and math.isfinite(vacuum)):
        raise ValueError(
            "vacuum must be a finite non-negative number of angstrom, not "
            f"{vacuum}")

    cell = np.zeros((3, 3))
    if periodic:
        periods = [_period(tube) for tube in tubes]
        if max(periods) - min(periods) > 1e-6 * max(periods):
            raise ValueError(
                "tubes side by side in one periodic cell must repeat at the "
                f"same length, not at {', '.join(f'{c:.6f}' for c in periods)}"
                " angstrom")
        cell[2, 2] = periods[0]

    total = sum(tube.natoms for tube in tubes)
    positions = np.empty((total, 3))
    numbers = np.empty(total, dtype=int)
    # Each tube moved by the shift the writer gives it, added in single
    # precision, so that the atoms sit where the XYZ file puts them.
    places = _placements(tubes, placement)
    if places is None:
        places = [(offset, 0.0, 0.0) for offset in _offsets(tubes)]
    start = 0
    for tube, place in zip(tubes, places):
        block = positions[start:start + tube.natoms]
        block[:] = tube.positions
        for axis, shift in enumerate(place):
            if shift != 0:
                block[:, axis] = (tube.positions[:, axis]
                                  + np.float32(shift))
        numbers[start:start + tube.natoms] = _ATOMIC_NUMBERS[tube.material]
        start += tube.natoms

    atoms = ase.Atoms(cell=cell, pbc=(False, False, bool(periodic)))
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
    if vacuum is not None:
        atoms.center(vacuum, axis=(0, 1))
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


def _tubebonds(tube):
    return _topology([tube], False, False)[0]


def _tubeimages(tube):
    return _topology([tube], False, False)[1]


def _tubeangles(tube):
    return _topology([tube], True, False)[2]


def _tubedihedrals(tube):
    return _topology([tube], False, True)[3]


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


def write_lammps(path, tubes, *, atom_style="full", bonds=True, angles=True,
                 dihedrals=False, vacuum=10.0, placement=None,
                 forcefield=None):
    """Writes a LAMMPS data file (read_data) of a Tube or of a sequence of
    Tubes, side by side along x as zembrak.write() places them (or where
    `placement` says, as for zembrak.write()).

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
    bonds, angles, dihedrals -- which topology sections to write.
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
    tubes = _tubes(tubes)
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
    if isinstance(vacuum, (str, bytes)):
        raise TypeError(f"vacuum must be a number of angstrom, not {vacuum!r}")
    field = _forcefield(forcefield)
    _write_lammps(name, tubes, atom_style, bool(bonds), bool(angles),
                  bool(dihedrals), float(vacuum),
                  _placements(tubes, placement), field)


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
    tubes = _tubes(tubes)
    name = os.fsencode(path)
    if b"\0" in name:
        raise ValueError("embedded null byte")
    field = _forcefield(forcefield, _BONDED)
    _write_gromacs(name, tubes, field, _vacuum(vacuum),
                   _placements(tubes, placement))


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
    tubes = _tubes(tubes)
    name = os.fsencode(path)
    if b"\0" in name:
        raise ValueError("embedded null byte")
    field = _forcefield(forcefield, ("charmm", "harmonic"))
    _write_psf(name, tubes, field, _vacuum(vacuum),
               _placements(tubes, placement))
