"""CHARMM / NAMD files proved by their readers: OpenMM's CharmmPsfFile with
CharmmParameterSet computes a finite energy and runs 1000 steps, the same
per atom at k and 2k cells of a periodic tube, and MDAnalysis and ParmEd
read as many atoms, bonds, angles and dihedrals as we wrote."""

import math
import sys
import warnings

import pytest

np = pytest.importorskip("numpy", reason="the zembrak package needs NumPy")

import zembrak  # noqa: E402
from enginetesting import energy, openmm, periodic  # noqa: E402


def charmm_system(name, tmp_path):
    """The OpenMM system of NAME.psf with NAME.prm, in the box of
    NAME.pdb's CRYST1, and the positions of NAME.pdb."""
    mm, app, unit = openmm()
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        psf = app.CharmmPsfFile(str(tmp_path / f"{name}.psf"))
        pdb = app.PDBFile(str(tmp_path / f"{name}.pdb"))
        params = app.CharmmParameterSet(str(tmp_path / f"{name}.prm"))
    a, b, c = pdb.topology.getUnitCellDimensions().value_in_unit(
        unit.nanometer)
    psf.setBox(a * unit.nanometer, b * unit.nanometer, c * unit.nanometer)
    system = psf.createSystem(params, nonbondedMethod=app.CutoffPeriodic,
                              nonbondedCutoff=1.2 * unit.nanometer,
                              switchDistance=1.0 * unit.nanometer)
    return periodic(system), pdb.positions


# The steps each runs: Debian's OpenMM has its Reference platform alone,
# which takes about 10 ms a step for 640 atoms.
CASES = [("charmm", ("C", 10, 10), {"cells": 16}, 1000),
         ("charmm", ("C", 6, 6), {"length": 20}, 1000),
         ("charmm", ("C", 8, 8), {"length": "45A", "ends": "H"}, 100),
         ("harmonic", ("C", 6, 5), {"cells": 1}, 100),
         ("harmonic", ("Si", 8, 0), {"length": 12}, 1000),
         ("harmonic", ("BN", 10, 10), {"cells": 10}, 100)]


@pytest.mark.parametrize("field,tube,options,steps", CASES)
def test_openmm_runs_the_psf_and_its_parameters(tmp_path, field, tube,
                                                 options, steps):
    """OpenMM reads NAME.psf, NAME.pdb and NAME.prm, finds a finite
    energy, and the steps at 300 K keep it finite."""
    openmm()
    built = zembrak.nanotube(*tube, **options)
    zembrak.write_psf(tmp_path / "cnt.psf", built, forcefield=field)
    system, positions = charmm_system("cnt", tmp_path)
    assert system.getNumParticles() == built.natoms
    assert len(positions) == built.natoms
    before, after = energy(system, positions, steps=steps)
    assert math.isfinite(before) and math.isfinite(after)


@pytest.mark.parametrize("field", ["charmm", "harmonic"])
def test_a_periodic_tube_has_one_energy_per_atom_at_k_and_2k_cells(
        tmp_path, field):
    """(10,10) at 16 and 32 cells in OpenMM, from the PSF: the same energy
    per atom to 1e-4."""
    openmm()
    per_atom = []
    for cells in (16, 32):
        tube = zembrak.nanotube("C", 10, 10, cells=cells)
        zembrak.write_psf(tmp_path / f"t{cells}.psf", tube, forcefield=field)
        system, positions = charmm_system(f"t{cells}", tmp_path)
        per_atom.append(energy(system, positions)[0] / tube.natoms)
    assert per_atom[1] == pytest.approx(per_atom[0], rel=1e-4)


@pytest.mark.parametrize("field,tube,options", [c[:3] for c in CASES])
def test_mdanalysis_and_parmed_read_our_counts(tmp_path, field, tube,
                                               options):
    """Both readers find the atoms, bonds, angles and dihedrals we listed
    (for silicon's placeholders, which have no angle or dihedral terms,
    the bonds alone)."""
    mda = pytest.importorskip(
        "MDAnalysis", reason="MDAnalysis (python3-mdanalysis) is missing")
    parmed = pytest.importorskip(
        "parmed", reason="ParmEd (python3-parmed) is missing")
    built = zembrak.nanotube(*tube, **options)
    zembrak.write_psf(tmp_path / "cnt.psf", built, forcefield=field)
    ours = zembrak.topology(built)
    bonded = tube[0] in ("C", "BN")
    want = (built.natoms, len(ours.bonds),
            len(ours.angles) if bonded else 0,
            len(ours.dihedrals) if bonded else 0)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        u = mda.Universe(str(tmp_path / "cnt.psf"))
        assert (len(u.atoms), len(u.bonds), len(u.angles),
                len(u.dihedrals)) == want
        # ParmEd follows each molecule atom by atom, one call deeper each.
        limit = sys.getrecursionlimit()
        sys.setrecursionlimit(max(limit, 10 * built.natoms))
        try:
            s = parmed.load_file(str(tmp_path / "cnt.psf"))
        finally:
            sys.setrecursionlimit(limit)
        assert (len(s.atoms), len(s.bonds), len(s.angles),
                len(s.dihedrals)) == want


def test_opls_is_refused_for_charmm_files(tmp_path):
    """OPLS-AA's combination rule and halved 1-4 pairs are settings of the
    engine, which no CHARMM parameter file holds: refused, saying where it
    can be written."""
    tube = zembrak.nanotube("C", 10, 10, cells=16)
    with pytest.raises(ValueError, match="forcefield must be charmm or"):
        zembrak.write_psf(tmp_path / "t.psf", tube, forcefield="opls-aa")
    assert list(tmp_path.iterdir()) == []
