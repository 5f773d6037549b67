"""python3 -m zembrak: tubes from the command line, for scripts.

    python3 -m zembrak C 6 5 --cells 3 -o tube.data
    python3 -m zembrak C 10 10 --length 29 Si 8 0 --length 40 -o two.xyz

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

_EPILOG = """\
tubes:
  Each tube is MATERIAL N M: {materials} and the
  chiral vector, 1 <= N <= 999, 0 <= M <= 999. Give several to place them side
  by side along x, as the program does. --length, --cells, --bond, --ends and
  --bond-h given once hold for every tube; given once per tube they hold for
  each in turn. --length counts layers past the first (30), or is a length in
  angstrom with its unit (45A). --ends trim removes the atoms left with a
  single bond at the ends of a tube built by length; --ends H trims, then caps
  every bond left open with a hydrogen (--bond-h: its length, default C-H
  1.09, Si-H 1.48, B-H 1.19, N-H 1.01).

output formats (from the name's extension, or --format):
  xyz           the program's XYZ file and its .info table (.xyz)
  lammps-data   a LAMMPS data file with bonds, angles and, on request,
                dihedrals (.data, .lmp, .lammps)
  any other     written by ASE (ase.io.write): extxyz, cif, vasp, pdb, ...;
                an extension ASE knows picks its format.

exit status:
  0 written, 1 the file or memory failed, 2 a usage error (an option or a
  tube that cannot be built; nothing is written).

examples:
  python3 -m zembrak C 6 5 --cells 3 -o cnt65.data
  python3 -m zembrak Si 8 0 --length 20 -o si.xyz
  python3 -m zembrak C 10 0 --cells 4 --vacuum 10 -o POSCAR --format vasp
  python3 -m zembrak BN 10 10 --cells 4 -o bn.data
  python3 -m zembrak C 6 5 --length 45A --ends H -o c.xyz
"""


class _UsageError(Exception):
    pass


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
        help="xyz, lammps-data or a format ASE writes (default: from the "
        "file's extension)")
    parser.add_argument(
        "--length", type=_length, action="append", metavar="LAYERS",
        help="layers past the first (default 30), or a length in angstrom "
        "with its unit, 45A; not with --cells")
    parser.add_argument(
        "--cells", type=int, action="append", metavar="K",
        help="build K exact periods of a tube that repeats along its axis")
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
    lammps = parser.add_argument_group("LAMMPS data files")
    lammps.add_argument(
        "--atom-style", choices=_STYLES, default="full",
        help="the atom style (default: full)")
    lammps.add_argument("--no-bonds", action="store_true",
                        help="write no Bonds section")
    lammps.add_argument("--no-angles", action="store_true",
                        help="write no Angles section")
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
    ends = _spread("ends", args.ends, count)
    bonds_h = _spread("bond-h", args.bond_h, count)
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
        if ends[k] is not None and cells[k] is not None:
            raise _UsageError(
                f"tube {k + 1}: --ends is for a tube built by --length; one "
                "built by --cells repeats along its axis and has no ends")
        if bonds_h[k] is not None and ends[k] != "H":
            raise _UsageError(f"tube {k + 1}: --bond-h needs --ends H")
        options = {"bond": bonds[k], "ends": ends[k], "bond_h": bonds_h[k]}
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
    """Returns "xyz", "lammps-data" or the name of a format ASE writes."""
    fmt = args.format
    if fmt is None:
        name = args.output.lower()
        if name.endswith(".xyz"):
            return "xyz"
        if name.endswith(_LAMMPS_SUFFIXES):
            return "lammps-data"
    elif fmt in ("xyz", "lammps-data"):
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
    if fmt == "xyz":
        if args.periodic:
            raise _UsageError("--periodic: the XYZ file holds no cell")
        zembrak.write(args.output, tubes)
        return
    if fmt == "lammps-data":
        if args.periodic and not all(periodic):
            raise _UsageError(
                "--periodic: a LAMMPS box closes only a tube built by "
                "--cells, whose bonds cross its boundary")
        vacuum = 10.0 if args.vacuum is None else args.vacuum
        try:
            zembrak.write_lammps(
                args.output, tubes, atom_style=args.atom_style,
                bonds=not args.no_bonds, angles=not args.no_angles,
                dihedrals=args.dihedrals, vacuum=vacuum)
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
