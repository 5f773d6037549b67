"""Every failure is a Python exception: the interpreter goes on, prints
nothing and leaves no file behind. Each case runs in an interpreter of its
own, so that a failure which ended the process would show as its status."""

import errno
import json
import os
import subprocess
import sys
import textwrap

import pytest

np = pytest.importorskip("numpy", reason="the zembrak package needs NumPy")
import zembrak  # noqa: E402

# Runs `call`, then builds and writes a tube to show the interpreter still
# works, and reports what it caught in the file named by argv[2]: standard
# output and standard error must stay empty (warnings are recorded).
CHILD = textwrap.dedent("""
    import json, sys, warnings
    import zembrak
    caught = None
    # a GeometryWarning is the tube's, not a failure's: kept in the report
    warned = warnings.catch_warnings(record=True)
    warned.__enter__()
    try:
        result = eval(sys.argv[1])
    except Exception as failure:
        caught = {"type": type(failure).__name__,
                  "bases": [k.__name__ for k in type(failure).__mro__],
                  "text": str(failure),
                  "errno": getattr(failure, "errno", None),
                  "filename": getattr(failure, "filename", None)}
        result = None
    after = zembrak.nanotube("B", 4, 4, length=1)
    zembrak.write(sys.argv[3] + "/after.xyz", after)
    with open(sys.argv[2], "w") as report:
        json.dump({"caught": caught,
                   "messages": getattr(result, "messages", None)}, report)
""")


def runchild(tmp_path, call):
    """Runs `call` in a fresh interpreter, {here} standing for a directory
    that must stay empty, {plain} for a regular file and {full} for a name
    of /dev/full (whose info file can be made beside it, for every user);
    returns the child's report."""
    here = tmp_path / "here"
    here.mkdir()
    (tmp_path / "plain").write_text("")
    (tmp_path / "full").symlink_to("/dev/full")
    report = tmp_path / "report.json"
    call = call.format(here=here, plain=tmp_path / "plain",
                       full=tmp_path / "full")
    done = subprocess.run(
        [sys.executable, "-c", CHILD, call, str(report), str(here)],
        capture_output=True, timeout=120)
    assert (done.returncode, done.stdout, done.stderr) == (0, b"", b"")
    assert sorted(os.listdir(here)) == ["after.xyz", "after.xyz.info"]
    return json.loads(report.read_text())


TUBE = "zembrak.nanotube('C', 5, 5)"

# (what, the call, the exception, text it contains, and for a file its
# errno and name)
FAILURES = [
    ("material", "zembrak.nanotube('N', 5, 5)", "ValueError",
     '"C", "Si", "B" or "BN"', None, None),
    ("index", "zembrak.nanotube('C', 5, 1000)", "ValueError",
     "between 0 and 999", None, None),
    ("bond", "zembrak.nanotube('Si', 5, 5, bond=0)", "ValueError",
     "positive", None, None),
    # 2 atoms a site, 999 sites a layer, 2**31 layers, 12 bytes an atom
    ("memory", "zembrak.nanotube('C', 999, 999, length=2**31 - 1)",
     "MemoryError", f"{2 * 999 * 2**31 * 12} bytes", None, None),
    ("missing directory", f"zembrak.write('{{here}}/no/such.xyz', {TUBE})",
     "FileNotFoundError", "No such file", errno.ENOENT, "{here}/no/such.xyz"),
    ("not a directory", f"zembrak.write('{{plain}}/x.xyz', {TUBE})",
     "NotADirectoryError", "Not a directory", errno.ENOTDIR,
     "{plain}/x.xyz"),
    ("full disk", f"zembrak.write('{{full}}', {TUBE})",
     "OSError", "No space", errno.ENOSPC, "{full}"),
]


@pytest.mark.parametrize("what, call, kind, says, number, name", FAILURES,
                         ids=[f[0] for f in FAILURES])
def test_failure_is_an_exception_and_the_interpreter_goes_on(
        tmp_path, what, call, kind, says, number, name):
    """The failure arrives as its exception, with its reason."""
    caught = runchild(tmp_path, call)["caught"]
    assert caught is not None, f"{what}: no exception"
    assert caught["type"] == kind
    assert says in caught["text"]
    if number is not None:
        assert "OSError" in caught["bases"]
        assert caught["errno"] == number
        assert caught["filename"] == name.format(here=tmp_path / "here",
                                                 plain=tmp_path / "plain",
                                                 full=tmp_path / "full")


def test_root_finder_messages_are_returned_not_printed(tmp_path,
                                                        runprogram):
    """A tube whose root cannot be bracketed reports it in `messages`, as
    the program prints it on its console, and prints nothing itself."""
    report = runchild(tmp_path, "zembrak.nanotube('C', 1, 2, length=1)")
    printed = runprogram([(1, 1, 2, None, 1)], str(tmp_path / "p.xyz"))
    said = [line[1:] for line in printed.decode().splitlines()
            if line.startswith(" ") and "rtsafe" in line]
    assert said and report["messages"] == said


def test_out_of_range_arguments_name_the_range():
    """Each argument's own range, for values the library's integers cannot
    even hold as well."""
    cases = [
        (("C", 0, 5), {}, "n must be between 1 and 999"),
        (("C", 2**40, 5), {}, "n must be between 1 and 999"),
        (("Si", 5, -1), {}, "m must be between 0 and 999"),
        ((7, 5, 5), {}, "material must be 1"),
        (("Cn", 5, 5), {}, 'material must be "C"'),
        (("B", 5, 5), {"length": 0}, "at least 1"),
        (("B", 5, 5), {"length": -2**63}, "length must be between 1 and"),
        (("B", 5, 5), {"bond": float("nan")}, "bond length must be a pos"),
        (("B", 5, 5), {"bond": 1e-60}, "bond length must be a pos"),
    ]
    for args, keywords, says in cases:
        with pytest.raises(ValueError, match=says):
            zembrak.nanotube(*args, **keywords)
    for args, keywords in [(("C", 5.0, 5), {}), (("C", 5, 5), {"bond": "1"}),
                           ((None, 5, 5), {})]:
        with pytest.raises(TypeError):
            zembrak.nanotube(*args, **keywords)


# (material, n, m, bond): what the program warns of as no tube at all
NO_TUBE = [
    ("Si", 1, 0, None, "radius, -13440433 angstrom, is not a positive"),
    ("B", 1, 0, None, "coordinates are NaN or infinite"),
    ("C", 5, 5, float("inf"), "radius, Inf angstrom"),
    ("Si", 5, 5, float("inf"), "radius, Inf angstrom"),
]


@pytest.mark.parametrize("material, n, m, bond, says", NO_TUBE,
                         ids=[f"{t[0]}({t[1]},{t[2]}) bond={t[3]}"
                              for t in NO_TUBE])
@pytest.mark.parametrize("cells", [None, 1])
def test_no_tube_is_a_value_error_with_the_programs_sentence(
        material, n, m, bond, says, cells):
    """Refused by length and by cells alike, where the radius is not a
    positive finite number or coordinates are not finite."""
    if cells is not None and n == 1:
        says = "a single lattice step"
    with pytest.raises(ValueError, match=says):
        zembrak.nanotube(material, n, m, bond=bond, cells=cells)


def test_other_warnings_are_kept_and_raised_once(recwarn):
    """Atoms at one place: the tube is built, its sentence kept in
    `warnings` and raised as one GeometryWarning, a UserWarning."""
    tube = zembrak.nanotube("Si", 1, 1, length=3)
    assert len(tube.warnings) == 1
    assert "lie at the same place" in tube.warnings[0]
    caught = [w for w in recwarn if w.category is zembrak.GeometryWarning]
    assert len(caught) == 1 and str(caught[0].message) == tube.warnings[0]
    assert issubclass(zembrak.GeometryWarning, UserWarning)
    assert caught[0].filename == __file__
    recwarn.clear()
    assert zembrak.nanotube("C", 10, 5).warnings == []
    assert not [w for w in recwarn if w.category is zembrak.GeometryWarning]


def test_vacuum_must_be_finite():
    """to_atoms refuses a vacuum that is not a finite non-negative number."""
    pytest.importorskip("ase", reason="to_atoms needs ASE (python3-ase)")
    tube = zembrak.nanotube("C", 5, 5, length=1)
    for vacuum in (float("inf"), float("nan"), -1.0):
        with pytest.raises(ValueError, match="finite non-negative"):
            zembrak.to_atoms(tube, vacuum=vacuum)
    # finite, but a cell whose atoms ASE would centre at NaN
    for vacuum in (1e308, 1e200):
        with pytest.raises(ValueError, match="too wide for ASE"):
            zembrak.to_atoms(tube, vacuum=vacuum)
    atoms = zembrak.to_atoms(tube, vacuum=1e150)
    assert np.isfinite(atoms.positions).all()
    assert np.isfinite(atoms.cell.lengths()).all()
    # tubes side by side beyond the largest float along x
    wide = zembrak.nanotube("C", 5, 5, bond=1e36, cells=1)
    with pytest.raises(ValueError, match="not a finite number"):
        zembrak.to_atoms([wide] * 40)
