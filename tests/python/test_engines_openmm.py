"""OpenMM from our GROMACS files: GromacsTopFile, with GROMACS's own
directory as includeDir, reads NAME.top and NAME.gro and finds the
potential energy gmx finds, and the same per atom at k and 2k cells."""

import pytest

pytest.importorskip("numpy", reason="the zembrak package needs NumPy")

import zembrak  # noqa: E402
from enginetesting import (TOP, energy, grompp, needs_gromacs,  # noqa: E402
                           openmm, periodic, potential)

# The Lennard-Jones terms as NAME.mdp runs them: OPLS-AA and the
# placeholders cut off at 1.0 nm, CHARMM switched from 1.0 to 1.2 nm.
CUTOFF = {"opls-aa": (1.0, None), "harmonic": (1.0, None),
          "charmm": (1.2, 1.0)}


def gromacs_system(tmp_path, name, field):
    """The OpenMM system and positions of NAME.top and NAME.gro."""
    _, app, unit = openmm()
    gro = app.GromacsGroFile(str(tmp_path / f"{name}.gro"))
    top = app.GromacsTopFile(str(tmp_path / f"{name}.top"),
                             periodicBoxVectors=gro.getPeriodicBoxVectors(),
                             includeDir=TOP)
    cutoff, switch = CUTOFF[field]
    # Coulomb as NAME.mdp has it: PME where there are charges (caps).
    pme = "= PME" in (tmp_path / f"{name}.mdp").read_text()
    options = {"nonbondedMethod": app.PME if pme else app.CutoffPeriodic,
               "nonbondedCutoff": cutoff * unit.nanometer}
    if pme:
        options["ewaldErrorTolerance"] = 1e-5
    if switch is not None:
        options["switchDistance"] = switch * unit.nanometer
    return periodic(top.createSystem(**options)), gro.positions


CASES = [("opls-aa", ("C", 10, 10), {"cells": 16}),
         ("opls-aa", ("C", 8, 8), {"length": 36}),
         ("opls-aa", ("C", 8, 8), {"length": "45A", "ends": "H"}),
         ("charmm", ("C", 8, 8), {"length": "45A", "ends": "H"}),
         ("charmm", ("C", 10, 10), {"cells": 16}),
         ("harmonic", ("C", 6, 5), {"cells": 1}),
         ("harmonic", ("Si", 8, 0), {"length": 12})]


@needs_gromacs
@pytest.mark.parametrize("field,tube,options", CASES)
def test_openmm_finds_the_energy_gmx_finds(tmp_path, field, tube, options):
    """The same .top and .gro, the same potential energy to 1e-4 in
    OpenMM as in gmx mdrun's step 0."""
    openmm()
    zembrak.write_gromacs(tmp_path / "cnt.top",
                          zembrak.nanotube(*tube, **options),
                          forcefield=field)
    grompp(tmp_path, "cnt")
    theirs = potential(tmp_path, "cnt")
    system, positions = gromacs_system(tmp_path, "cnt", field)
    assert energy(system, positions)[0] == pytest.approx(theirs, rel=1e-4)


@pytest.mark.parametrize("field", ["opls-aa", "charmm"])
def test_a_periodic_tube_has_one_energy_per_atom_at_k_and_2k_cells(
        tmp_path, field):
    """(10,10) at 16 and 32 cells in OpenMM, from the GROMACS files: the
    same energy per atom to 1e-4."""
    openmm()
    per_atom = []
    for cells in (16, 32):
        tube = zembrak.nanotube("C", 10, 10, cells=cells)
        zembrak.write_gromacs(tmp_path / f"t{cells}.top", tube,
                              forcefield=field)
        system, positions = gromacs_system(tmp_path, f"t{cells}", field)
        per_atom.append(energy(system, positions)[0] / tube.natoms)
    assert per_atom[1] == pytest.approx(per_atom[0], rel=1e-4)
