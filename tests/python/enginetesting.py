"""What the engine tests share: GROMACS's grompp and the potential energy
gmx finds, an OpenMM system made periodic as the README says, its
potential energy, and a short run."""

import os
import re
import shutil
import subprocess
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


GMX = shutil.which("gmx")
TOP = "/usr/share/gromacs/top"
needs_gromacs = pytest.mark.skipif(
    GMX is None or not os.path.isdir(os.path.join(TOP, "oplsaa.ff")),
    reason="GROMACS (gmx, Debian package gromacs, with its force fields in "
    "/usr/share/gromacs/top) is not installed")


def gmx(cwd, *args):
    """Runs gmx quietly in `cwd`; returns what it printed."""
    done = subprocess.run([GMX, "-quiet", "-nocopyright", *args], cwd=cwd,
                          capture_output=True, text=True, timeout=300)
    printed = done.stdout + done.stderr
    assert done.returncode == 0, printed[-3000:]
    return printed


# The one note gmx grompp gives our files, the README says: a tube with
# charges (hydrogen caps) takes PME, whose load for a parallel run it
# finds low.
PMENOTE = "The optimal PME mesh load for parallel simulations is below 0.5"


def grompp(cwd, name):
    """gmx grompp of NAME.mdp, NAME.gro and NAME.top: no warning, and no
    note but the one on PME's load."""
    printed = gmx(cwd, "grompp", "-f", f"{name}.mdp", "-c", f"{name}.gro",
                  "-p", f"{name}.top", "-o", f"{name}.tpr", "-po",
                  f"{name}-out.mdp")
    assert not re.search(r"^WARNING", printed, re.M), printed
    notes = re.findall(r"^NOTE \d+ \[.*\]:\n(.*)$", printed, re.M)
    assert all(PMENOTE in note for note in notes), printed
    return printed


def potential(cwd, name):
    """The potential energy (kJ/mol) at step 0 of the run of NAME.tpr."""
    gmx(cwd, "mdrun", "-s", f"{name}.tpr", "-nt", "1", "-deffnm",
        f"{name}-run", "-c", f"{name}-out.gro", "-nsteps", "0")
    done = subprocess.run(
        [GMX, "-quiet", "-nocopyright", "energy", "-f", f"{name}-run.edr",
         "-o", f"{name}-energy.xvg"], cwd=cwd, input="Potential\n",
        capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr[-2000:]
    rows = [line.split() for line in open(cwd / f"{name}-energy.xvg")
            if not line.startswith(("#", "@"))]
    return float(rows[0][1])
