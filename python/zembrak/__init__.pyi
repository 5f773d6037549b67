# Type hints for the zembrak package, so that editors complete its API.
import os
from typing import Literal, Sequence, Union

import ase
import numpy as np
import numpy.typing as npt

__version__: str
MAXINDEX: int
# One dict a material, by code: "code", "symbol", "name", "bond" (the
# default bond length), "atoms_per_site", "lattice", "chiral_periodic"
# (whether its chiral tubes have a periodic form by cells=), "species" (for
# each atom of a site, a dict of "symbol", "atomic_number", "mass" and
# "bond_h", the X-H length of a cap), and the "atomic_number" and "mass" of
# the first.
_Species = dict[str, int | float | str]
MATERIALS: tuple[dict[str, int | float | str | bool | tuple[_Species, ...]],
                 ...]
# The named force fields: "opls-aa", "charmm", "airebo", "rebo", "tersoff",
# "harmonic".
FORCEFIELDS: tuple[str, ...]
_ForceField = Literal["opls-aa", "charmm", "airebo", "rebo", "tersoff",
                      "harmonic"]

class GeometryWarning(UserWarning):
    """A tube whose geometry is suspect (atoms at one place)."""

_Material = Union[str, Literal[1, 2, 3, 4]]  # "C", "Si", "B", "BN", ...
_Path = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]

class Tube:
    """One generated nanotube: its description, its radius and its atoms."""

    @property
    def positions(self) -> npt.NDArray[np.float32]:
        """Read-only (natoms, 3) view of x, y, z in angstrom."""
    @property
    def symbol(self) -> str:
        """The material's symbol: "C", "Si", "B" or "BN"."""
    @property
    def symbols(self) -> list[str]:
        """The symbol of each atom."""
    @property
    def numbers(self) -> npt.NDArray[np.int32]:
        """The atomic number of each atom."""
    @property
    def ends(self) -> Literal["trim", "H"] | None:
        """How the ends were finished; None for the lattice's own."""
    @property
    def trimmed(self) -> int:
        """The lattice atoms trimmed from the ends."""
    @property
    def hydrogens(self) -> int:
        """The hydrogens that cap the ends, the last atoms."""
    @property
    def material(self) -> int:
        """The material code, its "code" in MATERIALS."""
    @property
    def n(self) -> int:
        """The first chiral index."""
    @property
    def m(self) -> int:
        """The second chiral index."""
    @property
    def bond(self) -> float:
        """The bond length in angstrom."""
    @property
    def length(self) -> int:
        """The length in atom layers past the first."""
    @property
    def radius(self) -> float:
        """The radius in angstrom."""
    @property
    def natoms(self) -> int:
        """The number of atoms."""
    @property
    def layer_step(self) -> float:
        """The distance in angstrom along z from each layer to the next."""
    @property
    def turn(self) -> float:
        """The turn in radians of each layer against the one below."""
    @property
    def messages(self) -> list[str]:
        """The root finder's messages for this tube."""
    @property
    def warnings(self) -> list[str]:
        """What the program would warn of for this tube."""
    @property
    def period(self) -> float | None:
        """The length in angstrom by which a tube built with cells= repeats."""
    @property
    def cells(self) -> int | None:
        """The number of periods of a tube built with cells=."""
    # Bonds, angles and dihedrals (int64, in the XYZ file's atom order).
    @property
    def bonds(self) -> npt.NDArray[np.int64]:
        """(M, 2): the two atoms of each bond, each bond once."""
    @property
    def bond_images(self) -> npt.NDArray[np.int64]:
        """(M, 3): the image of each bond's second atom, in periods."""
    @property
    def angles(self) -> npt.NDArray[np.int64]:
        """(K, 3): a, b, c of each angle a-b-c, b the vertex."""
    @property
    def dihedrals(self) -> npt.NDArray[np.int64]:
        """(D, 4): a, b, c, d of each dihedral about the bond b-c."""

def nanotube(material: _Material, n: int, m: int, *, bond: float | None = ...,
             length: int | str | None = ..., cells: int | None = ...,
             length_A: float | None = ...,
             ends: Literal["trim", "H"] | None = ...,
             bond_h: float | None = ...) -> Tube:
    """Builds a single-walled nanotube: by length, or whole periods."""

_Placement = (Literal["side-by-side", "concentric"]
              | Sequence[tuple[float, float] | tuple[float, float, float]]
              | None)

def write(path: _Path, tubes: Tube | Sequence[Tube], *,
          placement: _Placement = ...) -> None:
    """Writes the XYZ file and its .info table."""

def offsets(tubes: Tube | Sequence[Tube]) -> list[float]:
    """The shift along x of each tube standing side by side."""

def to_atoms(tube_or_tubes: Tube | Sequence[Tube], *, periodic: bool = ...,
             vacuum: float | None = ...,
             placement: _Placement = ...) -> ase.Atoms:
    """Returns the tube or tubes as an ase.Atoms."""

# Bonds, angles and dihedrals, and the LAMMPS data file.
from typing import NamedTuple

_Ints = npt.NDArray[np.int64]

class Topology(NamedTuple):
    """The bonds, angles and dihedrals of one or more tubes."""

    bonds: _Ints
    images: _Ints
    angles: _Ints | None
    dihedrals: _Ints | None

def topology(tubes: Tube | Sequence[Tube], *, angles: bool = ...,
             dihedrals: bool = ...) -> Topology:
    """Returns the bonds, angles and dihedrals of the tubes together."""

def write_lammps(path: _Path, tubes: Tube | Sequence[Tube], *,
                 atom_style: Literal["full", "molecular", "angle", "bond",
                                     "atomic"] = ...,
                 bonds: bool = ..., angles: bool | None = ...,
                 dihedrals: bool = ..., vacuum: float = ...,
                 placement: _Placement = ...,
                 forcefield: _ForceField | None = ...) -> None:
    """Writes a LAMMPS data file of the tubes (and with a force field its
    input file NAME.in)."""
def write_gromacs(path: _Path, tubes: Tube | Sequence[Tube], *,
                  forcefield: Literal["opls-aa", "charmm", "harmonic"],
                  vacuum: float = ..., placement: _Placement = ...) -> None:
    """Writes NAME.top, NAME.gro and NAME.mdp for GROMACS."""
def write_psf(path: _Path, tubes: Tube | Sequence[Tube], *,
              forcefield: Literal["charmm", "harmonic"],
              vacuum: float = ..., placement: _Placement = ...) -> None:
    """Writes NAME.psf, NAME.pdb and NAME.prm for CHARMM, NAMD and OpenMM."""
