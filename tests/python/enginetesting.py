"""What the engine tests share: an OpenMM system made periodic as the
README says, its potential energy, and a short run."""

import warnings

import pytest


def openmm():
    """Returns (openmm, openmm.app, openmm.unit), or skips."""
    try:
        import openmm as mm
        import openmm.app as app
        import openmm.unit as unit
    except ImportError:
        pytest.skip("OpenMM (Debian package python3-simtk) is not installed")
    return mm, app, unit


def periodic(system):
    """Makes every force of `system` periodic, as the README says: OpenMM's
    bonded forces, and the 1-4 exceptions, take the closest image only
    when asked, and our seam bonds need it. The Lennard-Jones tail
    correction goes too, as the files' engines run without it."""
    mm, _, _ = openmm()
    for force in system.getForces():
        if hasattr(force, "setUsesPeriodicBoundaryConditions"):
            force.setUsesPeriodicBoundaryConditions(True)
        if isinstance(force, mm.NonbondedForce):
            force.setUseDispersionCorrection(False)
            force.setExceptionsUsePeriodicBoundaryConditions(True)
        if isinstance(force, mm.CustomNonbondedForce):
            force.setUseLongRangeCorrection(False)
    return system


def energy(system, positions, steps=0):
    """The potential energy (kJ/mol) of `system` at `positions`, and after
    `steps` of Langevin dynamics at 300 K (None when none are asked), on
    the Reference platform (Debian's OpenMM has no other)."""
    mm, _, unit = openmm()
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        context = mm.Context(system, mm.LangevinIntegrator(300, 1.0, 0.001),
                             mm.Platform.getPlatformByName("Reference"))
    context.setPositions(positions)

    def potential():
        return context.getState(getEnergy=True).getPotentialEnergy(
        ).value_in_unit(unit.kilojoule_per_mole)
    before = potential()
    if not steps:
        return before, None
    context.getIntegrator().step(steps)
    return before, potential()
