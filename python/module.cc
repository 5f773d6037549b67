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
#include <tuple>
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

// 1.42 for 1.42f, as shortest() shows it, which is 1.42f again in single
// precision.
double shownas(float value) {
  const std::string text = shortest(value);
  double shown = 0.0;
  std::from_chars(text.data(), text.data() + text.size(), shown);
  return shown;
}

// The symbol of each atom, one str object for each species.
py::list symbolsof(const tube& t) {
  const std::vector<const zembrak::species*> each = t.atomspecies();
  py::list symbols(static_cast<py::ssize_t>(each.size()));
  const zembrak::species* last = nullptr;
  py::str symbol;
  for (std::size_t k = 0; k < each.size(); ++k) {
    if (each[k] != last) {
      last = each[k];
      symbol = py::str(std::string(last->symbol));
    }
    PyList_SET_ITEM(symbols.ptr(), static_cast<py::ssize_t>(k),
                    symbol.inc_ref().ptr());
  }
  return symbols;
}

// The atomic number of each atom, an int array of natoms.
py::array_t<int> numbersof(const tube& t) {
  const std::vector<const zembrak::species*> each = t.atomspecies();
  py::array_t<int> numbers(static_cast<py::ssize_t>(each.size()));
  int* out = numbers.mutable_data();
  for (std::size_t k = 0; k < each.size(); ++k) out[k] = each[k]->atomicnumber;
  return numbers;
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
  if (t.ends() == zembrak::endcaps::trim) text += " ends=trim";
  if (t.ends() == zembrak::endcaps::hydrogen) text += " ends=H";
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
    return {&asked, this, &interrupted};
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
    return self.handlersraised();
  }

  // After a signal interrupted a wait for a file: the handler's C part has
  // run, and the work may wait again for good, so its Python part runs now,
  // however soon after the last.
  static bool interrupted(void* context) {
    return static_cast<signalwatch*>(context)->handlersraised();
  }

  bool handlersraised() {
    py::gil_scoped_acquire locked;
    if (PyErr_CheckSignals() == 0) return false;
    raised.emplace();  // takes the handler's exception
    return true;
  }

  static inline std::atomic<unsigned long> signalthread{0};
  bool mainthread;
  std::chrono::steady_clock::time_point next{};
  std::optional<py::error_already_set> raised;
};

// The ends by their Python names: None, "trim", "H".
zembrak::endcaps endsnamed(const std::optional<std::string>& ends) {
  if (!ends) return zembrak::endcaps::open;
  if (*ends == "trim") return zembrak::endcaps::trim;
  if (*ends == "H") return zembrak::endcaps::hydrogen;
  throw py::value_error("ends must be None, \"trim\" or \"H\"");
}

tube buildtube(int material, int n, int m, std::optional<float> bond,
               int length, const std::optional<std::string>& ends,
               std::optional<float> hydrogenbond) {
  const zembrak::endcaps how = endsnamed(ends);
  signalwatch watch;
  return watch.run([&](const zembrak::cancelcheck& cancel) {
    tube built = zembrak::buildtube(material, n, m, bond, length, cancel);
    if (how == zembrak::endcaps::open && !hydrogenbond) return built;
    return zembrak::withends(std::move(built), how, hydrogenbond);
  });
}

tube buildspanning(int material, int n, int m, std::optional<float> bond,
                   double angstrom, const std::optional<std::string>& ends,
                   std::optional<float> hydrogenbond) {
  const zembrak::endcaps how = endsnamed(ends);
  signalwatch watch;
  return watch.run([&](const zembrak::cancelcheck& cancel) {
    tube built =
        zembrak::buildtubespanning(material, n, m, bond, angstrom, cancel);
    if (how == zembrak::endcaps::open && !hydrogenbond) return built;
    return zembrak::withends(std::move(built), how, hydrogenbond);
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

tube buildscaled(int material, int n, int m, std::optional<float> bond,
                 std::int64_t cells, double cell) {
  signalwatch watch;
  return watch.run([&](const zembrak::cancelcheck& cancel) {
    return zembrak::buildscaledtube(material, n, m, bond, cells, cell, cancel);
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
          "strain", [](const tube& t) { return t.strain(); },
          "The scale along the axis less 1 of a tube built with period=: "
          "its cell's length against that of its exact periods; 0.0 for "
          "every other tube.")
      .def_property_readonly(
          "warnings", [](const tube& t) { return t.warnings(); },
          "What the program would warn of for this tube (atoms at one "
          "place) and the strain of one built with period=, each a "
          "sentence; usually empty.");
  module.def("build_periodic", &buildperiodic, py::arg("material"),
             py::arg("n"), py::arg("m"), py::arg("bond"), py::arg("cells"),
             "Builds whole periods of a tube from checked integer arguments; "
             "the GIL is released meanwhile, Ctrl-C stops it. Use "
             "zembrak.nanotube(cells=).");
  module.def("build_scaled", &buildscaled, py::arg("material"), py::arg("n"),
             py::arg("m"), py::arg("bond"), py::arg("cells"), py::arg("cell"),
             "Builds whole periods of a tube scaled along its axis to a cell "
             "of the given length; the GIL is released meanwhile, Ctrl-C "
             "stops it. Use zembrak.nanotube(cells=, period=).");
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

// The images of the bonds as (M, 3) integers, 0, 0 and the periods along z,
// made with the lock released: a fill of gigabytes, asked about every 64
// thousand rows, its bytes checked against the machine first.
// The rows' block is not cleared first: each row is written once.
std::unique_ptr<std::int64_t[]> imagerows(
    const std::vector<std::int8_t>& images,
    const zembrak::cancelcheck& cancel) {
  zembrak::checkmemory(24 * static_cast<std::uint64_t>(images.size()));
  std::unique_ptr<std::int64_t[]> rows(new std::int64_t[3 * images.size()]);
  constexpr std::size_t every = std::size_t{1} << 16;
  for (std::size_t first = 0; first < images.size(); first += every) {
    if (cancel.fn != nullptr && cancel.fn(cancel.context))
      throw zembrak::error(zembrak::error::kind::cancelled, "cancelled");
    const std::size_t last = std::min(images.size(), first + every);
    for (std::size_t k = first; k < last; ++k) {
      rows[3 * k] = 0;
      rows[3 * k + 1] = 0;
      rows[3 * k + 2] = images[k];
    }
  }
  return rows;
}

// The lists a call asks for: the bonds are made for any of them and kept
// only when asked.
struct listsasked {
  bool bonds, images, angles, dihedrals;
};

// The most bytes the lists asked for can take together, from the most bonds
// an atom has on its lattice: the lists (the bonds with their int8 images),
// and the adjacency the angles and dihedrals are made from, one at a time.
// Exact for periodic tubes; for tubes built by length a little over, by the
// bonds their open ends lack.
std::uint64_t listbytes(std::span<const tube* const> tubes,
                        const listsasked& asked) {
  std::uint64_t atoms = 0, bonds = 0, angles = 0, dihedrals = 0;
  for (const tube* t : tubes) {
    const auto n = static_cast<std::uint64_t>(t->atoms());
    const auto d = static_cast<std::uint64_t>(
        zembrak::factsof(t->kind().sheet).neighbours);
    atoms += n;
    bonds += n * d / 2;
    angles += n * d * (d - 1) / 2;
    dihedrals += n * d / 2 * (d - 1) * (d - 1);
  }
  std::uint64_t total = 17 * bonds + (asked.images ? 24 * bonds : 0);
  if (asked.angles) total += 24 * angles;
  if (asked.dihedrals) total += 32 * dihedrals;
  if (asked.angles || asked.dihedrals) total += 16 * atoms + 18 * bonds;
  return total;
}

// (bonds, images, angles, dihedrals) of the tubes together, numbered as the
// files list their atoms; each only when asked (else None). Their bytes are
// checked against the machine before any is made. Every list is
// made, and every one not returned freed, with the lock released, so that a
// failure or a stop gives its memory back there too.
py::tuple topologyof(const py::sequence& sequence, listsasked asked) {
  const heldtubes tubes(sequence);
  struct made {
    zembrak::bondlist bonds;
    std::unique_ptr<std::int64_t[]> images;  // count rows of 3
    std::int64_t count = 0;
    zembrak::anglelist angles;
    zembrak::dihedrallist dihedrals;
  } lists;
  signalwatch watch;
  watch.run([&](const zembrak::cancelcheck& cancel) {
    try {
      zembrak::checkmemory(listbytes(tubes.all(), asked));
      lists.bonds = zembrak::bonds(tubes.all(), cancel);
      std::int64_t atoms = 0;
      for (const tube* t : tubes.all()) atoms += t->atoms();
      if (asked.angles)
        lists.angles = zembrak::angles(lists.bonds, atoms, cancel);
      if (asked.dihedrals)
        lists.dihedrals = zembrak::dihedrals(lists.bonds, atoms, cancel);
      if (asked.images) lists.images = imagerows(lists.bonds.images, cancel);
      lists.count = lists.bonds.count();
      std::vector<std::int8_t>().swap(lists.bonds.images);
      if (!asked.bonds) std::vector<std::int64_t>().swap(lists.bonds.atoms);
    } catch (...) {
      lists = made{};
      throw;
    }
  });
  const auto arrayif = [](bool wanted, std::vector<std::int64_t>& values,
                          py::ssize_t columns) -> py::object {
    if (!wanted) return py::none();
    return arrayof(std::move(values), columns);
  };
  py::object images = py::none();
  if (asked.images) {
    const auto rows = static_cast<py::ssize_t>(lists.count);
    std::int64_t* const block = lists.images.release();
    py::capsule owner(block,
                      [](void* p) { delete[] static_cast<std::int64_t*>(p); });
    const auto size = static_cast<py::ssize_t>(sizeof(std::int64_t));
    images = py::array_t<std::int64_t>({rows, py::ssize_t{3}}, {3 * size, size},
                                       block, owner);
  }
  return py::make_tuple(arrayif(asked.bonds, lists.bonds.atoms, 2), images,
                        arrayif(asked.angles, lists.angles.atoms, 3),
                        arrayif(asked.dihedrals, lists.dihedrals.atoms, 4));
}

// The edges a, b, c of a scene's cell, nine numbers row by row; none: open
// but for periodic tubes.
using celledges = std::optional<std::array<double, 9>>;

void writelammps(const py::bytes& path, const py::sequence& sequence,
                 const std::string& style, bool bonds, bool angles,
                 bool dihedrals, double vacuum, const shifts& placements,
                 const celledges& cell, const std::string& forcefield) {
  std::string name = path;
  const heldtubes tubes(sequence);
  zembrak::scene placed = sceneof(tubes, placements);
  if (cell) {
    const std::array<double, 9>& e = *cell;
    placed.cell = {{e[0], e[1], e[2]}, {e[3], e[4], e[5]}, {e[6], e[7], e[8]}};
  }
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

// Multi-walled tubes and bundles.

// A wall as Python gives it: (material code, n, m, bond or None).
using wallentry = std::tuple<int, int, int, std::optional<float>>;

zembrak::wallspec wallof(const wallentry& entry) {
  return {std::get<0>(entry), std::get<1>(entry), std::get<2>(entry),
          std::get<3>(entry)};
}

zembrak::walllength lengthof(std::int64_t cells, int layers, double angstrom,
                             double maxstrain) {
  zembrak::walllength length;
  length.cells = cells;
  length.layers = layers;
  length.angstrom = angstrom;
  length.maxstrain = maxstrain;
  return length;
}

// (walls, cell, warnings) of a multi-walled tube, its walls Tubes of their
// own.
py::tuple wallsof(zembrak::multiwalltube&& built) {
  const double cell = built.cell;
  std::vector<std::string> warnings = std::move(built.warnings);
  py::list walls;
  for (tube& wall : built.walls) walls.append(py::cast(std::move(wall)));
  return py::make_tuple(walls, cell, warnings);
}

py::tuple multiwallof(const std::vector<wallentry>& entries, std::int64_t cells,
                      int layers, double angstrom, double maxstrain) {
  std::vector<zembrak::wallspec> walls;
  for (const wallentry& entry : entries) walls.push_back(wallof(entry));
  const zembrak::walllength length =
      lengthof(cells, layers, angstrom, maxstrain);
  signalwatch watch;
  return wallsof(watch.run([&](const zembrak::cancelcheck& cancel) {
    return zembrak::multiwall(walls, length, cancel);
  }));
}

py::tuple multiwallaroundof(const wallentry& inner, int walls, double spacing,
                            std::int64_t cells, int layers, double angstrom,
                            double maxstrain) {
  const zembrak::walllength length =
      lengthof(cells, layers, angstrom, maxstrain);
  signalwatch watch;
  return wallsof(watch.run([&](const zembrak::cancelcheck& cancel) {
    return zembrak::multiwallaround(wallof(inner), walls, spacing, length,
                                    cancel);
  }));
}

// (placements, edges) of a bundle of the unit's tubes: (x, y, z) of each
// copy of each tube, copy by copy, and the cell's nine numbers.
py::tuple bundleof(const py::sequence& sequence, const shifts& placements,
                   double cellc, int rows, int cols, double gap) {
  const heldtubes tubes(sequence);
  zembrak::scene unit = sceneof(tubes, placements);
  unit.cell.c = {0.0, 0.0, cellc};
  const zembrak::scene placed = zembrak::bundle(unit, rows, cols, gap);
  std::vector<std::array<float, 3>> places;
  for (const zembrak::placement& at : placed.placements)
    places.push_back({at.x, at.y, at.z});
  const zembrak::cell& c = placed.cell;
  return py::make_tuple(
      places, std::array<double, 9>{c.a[0], c.a[1], c.a[2], c.b[0], c.b[1],
                                    c.b[2], c.c[0], c.c[1], c.c[2]});
}

void defineassemblies(py::module_& module) {
  module.def("multiwall", &multiwallof, py::arg("walls"), py::arg("cells"),
             py::arg("layers"), py::arg("angstrom"), py::arg("max_strain"),
             "Builds the walls of a multi-walled tube; the GIL is released "
             "meanwhile. Use zembrak.multiwall().");
  module.def("multiwall_around", &multiwallaroundof, py::arg("inner"),
             py::arg("walls"), py::arg("spacing"), py::arg("cells"),
             py::arg("layers"), py::arg("angstrom"), py::arg("max_strain"),
             "Chooses and builds walls around an inner tube; the GIL is "
             "released meanwhile. Use zembrak.multiwall(walls=).");
  module.def("bundle", &bundleof, py::arg("tubes"), py::arg("placements"),
             py::arg("cell_c"), py::arg("rows"), py::arg("cols"),
             py::arg("gap"),
             "The placements and the cell of a bundle of copies of the "
             "tubes. Use zembrak.bundle().");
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
    entry["bond"] = shownas(kind.bondlength);
    entry["atoms_per_site"] = zembrak::atomspersite(kind);
    entry["lattice"] = std::string(zembrak::latticename(kind.sheet));
    entry["chiral_periodic"] = zembrak::factsof(kind.sheet).chiralperiodic;
    py::list sublattices;
    for (std::int32_t a = 0; a < zembrak::atomspersite(kind); ++a) {
      const zembrak::species& on = kind.sublattice[static_cast<std::size_t>(a)];
      py::dict species;
      species["symbol"] = std::string(on.symbol);
      species["atomic_number"] = on.atomicnumber;
      species["mass"] = on.mass;
      species["bond_h"] = shownas(on.hydrogenbond);
      sublattices.append(species);
    }
    entry["species"] = py::tuple(sublattices);
    // those of the first sublattice's species: the material's own for a
    // material of one species, boron's for boron nitride
    entry["atomic_number"] = kind.sublattice[0].atomicnumber;
    entry["mass"] = kind.sublattice[0].mass;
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
          "The material's symbol, \"C\", \"Si\", \"B\" or \"BN\": the "
          "element of every lattice atom but for boron nitride's; each "
          "atom's own is in symbols.")
      .def_property_readonly("symbols", &symbolsof,
                             "The symbol of each atom, a list of natoms.")
      .def_property_readonly("numbers", &numbersof,
                             "The atomic number of each atom, an int array "
                             "of natoms.")
      .def_property_readonly(
          "ends",
          [](const tube& t) -> std::optional<std::string> {
            switch (t.ends()) {
              case zembrak::endcaps::trim:
                return "trim";
              case zembrak::endcaps::hydrogen:
                return "H";
              default:
                return std::nullopt;
            }
          },
          "How the ends were finished: \"trim\", \"H\", or None for "
          "the ends the lattice leaves.")
      .def_property_readonly(
          "trimmed", [](const tube& t) { return t.trimmed(); },
          "The lattice atoms trimmed from the ends (0 with open ends).")
      .def_property_readonly(
          "hydrogens", [](const tube& t) { return t.hydrogens(); },
          "The hydrogens that cap the ends, the last atoms (0 but for "
          "ends=\"H\").")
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
             py::arg("ends") = py::none(), py::arg("bond_h") = py::none(),
             "Builds a tube from checked integer arguments; the GIL is "
             "released meanwhile. Use zembrak.nanotube().");
  module.def("build_spanning", &buildspanning, py::arg("material"),
             py::arg("n"), py::arg("m"), py::arg("bond"), py::arg("angstrom"),
             py::arg("ends") = py::none(), py::arg("bond_h") = py::none(),
             "Builds a tube by length whose atoms span about that many "
             "angstrom; the GIL is released meanwhile. Use "
             "zembrak.nanotube(length_A=).");
  module.def("offsets", &offsetsof, py::arg("tubes"),
             "The shift along x that write() gives each tube, so that they "
             "stand side by side. Use zembrak.to_atoms().");
  module.def("write", &writetubes, py::arg("path"), py::arg("tubes"),
             py::arg("placements") = py::none(),
             "Writes the XYZ file at the encoded path and its .info table, "
             "the tubes side by side or at the (x, y, z) placements; the GIL "
             "is released meanwhile. Use zembrak.write().");

  // Bonds, angles and dihedrals, and the LAMMPS data file.
  module.def(
      "topology",
      [](const py::sequence& tubes, bool angles, bool dihedrals, bool bonds,
         bool images) {
        return topologyof(tubes, {bonds, images, angles, dihedrals});
      },
      py::arg("tubes"), py::arg("angles"), py::arg("dihedrals"),
      py::arg("bonds") = true, py::arg("images") = true,
      "Returns (bonds, images, angles, dihedrals) of the tubes together, "
      "None for each not asked; the GIL is released meanwhile, Ctrl-C stops "
      "it. Use zembrak.topology().");
  module.def("write_lammps", &writelammps, py::arg("path"), py::arg("tubes"),
             py::arg("atom_style"), py::arg("bonds"), py::arg("angles"),
             py::arg("dihedrals"), py::arg("vacuum"),
             py::arg("placements") = py::none(), py::arg("cell") = py::none(),
             py::arg("forcefield") = std::string(),
             "Writes a LAMMPS data file (and with a force field its input "
             "file) at the encoded path; the GIL is released meanwhile, "
             "Ctrl-C stops it. Use zembrak.write_lammps().");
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
  defineassemblies(module);
}
