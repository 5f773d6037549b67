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
import signal
import stat
import sys
import tempfile
import threading
import warnings

import zembrak

_LAMMPS_SUFFIXES = (".data", ".lmp", ".lammps")
# ASE's writers of fixed columns, which let a number too wide for its
# columns run into the next: a coordinate's columns and decimals, and the
# unit they are written in, in angstrom.
_COLUMNS = {"proteindatabank": (8, 3, 1.0, "angstrom"),
            "gromacs": (8, 3, 0.1, "nm")}
_STYLES = ("full", "molecular", "angle", "bond", "atomic")
# The formats of the simulation engines: the extension of the file named,
# and the files written beside it.
_ENGINES = {"lammps-data": _LAMMPS_SUFFIXES, "gromacs": (".top",),
            "psf": (".psf",)}

_EPILOG = """\
tubes:
  Each tube is MATERIAL N M: {materials} (or its
  code, {codes}) and the chiral vector, 1 <= N <= 999, 0 <= M <= 999. Give
  several to place them side by side along x, as the program does. --length,
  --cells, --period, --bond, --ends and --bond-h given once hold for every
  tube; given once per tube they hold for each in turn. --length counts
  layers past the first (30), or is a length in angstrom with its unit
  (45A); --period scales a tube of --cells periods along its axis to a cell
  of that many angstrom. --ends trim removes the atoms left with a single
  bond at the ends of a tube built by length; --ends H trims, then caps
  every bond left open with a hydrogen (--bond-h: its length, default C-H
  1.09, Si-H 1.48, B-H 1.19, N-H 1.01).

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
  tube that cannot be built, or tubes a format cannot hold; nothing is
  written). Ended by SIGINT (Ctrl-C), SIGTERM or SIGHUP, it removes what it
  had begun to write and ends by that signal, an older file as it was.

multi-walled tubes and bundles:
  --walls N,M ... puts walls of the tube's material around the one tube
  given, inner first; --walls-auto K chooses K of them --spacing apart.
  Periodic walls (--cells: periods of the inner wall) share one cell, each
  wall a whole number of its own periods scaled along its axis to it; a
  strain beyond --max-strain is refused, naming the best found. --bundle
  3x3 places copies of the tube (or of the walls) on a triangular lattice,
  --gap apart, in a cell periodic across the bundle.

examples:
  python3 -m zembrak C 6 5 --cells 3 -o cnt65.data
  python3 -m zembrak C 5 5 --walls 10,10 --cells 4 -o dw.data
  python3 -m zembrak C 10 10 --cells 2 --bundle 3x3 -o b.data
  python3 -m zembrak Si 8 0 --length 20 -o si.xyz
  python3 -m zembrak C 10 0 --cells 4 --vacuum 10 -o POSCAR --format vasp
  python3 -m zembrak BN 10 10 --cells 4 -o bn.data
  python3 -m zembrak C 6 5 --length 45A --ends H -o c.xyz
  python3 -m zembrak C 10 10 --cells 16 --forcefield charmm -o cnt.psf
"""


class _UsageError(Exception):
    pass


class _Terminated(BaseException):
    """SIGTERM or SIGHUP, raised where the run stands, so that the files it
    began are removed on the way out as for Ctrl-C."""

    def __init__(self, signum):
        super().__init__(signum)
        self.signum = signum


def _terminated(signum, frame):
    raise _Terminated(signum)


def _length(text):
    """Returns --length as a number of layers, or as the text of a length
    in angstrom (45A) for zembrak.nanotube."""
    try:
        return int(text)
    except ValueError:
        pass
    try:
        zembrak._angstrom(text)
    except ValueError as refused:
        raise argparse.ArgumentTypeError(
            f"{text!r} is neither a whole number of layers nor a length in "
            "angstrom such as 45A") from refused
    return text


def _rowscols(text):
    """Returns (rows, cols) of --bundle 3x3."""
    rows, x, cols = text.lower().partition("x")
    try:
        return int(rows), int(cols)
    except ValueError:
        raise argparse.ArgumentTypeError(
            f"{text!r} is not ROWSxCOLS, such as 3x3") from None


def _parser():
    parser = argparse.ArgumentParser(
        prog="python3 -m zembrak",
        description="Builds single-walled " + zembrak._listed(
            [entry["name"] for entry in zembrak.MATERIALS], "and") +
        " nanotubes with an exact curved geometry and writes them to a file.",
        epilog=_EPILOG.replace("{materials}", zembrak._listed(
            [f"{entry['symbol']} ({entry['name']})"
             for entry in zembrak.MATERIALS])).replace(
                 "{codes}", zembrak._listed(
                     [str(entry["code"]) for entry in zembrak.MATERIALS])),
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
        "--length", type=_length, action="append", metavar="LAYERS",
        help="layers past the first (default 30), or a length in angstrom "
        "with its unit, 45A; not with --cells")
    parser.add_argument(
        "--cells", type=int, action="append", metavar="K",
        help="build K exact periods of a tube that repeats along its axis")
    parser.add_argument(
        "--period", type=float, action="append", metavar="ANGSTROM",
        help="with --cells: scale the tube along its axis to a cell of this "
        "length (the strain is said on standard error)")
    parser.add_argument(
        "--bond", type=float, action="append", metavar="ANGSTROM",
        help="the bond length (default: " + ", ".join(
            f"{entry['bond']} {entry['symbol']}"
            for entry in zembrak.MATERIALS) + ")")
    parser.add_argument(
        "--ends", choices=("trim", "H"), action="append",
        help="finish the ends of a tube built by --length: trim the atoms "
        "with a single bond, or trim and cap with hydrogen")
    parser.add_argument(
        "--bond-h", type=float, action="append", metavar="ANGSTROM",
        help="the X-H length of --ends H (default: " + ", ".join(
            f"{s['symbol']}-H {s['bond_h']}" for s in _capped()) + ")")
    parser.add_argument(
        "--vacuum", type=float, metavar="ANGSTROM",
        help="room around the tubes in the cell (LAMMPS default: 10)")
    parser.add_argument(
        "--periodic", action="store_true",
        help="a cell periodic along z for a tube built by --length "
        "(armchair and zigzag tubes); tubes built by --cells always are")
    walls = parser.add_argument_group(
        "multi-walled tubes and bundles (of one tube given)")
    walls.add_argument(
        "--walls", nargs="+", metavar="N,M",
        help="walls around the tube, of its material, inner first")
    walls.add_argument(
        "--walls-auto", type=int, metavar="K",
        help="choose K walls around the tube, --spacing apart")
    walls.add_argument(
        "--spacing", type=float, default=3.4, metavar="ANGSTROM",
        help="the spacing of the walls --walls-auto chooses (default 3.4)")
    walls.add_argument(
        "--max-strain", type=float, default=0.005, metavar="SHARE",
        help="the largest axial strain of a periodic wall, as a share "
        "(default 0.005, 0.5 %%)")
    walls.add_argument(
        "--bundle", type=_rowscols, metavar="ROWSxCOLS",
        help="a bundle of ROWS by COLS copies on a triangular lattice, in a "
        "cell periodic across it")
    walls.add_argument(
        "--gap", type=float, default=3.4, metavar="ANGSTROM",
        help="the gap between the walls of neighbouring tubes of a bundle "
        "(default 3.4)")
    lammps = parser.add_argument_group("LAMMPS data files")
    lammps.add_argument(
        "--atom-style", choices=_STYLES,
        help="the atom style (default: full; with --forcefield the field's)")
    lammps.add_argument("--no-bonds", action="store_true",
                        help="write no Bonds section")
    lammps.add_argument("--no-angles", action="store_true",
                        help="write no Angles section (the styles bond and "
                        "atomic write none anyway)")
    lammps.add_argument("--dihedrals", action="store_true",
                        help="write the Dihedrals section too")
    return parser


def _capped():
    """The species of MATERIALS, each once, in table order."""
    seen = {}
    for entry in zembrak.MATERIALS:
        for species in entry["species"]:
            seen.setdefault(species["symbol"], species)
    return list(seen.values())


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
    periods = _spread("period", args.period, count)
    ends = _spread("ends", args.ends, count)
    bonds_h = _spread("bond-h", args.bond_h, count)
    tubes = []
    for k in range(count):
        material, n, m = words[3 * k:3 * k + 3]
        # a material's code, as the library takes it
        if material.isdecimal():
            material = int(material)
        try:
            n, m = int(n), int(m)
        except ValueError:
            raise _UsageError(
                f"tube {k + 1}: N and M must be whole numbers, not "
                f"{words[3 * k + 1]} {words[3 * k + 2]}") from None
        if lengths[k] is not None and cells[k] is not None:
            raise _UsageError(
                f"tube {k + 1}: give --length or --cells, not both")
        if periods[k] is not None and cells[k] is None:
            raise _UsageError(f"tube {k + 1}: --period needs --cells")
        if ends[k] is not None and cells[k] is not None:
            raise _UsageError(
                f"tube {k + 1}: --ends is for a tube built by --length; one "
                "built by --cells repeats along its axis and has no ends")
        if bonds_h[k] is not None and ends[k] != "H":
            raise _UsageError(f"tube {k + 1}: --bond-h needs --ends H")
        options = {"bond": bonds[k], "ends": ends[k], "bond_h": bonds_h[k]}
        if cells[k] is not None:
            options["cells"] = cells[k]
            if periods[k] is not None:
                options["period"] = periods[k]
        elif lengths[k] is not None:
            options["length"] = lengths[k]
        try:
            tubes.append(zembrak.nanotube(material, n, m, **options))
        except (ValueError, TypeError) as refused:
            raise _UsageError(f"tube {k + 1} ({material} {n} {m}): {refused}")
    return tubes


def _assembly(args, tubes):
    """Returns the tubes, or the multi-walled tube or bundle the options
    make of the one tube given."""
    walled = args.walls is not None or args.walls_auto is not None
    if not walled and args.bundle is None:
        return tubes
    if len(tubes) != 1:
        raise _UsageError(
            "--walls, --walls-auto and --bundle take one tube, not "
            f"{len(tubes)}")
    tube = tubes[0]
    unit = tube
    if walled:
        if args.walls is not None and args.walls_auto is not None:
            raise _UsageError("give --walls or --walls-auto, not both")
        if args.period is not None:
            raise _UsageError(
                "--period scales one tube; walls share the cell they fit")
        if tube.cells is not None:
            length = {"cells": tube.cells}
        else:
            length = {"length": args.length[0] if args.length else None}
        inner = (tube.symbol, tube.n, tube.m, tube.bond)
        try:
            if args.walls is not None:
                walls = [inner]
                for text in args.walls:
                    n, comma, m = text.partition(",")
                    try:
                        walls.append((tube.symbol, int(n), int(m), tube.bond))
                    except ValueError:
                        raise _UsageError(
                            f"--walls: each wall is N,M, not {text!r}") from None
                unit = zembrak.multiwall(walls, max_strain=args.max_strain,
                                         **length)
            else:
                unit = zembrak.multiwall(
                    inner, walls=args.walls_auto, spacing=args.spacing,
                    max_strain=args.max_strain, **length)
        except (ValueError, TypeError) as refused:
            raise _UsageError(str(refused)) from None
    if args.bundle is None:
        return unit
    try:
        return zembrak.bundle(unit, *args.bundle, gap=args.gap)
    except (ValueError, TypeError) as refused:
        raise _UsageError(str(refused)) from None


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
    periodic = [getattr(tube, "cells", 0) or 0
                for tube in zembrak._tubes(tubes)]
    if args.forcefield is not None and fmt not in _ENGINES:
        raise _UsageError(
            f"--forcefield: the {fmt} format holds no force field; write a "
            "LAMMPS data file (.data), a GROMACS topology (.top) or a PSF "
            "(.psf)")
    if fmt == "xyz":
        if args.periodic:
            raise _UsageError("--periodic: the XYZ file holds no cell")
        try:
            zembrak.write(args.output, tubes)
        except ValueError as refused:
            raise _UsageError(str(refused)) from None
        return
    if fmt in _ENGINES:
        if args.periodic and not all(periodic):
            raise _UsageError(
                "--periodic: an engine's box closes only a tube built by "
                "--cells, whose bonds cross its boundary")
        vacuum = 10.0 if args.vacuum is None else args.vacuum
        lammps = {"atom_style": args.atom_style or "full",
                  "bonds": not args.no_bonds,
                  "angles": False if args.no_angles else None,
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
    _check_columns(atoms, fmt)
    hint = ""
    if 0 < atoms.cell.rank < 3:
        hint = " (give --vacuum for a cell across the tubes too)"
    _write_ase(args.output, atoms, fmt, hint)


def _check_columns(atoms, fmt):
    """Refuses coordinates wider than the columns a format gives them."""
    if fmt not in _COLUMNS or not len(atoms):
        return
    width, decimals, scale, unit = _COLUMNS[fmt]
    for value in (atoms.positions.min(), atoms.positions.max()):
        if len(f"{value * scale:.{decimals}f}") > width:
            low = -(10 ** (width - decimals - 2)) + 10 ** -decimals
            high = 10 ** (width - decimals - 1) - 10 ** -decimals
            raise _UsageError(
                f"a {fmt} file holds each coordinate in {width} columns, "
                f"{low:.{decimals}f} to {high:.{decimals}f} {unit}, and the "
                f"tubes reach {value:g} angstrom: write them as extxyz, say")


def _write_ase(path, atoms, fmt, hint):
    """Writes `atoms` with ASE to a new file beside `path` that takes the
    name once whole: when ASE refuses the tubes or the file fails, an older
    file of the name stays as it was and nothing else is left. A name that
    is no regular file (/dev/stdout, a pipe) is written as it stands."""
    import ase.io

    def write(name):
        try:
            ase.io.write(name, atoms, format=fmt)
        except (OSError, MemoryError):
            raise
        except Exception as refused:  # ASE's refusal, whatever its kind
            reason = str(refused) or type(refused).__name__
            raise _UsageError(
                f"ASE cannot write the tubes as {fmt}: {reason}{hint}"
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


def _end_by(signum):
    """Ends the process by `signum`, as it would have ended it, now that
    what the run began is removed."""
    sys.stdout.flush()
    signal.signal(signum, signal.SIG_DFL)
    os.kill(os.getpid(), signum)
    return 128 + signum  # when the signal is blocked


def main(argv=None):
    parser = _parser()
    args = parser.parse_intermixed_args(argv)
    # What the package warns of (a strain, atoms at one place), one line a
    # sentence as the program writes its own, not Python's report of where
    # in the package the warning was issued.
    def tell(message, category, filename, lineno, file=None, line=None):
        for sentence in str(message).splitlines():
            print(f"{parser.prog}: warning: {sentence}", file=sys.stderr)
    warnings.showwarning = tell
    # A signal the process ignores (nohup) stays ignored.
    if threading.current_thread() is threading.main_thread():
        for signum in (signal.SIGTERM, signal.SIGHUP):
            if signal.getsignal(signum) is signal.SIG_DFL:
                signal.signal(signum, _terminated)
    try:
        fmt = _format(args)
        tubes = _assembly(args, _tubes(args))
        _write(args, tubes, fmt)
    except _UsageError as usage:
        parser.print_usage(sys.stderr)
        print(f"{parser.prog}: error: {usage}", file=sys.stderr)
        return 2
    except (OSError, MemoryError) as failure:
        print(f"{parser.prog}: {failure}", file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        return _end_by(signal.SIGINT)
    except _Terminated as ended:
        return _end_by(ended.signum)
    return 0


if __name__ == "__main__":
    sys.exit(main())
