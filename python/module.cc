// python/module.cc: zembrak._zembrak, the library's face for a Python
// interpreter. A Tube owns the library's tube; its positions are a NumPy view
// of the library's own coordinate block, kept alive by the Tube. Failures
// become Python exceptions: nothing here prints or ends the interpreter.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "zembrak/zembrak.h"

namespace py = pybind11;

// A Tube holds a built tube from the moment it exists: Tube() and
// Tube.__new__ are refused. One made all the same, by the base type's
// __new__, holds nothing, and every use of it is refused here instead of
// being read as a tube.
namespace pybind11::detail {
template <>
class type_caster<zembrak::tube> : public type_caster_base<zembrak::tube> {
 public:
  bool load(handle src, bool convert) {
    if (isinstance<zembrak::tube>(src)) {
      const auto* type = get_type_info(typeid(zembrak::tube));
      if (!reinterpret_cast<instance*>(src.ptr())
               ->get_value_and_holder(type)
               .holder_constructed())
        throw type_error("this zembrak.Tube was never built");
    }
    return type_caster_base<zembrak::tube>::load(src, convert);
  }
};
}  // namespace pybind11::detail

namespace {

using zembrak::tube;

std::string symbolof(const tube& t) { return std::string(t.symbol()); }

// The shortest decimal that reads back as the same float, so a bond length
// shows as it was typed (1.42, not 1.4199999570846558), and with a decimal
// point as Python writes a float (2.0, not 2).
std::string shortest(float value) {
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, value);
  std::string decimal(text, written.ptr);
  if (decimal.find_first_of(".ena") == std::string::npos) decimal += ".0";
  return decimal;
}

// The atoms of the tube as a read-only (N, 3) float32 array over the tube's
// own block; `self` becomes the array's base, so the block outlives every
// view of it.
py::array_t<float> positionsof(const py::object& self) {
  const tube& t = self.cast<const tube&>();
  const auto atoms = static_cast<py::ssize_t>(t.atoms());
  const auto floatsize = static_cast<py::ssize_t>(sizeof(float));
  py::array_t<float> view({atoms, py::ssize_t{3}}, {3 * floatsize, floatsize},
                          t.positions().data(), self);
  view.attr("setflags")(py::arg("write") = false);
  return view;
}

py::list symbolsof(const tube& t) {
  const auto atoms = static_cast<py::ssize_t>(t.atoms());
  py::list symbols(atoms);
  py::str symbol(symbolof(t));
  for (py::ssize_t k = 0; k < atoms; ++k)
    PyList_SET_ITEM(symbols.ptr(), k, symbol.inc_ref().ptr());
  return symbols;
}

std::string reprof(const tube& t) {
  std::string text = "<zembrak.Tube " + symbolof(t) + " (" +
                     std::to_string(t.n()) + "," + std::to_string(t.m()) +
                     ") bond=" + shortest(t.bond()) +
                     " length=" + std::to_string(t.length()) +
                     " radius=" + shortest(t.radius()) +
                     " natoms=" + std::to_string(t.atoms());
  if (!t.messages().empty())
    text += " messages=" + std::to_string(t.messages().size());
  if (t.cells() != 0) text += " cells=" + std::to_string(t.cells());
  return text + ">";
}

// The library's cancel check for work done with the interpreter's lock
// released: it runs the interpreter's signal handlers, so that Ctrl-C
// stops the work with KeyboardInterrupt (or whatever a handler raises).
// Only the main thread runs them, and the lock is taken for a moment at
// most every `interval`, so that the work keeps its speed.
class signalwatch {
 public:
  static constexpr std::chrono::milliseconds interval{20};

  signalwatch() : mainthread(PyThread_get_thread_ident() == signalthread) {}

  // Notes the thread that runs the handlers: the main thread, and in a
  // child after fork() the thread that forked.
  static void watchsignals() {
    signalthread = py::module_::import("threading")
                       .attr("main_thread")()
                       .attr("ident")
                       .cast<unsigned long>();
    py::module_::import("os").attr("register_at_fork")(
        py::arg("after_in_child") = py::cpp_function(
            [] { signalthread = PyThread_get_thread_ident(); }));
  }

  zembrak::cancelcheck check() {
    if (!mainthread) return {};
    return {&asked, this};
  }

  // Runs `work(check())` with the lock released; when a handler's exception
  // stopped it, raises that exception in place of the cancelled failure.
  template <class Work>
  auto run(Work work) {
    try {
      py::gil_scoped_release unlocked;
      return work(check());
    } catch (const zembrak::error& failure) {
      if (failure.what_kind == zembrak::error::kind::cancelled && raised)
        throw *raised;
      throw;
    }
  }

 private:
  static bool asked(void* context) {
    auto& self = *static_cast<signalwatch*>(context);
    const auto now = std::chrono::steady_clock::now();
    if (now < self.next) return false;
    self.next = now + interval;
    py::gil_scoped_acquire locked;
    if (PyErr_CheckSignals() == 0) return false;
    self.raised.emplace();  // takes the handler's exception
    return true;
  }

  static inline std::atomic<unsigned long> signalthread{0};
  bool mainthread;
  std::chrono::steady_clock::time_point next{};
  std::optional<py::error_already_set> raised;
};

tube buildtube(int material, int n, int m, std::optional<float> bond,
               int length) {
  signalwatch watch;
  return watch.run([&](const zembrak::cancelcheck& cancel) {
    return zembrak::buildtube(material, n, m, bond, length, cancel);
  });
}

// Periodic tubes: whole periods of a screw map that repeats by a pure
// translation, and what the Tube tells of them.
tube buildperiodic(int material, int n, int m, std::optional<float> bond,
                   std::int64_t cells) {
  signalwatch watch;
  return watch.run([&](const zembrak::cancelcheck& cancel) {
    return zembrak::buildperiodictube(material, n, m, bond, cells, cancel);
  });
}

void defineperiodic(py::class_<tube>& tubeclass, py::module_& module) {
  tubeclass
      .def_property_readonly(
          "period",
          [](const tube& t) -> std::optional<double> {
            if (t.cells() == 0) return std::nullopt;
            return t.period();
          },
          "The length in angstrom by which a tube built with cells= repeats "
          "along z; None for a tube built by length.")
      .def_property_readonly(
          "cells",
          [](const tube& t) -> std::optional<std::int64_t> {
            if (t.cells() == 0) return std::nullopt;
            return t.cells();
          },
          "The number of periods of a tube built with cells=; None for a "
          "tube built by length.")
      .def_property_readonly(
          "warnings", [](const tube& t) { return t.warnings(); },
          "What the program would warn of for this tube (atoms at one "
          "place), each a sentence; usually empty.");
  module.def("build_periodic", &buildperiodic, py::arg("material"),
             py::arg("n"), py::arg("m"), py::arg("bond"), py::arg("cells"),
             "Builds whole periods of a tube from checked integer arguments; "
             "the GIL is released meanwhile, Ctrl-C stops it. Use "
             "zembrak.nanotube(cells=).");
}

// The Tubes of a caller's sequence, held in a tuple of the call's own for
// the whole call, so that they stay alive whatever other threads do to the
// sequence while the lock is released.
class heldtubes {
 public:
  explicit heldtubes(const py::sequence& sequence) : held(sequence) {
    tubes.reserve(held.size());
    for (const py::handle item : held) {
      if (!py::isinstance<tube>(item))
        throw py::type_error("expected a zembrak.Tube, not " +
                             std::string(Py_TYPE(item.ptr())->tp_name));
      tubes.push_back(&item.cast<const tube&>());
    }
  }

  std::span<const tube* const> all() const {
    return {tubes.data(), tubes.size()};
  }

 private:
  py::tuple held;
  std::vector<const tube*> tubes;
};

// The shift along x that write() gives each tube, as Python floats (each
// the single the writer adds).
std::vector<float> offsetsof(const py::sequence& sequence) {
  const heldtubes tubes(sequence);
  return zembrak::offsets(tubes.all());
}

// Where each tube stands: (x, y, z) each, checked by the Python layer; none
// given, side by side as the program places them.
using shifts = std::optional<std::vector<std::array<float, 3>>>;

zembrak::scene sceneof(const heldtubes& tubes, const shifts& placements) {
  if (!placements) return zembrak::sidebyside(tubes.all());
  zembrak::scene placed;
  placed.tubes.assign(tubes.all().begin(), tubes.all().end());
  for (const std::array<float, 3>& at : *placements)
    placed.placements.push_back({at[0], at[1], at[2]});
  return placed;
}

void writetubes(const py::bytes& path, const py::sequence& sequence,
                const shifts& placements) {
  const std::string name = path;
  const heldtubes tubes(sequence);
  const zembrak::scene placed = sceneof(tubes, placements);
  signalwatch watch;
  watch.run([&](const zembrak::cancelcheck& cancel) {
    zembrak::write(placed, name, cancel);
  });
}

// OSError(errno, strerror, filename) picks the subclass for the number
// (FileNotFoundError for ENOENT), as Python's own open() does.
void raisefileerror(const zembrak::error& failure) {
  if (failure.errnum == 0) {
    PyErr_SetString(PyExc_OSError, failure.what());
    return;
  }
  py::object filename =
      py::reinterpret_steal<py::object>(PyUnicode_DecodeFSDefaultAndSize(
          failure.filename.data(),
          static_cast<Py_ssize_t>(failure.filename.size())));
  if (!filename) return;  // the decoder's own exception stands instead
  try {
    py::object exception = py::handle(PyExc_OSError)(
        failure.errnum, std::strerror(failure.errnum), filename);
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.ptr())),
                    exception.ptr());
  } catch (py::error_already_set& unmade) {
    unmade.restore();
  }
}

void raiseerror(const zembrak::error& failure) {
  switch (failure.what_kind) {
    case zembrak::error::kind::invalid:
      PyErr_SetString(PyExc_ValueError, failure.what());
      return;
    case zembrak::error::kind::memory:
      PyErr_SetString(PyExc_MemoryError, failure.what());
      return;
    case zembrak::error::kind::file:
      raisefileerror(failure);
      return;
    default:  // the face reads no answers, so no input failure reaches here
      PyErr_SetString(PyExc_RuntimeError, failure.what());
      return;
  }
}

// Bonds, angles and dihedrals, and the LAMMPS data file.

// An (rows, columns) int64 array over the vector's own storage, which the
// array's base keeps alive: no copy of a list that may hold millions.
py::array_t<std::int64_t> arrayof(std::vector<std::int64_t>&& values,
                                  py::ssize_t columns) {
  auto* held = new std::vector<std::int64_t>(std::move(values));
  py::capsule owner(
      held, [](void* p) { delete static_cast<std::vector<std::int64_t>*>(p); });
  const auto rows = static_cast<py::ssize_t>(held->size()) / columns;
  const auto size = static_cast<py::ssize_t>(sizeof(std::int64_t));
  return py::array_t<std::int64_t>({rows, columns}, {columns * size, size},
                                   held->data(), owner);
}

// The images of the bonds as (M, 3) integers: 0, 0 and the periods along z.
py::array_t<std::int64_t> imagesof(const std::vector<std::int8_t>& images) {
  std::vector<std::int64_t> rows(3 * images.size(), 0);
  for (std::size_t k = 0; k < images.size(); ++k) rows[3 * k + 2] = images[k];
  return arrayof(std::move(rows), 3);
}

// (bonds, images, angles, dihedrals) of the tubes together, numbered as the
// files list their atoms; angles and dihedrals only when asked (else None).
py::tuple topologyof(const py::sequence& sequence, bool withangles,
                     bool withdihedrals) {
  const heldtubes tubes(sequence);
  zembrak::bondlist bonds;
  zembrak::anglelist angles;
  zembrak::dihedrallist dihedrals;
  signalwatch watch;
  watch.run([&](const zembrak::cancelcheck& cancel) {
    bonds = zembrak::bonds(tubes.all(), cancel);
    std::int64_t atoms = 0;
    for (const tube* t : tubes.all()) atoms += t->atoms();
    if (withangles) angles = zembrak::angles(bonds, atoms, cancel);
    if (withdihedrals) dihedrals = zembrak::dihedrals(bonds, atoms, cancel);
  });
  py::object anglearray = py::none(), dihedralarray = py::none();
  if (withangles) anglearray = arrayof(std::move(angles.atoms), 3);
  if (withdihedrals) dihedralarray = arrayof(std::move(dihedrals.atoms), 4);
  py::array_t<std::int64_t> images = imagesof(bonds.images);
  return py::make_tuple(arrayof(std::move(bonds.atoms), 2), images, anglearray,
                        dihedralarray);
}

void writelammps(const py::bytes& path, const py::sequence& sequence,
                 const std::string& style, bool bonds, bool angles,
                 bool dihedrals, double vacuum, const shifts& placements,
                 const std::string& forcefield) {
  std::string name = path;
  const heldtubes tubes(sequence);
  const zembrak::scene placed = sceneof(tubes, placements);
  zembrak::lammpsoptions how;
  how.style = zembrak::lammpsstyle(style);
  how.bonds = bonds;
  how.angles = angles;
  how.dihedrals = dihedrals;
  how.vacuum = vacuum;
  how.forcefield = forcefield;
  signalwatch watch;
  watch.run([&](const zembrak::cancelcheck& cancel) {
    zembrak::writelammps(placed, name, how, cancel);
  });
}

void writegromacs(const py::bytes& path, const py::sequence& sequence,
                  const std::string& forcefield, double vacuum,
                  const shifts& placements) {
  const std::string name = path;
  const heldtubes tubes(sequence);
  const zembrak::scene placed = sceneof(tubes, placements);
  zembrak::gromacsoptions how;
  how.forcefield = forcefield;
  how.vacuum = vacuum;
  signalwatch watch;
  watch.run([&](const zembrak::cancelcheck& cancel) {
    zembrak::writegromacs(placed, name, how, cancel);
  });
}

void writepsf(const py::bytes& path, const py::sequence& sequence,
              const std::string& forcefield, double vacuum,
              const shifts& placements) {
  const std::string name = path;
  const heldtubes tubes(sequence);
  const zembrak::scene placed = sceneof(tubes, placements);
  zembrak::psfoptions how;
  how.forcefield = forcefield;
  how.vacuum = vacuum;
  signalwatch watch;
  watch.run([&](const zembrak::cancelcheck& cancel) {
    zembrak::writepsf(placed, name, how, cancel);
  });
}

}  // namespace

PYBIND11_MODULE(_zembrak, module) {
  module.doc() = "The compiled core of the zembrak package; use zembrak.";
  module.attr("MAXINDEX") = zembrak::maxindex;
  py::list materials;
  for (const zembrak::material& kind : zembrak::materials) {
    py::dict entry;
    entry["code"] = kind.code;
    entry["symbol"] = std::string(kind.symbol);
    entry["name"] = std::string(kind.name);
    // 1.42, as shortest() shows it, which is 1.42f again in single precision
    const std::string bond = shortest(kind.bondlength);
    double shown = 0.0;
    std::from_chars(bond.data(), bond.data() + bond.size(), shown);
    entry["bond"] = shown;
    entry["atoms_per_site"] = kind.atomspersite;
    entry["lattice"] = std::string(zembrak::latticename(kind.sheet));
    entry["atomic_number"] = kind.atomicnumber;
    entry["mass"] = kind.mass;
    materials.append(entry);
  }
  module.attr("MATERIALS") = py::tuple(materials);
  module.attr("FORCEFIELDS") = py::tuple(py::cast(zembrak::forcefields()));
  signalwatch::watchsignals();

  py::register_exception_translator([](std::exception_ptr pending) {
    try {
      if (pending) std::rethrow_exception(pending);
    } catch (const zembrak::error& failure) {
      raiseerror(failure);
    }
  });

  py::class_<tube> tubeclass(
      module, "Tube",
      "One generated nanotube: its description, its radius and "
      "its atoms. Made by zembrak.nanotube().");
  // Made only by the library: an instance without a tube is refused where
  // it would be made. The library's own instances are made without
  // __new__, so they are not refused.
  tubeclass.attr("__new__") = py::cpp_function(
      [](const py::args&, const py::kwargs&) {
        throw py::type_error(
            "zembrak.Tube cannot be made directly: use zembrak.nanotube()");
      },
      py::name("__new__"));
  tubeclass
      .def_property_readonly("positions", &positionsof,
                             "Read-only float32 array (natoms, 3) of x, y, z "
                             "in angstrom, in the XYZ file's atom order; a "
                             "view of the tube's own storage.")
      .def_property_readonly(
          "symbol", &symbolof,
          "The element symbol of every atom: \"C\", \"Si\" or \"B\".")
      .def_property_readonly("symbols", &symbolsof,
                             "The symbol of each atom, a list of natoms.")
      .def_property_readonly(
          "material", [](const tube& t) { return t.material(); },
          "The material code, its \"code\" in MATERIALS.")
      .def_property_readonly(
          "n", [](const tube& t) { return t.n(); }, "The first chiral index.")
      .def_property_readonly(
          "m", [](const tube& t) { return t.m(); }, "The second chiral index.")
      .def_property_readonly(
          "bond", [](const tube& t) { return static_cast<double>(t.bond()); },
          "The bond length in angstrom, the single-precision value used.")
      .def_property_readonly(
          "length", [](const tube& t) { return t.length(); },
          "The length in atom layers past the first (length + 1 layers).")
      .def_property_readonly(
          "radius",
          [](const tube& t) { return static_cast<double>(t.radius()); },
          "The radius in angstrom, the single-precision value computed.")
      .def_property_readonly(
          "natoms", [](const tube& t) { return t.atoms(); },
          "The number of atoms.")
      .def_property_readonly(
          "layer_step",
          [](const tube& t) { return static_cast<double>(t.layerstep()); },
          "The distance in angstrom along z from each layer to the next.")
      .def_property_readonly(
          "turn", [](const tube& t) { return static_cast<double>(t.turn()); },
          "The angle in radians by which each layer is turned against the "
          "one below, counted as atan2(y, x) counts azimuths.")
      .def_property_readonly(
          "messages", [](const tube& t) { return t.messages(); },
          "The root finder's messages for this tube, in order; usually "
          "empty.")
      .def("__repr__", &reprof);
  defineperiodic(tubeclass, module);

  module.def("build", &buildtube, py::arg("material"), py::arg("n"),
             py::arg("m"), py::arg("bond"), py::arg("length"),
             "Builds a tube from checked integer arguments; the GIL is "
             "released meanwhile. Use zembrak.nanotube().");
  module.def("offsets", &offsetsof, py::arg("tubes"),
             "The shift along x that write() gives each tube, so that they "
             "stand side by side. Use zembrak.to_atoms().");
  module.def("write", &writetubes, py::arg("path"), py::arg("tubes"),
             py::arg("placements") = py::none(),
             "Writes the XYZ file at the encoded path and its .info table, "
             "the tubes side by side or at the (x, y, z) placements; the GIL "
             "is released meanwhile. Use zembrak.write().");

  // Bonds, angles and dihedrals, and the LAMMPS data file.
  module.def("topology", &topologyof, py::arg("tubes"), py::arg("angles"),
             py::arg("dihedrals"),
             "Returns (bonds, images, angles, dihedrals) of the tubes "
             "together; the GIL is released meanwhile, Ctrl-C stops it. Use "
             "zembrak.topology().");
  module.def("write_lammps", &writelammps, py::arg("path"), py::arg("tubes"),
             py::arg("atom_style"), py::arg("bonds"), py::arg("angles"),
             py::arg("dihedrals"), py::arg("vacuum"),
             py::arg("placements") = py::none(),
             py::arg("forcefield") = std::string(),
             "Writes a LAMMPS data file (and with a force field its input "
             "file) at the encoded path; the GIL is "
             "released meanwhile, Ctrl-C stops it. Use "
             "zembrak.write_lammps().");
  module.def("write_gromacs", &writegromacs, py::arg("path"), py::arg("tubes"),
             py::arg("forcefield"), py::arg("vacuum"),
             py::arg("placements") = py::none(),
             "Writes NAME.top, NAME.gro and NAME.mdp at the encoded path of "
             "the .top; the GIL is released meanwhile, Ctrl-C stops it. Use "
             "zembrak.write_gromacs().");
  module.def("write_psf", &writepsf, py::arg("path"), py::arg("tubes"),
             py::arg("forcefield"), py::arg("vacuum"),
             py::arg("placements") = py::none(),
             "Writes NAME.psf, NAME.pdb and NAME.prm at the encoded path of "
             "the .psf; the GIL is released meanwhile, Ctrl-C stops it. Use "
             "zembrak.write_psf().");
}
