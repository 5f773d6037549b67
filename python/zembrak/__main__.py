"""python3 -m zembrak: tubes from the command line, for scripts.

    python3 -m zembrak C 6 5 --cells 3 -o tube.data
    python3 -m zembrak C 10 10 --length 29 Si 8 0 --length 40 -o two.xyz
    python3 -m zembrak C 10 10 --cells 16 --forcefield opls-aa -o cnt.top

The interactive program (zembrak) is unchanged; this writes the same tubes
without a dialog.
"""

import argparse
import errno
import os
import stat
import sys
import tempfile

import zembrak

_LAMMPS_SUFFIXES = (".data", ".lmp", ".lammps")
_STYLES = ("full", "molecular", "angle", "bond", "atomic")
# The formats of the simulation engines: the extension of the file named,
# and the files written beside it.
_ENGINES = {"lammps-data": _LAMMPS_SUFFIXES, "gromacs": (".top",),
            "psf": (".psf",)}

_EPILOG = """\
tubes:
  Each tube is MATERIAL N M: {materials} and the
  chiral vector, 1 <= N <= 999, 0 <= M <= 999. Give several to place them side
  by side along x, as the program does. --length, --cells and --bond given
  once hold for every tube; given once per tube they hold for each in turn.

output formats (from the name's extension, or --format):
  xyz           the program's XYZ file and its .info table (.xyz)
  lammps-data   a LAMMPS data file with bonds, angles and, on request,
                dihedrals (.data, .lmp, .lammps); with --forcefield its
                coefficients, and NAME.in beside it: lmp -in NAME.in
  gromacs       NAME.top, NAME.gro and NAME.mdp (.top), with --forcefield
                opls-aa, charmm or harmonic: gmx grompp, then gmx mdrun
  psf           NAME.psf, NAME.pdb and NAME.prm for CHARMM, NAMD and OpenMM
                (.psf), with --forcefield charmm or harmonic
  any other     written by ASE (ase.io.write): extxyz, cif, vasp, pdb, ...;
                an extension ASE knows picks its format.

force fields (--forcefield):
  opls-aa, charmm  aromatic carbon and its hydrogen, as GROMACS has them
  airebo, rebo     LAMMPS's CH.airebo and CH.rebo (LAMMPS only)
  tersoff          LAMMPS's BNC.tersoff or Si.tersoff (LAMMPS only)
  harmonic         placeholder terms for any material

exit status:
  0 written, 1 the file or memory failed, 2 a usage error (an option or a
  tube that cannot be built; nothing is written).

examples:
  python3 -m zembrak C 6 5 --cells 3 -o cnt65.data
  python3 -m zembrak Si 8 0 --length 20 -o si.xyz
  python3 -m zembrak C 10 0 --cells 4 --vacuum 10 -o POSCAR --format vasp
  python3 -m zembrak C 10 10 --cells 16 --forcefield charmm -o cnt.psf
"""


class _UsageError(Exception):
    pass


def _parser():
    parser = argparse.ArgumentParser(
        prog="python3 -m zembrak",
        description="Builds single-walled " + zembrak._listed(
            [entry["name"] for entry in zembrak.MATERIALS], "and") +
        " nanotubes with an exact curved geometry and writes them to a file.",
        epilog=_EPILOG.replace("{materials}", zembrak._listed(
            [f"{entry['symbol']} ({entry['name']})"
             for entry in zembrak.MATERIALS])),
        formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument(
        "tubes", nargs="+", metavar="MATERIAL N M",
        help="a tube: material and chiral vector (repeat for several)")
    parser.add_argument(
        "-o", "--output", default="tubes.xyz", metavar="FILE",
        help="the file to write (default: tubes.xyz)")
    parser.add_argument(
        "--format", metavar="FORMAT",
        help="xyz, lammps-data, gromacs, psf or a format ASE writes "
        "(default: from the file's extension)")
    parser.add_argument(
        "--forcefield", choices=zembrak.FORCEFIELDS, metavar="NAME",
        help="the force field of an engine's files: " + zembrak._listed(
            list(zembrak.FORCEFIELDS)))
    parser.add_argument(
        "--length", type=int, action="append", metavar="LAYERS",
        help="layers past the first (default 30); not with --cells")
    parser.add_argument(
        "--cells", type=int, action="append", metavar="K",
        help="build K exact periods of a tube that repeats along its axis")
    parser.add_argument(
        "--bond", type=float, action="append", metavar="ANGSTROM",
        help="the bond length (default: " + ", ".join(
            f"{entry['bond']} {entry['symbol']}"
            for entry in zembrak.MATERIALS) + ")")
    parser.add_argument(
        "--vacuum", type=float, metavar="ANGSTROM",
        help="room around the tubes in the cell (LAMMPS default: 10)")
    parser.add_argument(
        "--periodic", action="store_true",
        help="a cell periodic along z for a tube built by --length "
        "(armchair and zigzag tubes); tubes built by --cells always are")
    lammps = parser.add_argument_group("LAMMPS data files")
    lammps.add_argument(
        "--atom-style", choices=_STYLES,
        help="the atom style (default: full; with --forcefield the field's)")
    lammps.add_argument("--no-bonds", action="store_true",
                        help="write no Bonds section")
    lammps.add_argument("--no-angles", action="store_true",
                        help="write no Angles section")
    lammps.add_argument("--dihedrals", action="store_true",
                        help="write the Dihedrals section too")
    return parser


def _spread(name, values, count):
    """Returns one value per tube from an option given never, once, or once
    per tube."""
    if values is None:
        return [None] * count
    if len(values) == 1:
        return values * count
    if len(values) == count:
        return values
    raise _UsageError(
        f"--{name} is given {len(values)} times for {count} tubes: give it "
        "once for all of them or once for each")


def _tubes(args):
    words = args.tubes
    if len(words) % 3:
        raise _UsageError(
            "each tube is MATERIAL N M (three words), but "
            f"{len(words)} words were given: {' '.join(words)}")
    count = len(words) // 3
    lengths = _spread("length", args.length, count)
    cells = _spread("cells", args.cells, count)
    bonds = _spread("bond", args.bond, count)
    tubes = []
    for k in range(count):
        material, n, m = words[3 * k:3 * k + 3]
        try:
            n, m = int(n), int(m)
        except ValueError:
            raise _UsageError(
                f"tube {k + 1}: N and M must be whole numbers, not "
                f"{words[3 * k + 1]} {words[3 * k + 2]}") from None
        if lengths[k] is not None and cells[k] is not None:
            raise _UsageError(
                f"tube {k + 1}: give --length or --cells, not both")
        options = {"bond": bonds[k]}
        if cells[k] is not None:
            options["cells"] = cells[k]
        elif lengths[k] is not None:
            options["length"] = lengths[k]
        try:
            tubes.append(zembrak.nanotube(material, n, m, **options))
        except (ValueError, TypeError) as refused:
            raise _UsageError(f"tube {k + 1} ({material} {n} {m}): {refused}")
    return tubes


def _format(args):
    """Returns "xyz", the name of an engine's format or of a format ASE
    writes."""
    fmt = args.format
    if fmt is None:
        name = args.output.lower()
        if name.endswith(".xyz"):
            return "xyz"
        for engine, suffixes in _ENGINES.items():
            if name.endswith(suffixes):
                return engine
    elif fmt == "xyz" or fmt in _ENGINES:
        return fmt
    try:
        from ase.io.formats import filetype, get_ioformat
    except ImportError:
        raise _UsageError(
            "formats other than xyz and lammps-data are written by ASE "
            "(Debian package python3-ase), which is not installed") from None
    try:
        if fmt is None:
            fmt = filetype(args.output, read=False)
        writable = get_ioformat(fmt).can_write
    except Exception:  # ASE's UnknownFileTypeError and its kin
        writable = False
    if not writable:
        raise _UsageError(
            f"ASE writes no format {fmt!r}" if fmt else
            f"no format is known for {args.output!r}: give --format")
    return fmt


def _write(args, tubes, fmt):
    periodic = [getattr(tube, "cells", 0) or 0 for tube in tubes]
    if args.forcefield is not None and fmt not in _ENGINES:
        raise _UsageError(
            f"--forcefield: the {fmt} format holds no force field; write a "
            "LAMMPS data file (.data), a GROMACS topology (.top) or a PSF "
            "(.psf)")
    if fmt == "xyz":
        if args.periodic:
            raise _UsageError("--periodic: the XYZ file holds no cell")
        zembrak.write(args.output, tubes)
        return
    if fmt in _ENGINES:
        if args.periodic and not all(periodic):
            raise _UsageError(
                "--periodic: an engine's box closes only a tube built by "
                "--cells, whose bonds cross its boundary")
        vacuum = 10.0 if args.vacuum is None else args.vacuum
        lammps = {"atom_style": args.atom_style or "full",
                  "bonds": not args.no_bonds, "angles": not args.no_angles,
                  "dihedrals": args.dihedrals}
        given = [option for option, value in [
            ("--atom-style", args.atom_style is not None),
            ("--no-bonds", args.no_bonds), ("--no-angles", args.no_angles),
            ("--dihedrals", args.dihedrals)] if value]
        if given and (fmt != "lammps-data" or args.forcefield is not None):
            raise _UsageError(
                f"{given[0]}: " + ("the force field decides the atom style "
                                   "and the sections" if fmt == "lammps-data"
                                   else "an option of LAMMPS data files"))
        try:
            if fmt == "lammps-data":
                zembrak.write_lammps(args.output, tubes, vacuum=vacuum,
                                     forcefield=args.forcefield, **lammps)
            elif args.forcefield is None:
                raise _UsageError(
                    "--forcefield: the files of " +
                    ("GROMACS need one: opls-aa, charmm or harmonic"
                     if fmt == "gromacs"
                     else "CHARMM and NAMD need one: charmm or harmonic"))
            elif fmt == "gromacs":
                zembrak.write_gromacs(args.output, tubes,
                                      forcefield=args.forcefield,
                                      vacuum=vacuum)
            else:
                zembrak.write_psf(args.output, tubes,
                                  forcefield=args.forcefield, vacuum=vacuum)
        except ValueError as refused:
            raise _UsageError(str(refused)) from None
        return
    try:
        atoms = zembrak.to_atoms(
            tubes, periodic=args.periodic or all(periodic),
            vacuum=args.vacuum)
    except ValueError as refused:
        raise _UsageError(str(refused)) from None
    hint = ""
    if 0 < atoms.cell.rank < 3:
        hint = " (give --vacuum for a cell across the tubes too)"
    _write_ase(args.output, atoms, fmt, hint)


def _write_ase(path, atoms, fmt, hint):
    """Writes `atoms` with ASE to a new file beside `path` that takes the
    name once whole: when ASE refuses the tubes or the file fails, an older
    file of the name stays as it was and nothing else is left. A name that
    is no regular file (/dev/stdout, a pipe) is written as it stands."""
    import ase.io

    def write(name):
        try:
            ase.io.write(name, atoms, format=fmt)
        except (ValueError, RuntimeError, TypeError,
                NotImplementedError) as refused:
            raise _UsageError(
                f"ASE cannot write the tubes as {fmt}: {refused}{hint}"
            ) from None

    try:
        kind = os.stat(path).st_mode
    except OSError:
        kind = None
    if kind is not None and stat.S_ISDIR(kind):
        raise IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR), path)
    if kind is not None and not stat.S_ISREG(kind):
        write(path)
        return
    target = os.path.realpath(path)
    try:
        handle, temporary = tempfile.mkstemp(
            dir=os.path.dirname(target),
            prefix=f".{os.path.basename(target)}.", suffix=".tmp")
    except OSError as failure:
        raise OSError(failure.errno, failure.strerror, path) from None
    os.close(handle)
    try:
        write(temporary)
        # mkstemp's file is private; give it the mode a new file gets.
        mask = os.umask(0)
        os.umask(mask)
        try:
            os.chmod(temporary, 0o666 & ~mask)
            os.replace(temporary, target)
        except OSError as failure:
            raise OSError(failure.errno, failure.strerror, path) from None
    finally:
        if os.path.lexists(temporary):
            os.unlink(temporary)


def main(argv=None):
    parser = _parser()
    args = parser.parse_intermixed_args(argv)
    try:
        fmt = _format(args)
        tubes = _tubes(args)
        _write(args, tubes, fmt)
    except _UsageError as usage:
        parser.print_usage(sys.stderr)
        print(f"{parser.prog}: error: {usage}", file=sys.stderr)
        return 2
    except (OSError, MemoryError) as failure:
        print(f"{parser.prog}: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
