"""Shared pieces of the Python package's tests: the program to compare with,
and the exit status that tells CTest a test was skipped."""

import os
import shutil
import subprocess
import tempfile

import pytest


@pytest.fixture(scope="session", autouse=True)
def mpisessions():
    """Gives the LAMMPS runs of this pytest process an Open MPI session
    directory of their own: CTest runs two suites at once, and an lmp of
    one, ending, removed the shared one in the temporary directory while an
    lmp of the other was making its own inside it. A short path in the
    temporary directory, as Open MPI's sockets need."""
    base = tempfile.mkdtemp(prefix="zembrak-mpi")
    os.environ["OMPI_MCA_orte_tmpdir_base"] = base
    yield
    shutil.rmtree(base, ignore_errors=True)


def pytest_sessionfinish(session, exitstatus):
    """Ends a run that skipped a test (NumPy, ASE or the program missing)
    and failed none with 77, which CTest reports as skipped rather than
    passed; with every module skipped pytest would say 5, no tests, which
    stays a failure only when nothing was skipped either."""
    reporter = session.config.pluginmanager.get_plugin("terminalreporter")
    skipped = reporter is not None and reporter.stats.get("skipped")
    if exitstatus in (pytest.ExitCode.OK, pytest.ExitCode.NO_TESTS_COLLECTED) \
            and skipped:
        session.exitstatus = 77


def answers(tubes, filename):
    """Returns the dialog's answers for `tubes`, each (material code, n, m,
    bond text or None, length or None), written to `filename`."""
    lines = ["1"] if len(tubes) == 1 else ["2", str(len(tubes))]
    for material, n, m, bond, length in tubes:
        lines += [str(material), f"{n},{m}"]
        lines += ["1"] if bond is None else ["2", bond]
        lines += ["1"] if length is None else ["2", str(length)]
    lines.append(filename)
    return "".join(line + "\n" for line in lines)


@pytest.fixture(scope="session")
def runprogram():
    """Returns a function that runs the built program (CTest passes its
    path) through the dialog for `tubes` and `filename`, and returns what
    it printed."""
    program = os.environ.get("ZEMBRAK_PROGRAM")
    if not program or not os.access(program, os.X_OK):
        pytest.skip("the program's path is not in ZEMBRAK_PROGRAM")

    def run(tubes, filename):
        """Runs the dialog for `tubes` writing `filename`."""
        done = subprocess.run([program],
                              input=answers(tubes, filename).encode(),
                              capture_output=True, timeout=120, check=True)
        return done.stdout
    return run
