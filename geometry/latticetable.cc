#include "geometry/latticetable.h"

#include <cmath>
#include <cstddef>
#include <numbers>

#include "geometry/HexagonalHolesStructure.h"
#include "geometry/HexagonalStructure.h"
#include "geometry/PrismicStructure.h"
#include "geometry/class_hexholespsi.h"
#include "geometry/class_hexpsi.h"
#include "geometry/class_prismpsi.h"

namespace zembrak::latticetable {

namespace {

// The honeycomb: A(i, j) to B(i, j), B(i - 1, j) and B(i, j - 1), three
// bonds an atom. The square: (i, j) to (i + 1, j) and (i, j + 1), four an
// atom. The triangle: (i, j) to (i + 1, j), (i, j + 1) and (i - 1, j + 1),
// six an atom.
constexpr sheetbond honeycombbonds[] = {
    {0, 1, 0, 0}, {0, 1, -1, 0}, {0, 1, 0, -1}};
constexpr sheetbond squarebonds[] = {{0, 0, 1, 0}, {0, 0, 0, 1}};
constexpr sheetbond trianglebonds[] = {
    {0, 0, 1, 0}, {0, 0, 0, 1}, {0, 0, -1, 1}};

// By zembrak::lattice, and by psi kind code less one.
constexpr std::array<entry, 3> table = {{
    {zembrak::lattice::honeycomb,
     sharedtypes::hexagonal,
     class_hexpsi::evaluate,
     HexagonalStructure::gethexatomsxyz,
     HexagonalStructure::getneighbours,
     honeycombbonds,
     {2, 1, 2},
     std::numbers::sqrt3,
     PeriodicStructure::gethoneycombmap},
    {zembrak::lattice::square,
     sharedtypes::prismic,
     class_prismpsi::evaluate,
     PrismicStructure::getprismicatomsxyz,
     PrismicStructure::getneighbours,
     squarebonds,
     {1, 0, 1},
     1.0,
     PeriodicStructure::getsquaremap},
    {zembrak::lattice::triangular,
     sharedtypes::hexagonalholes,
     class_hexholespsi::evaluate,
     HexagonalHolesStructure::gethexholesatomsxyz,
     HexagonalHolesStructure::getneighbours,
     trianglebonds,
     {2, 1, 2},
     1.0,
     PeriodicStructure::gettrianglemap},
}};

constexpr bool ordered() {
  for (std::size_t k = 0; k < table.size(); ++k)
    if (table[k].sheet != static_cast<zembrak::lattice>(k) ||
        table[k].strategy != static_cast<std::int32_t>(k + 1))
      return false;
  return table.size() == zembrak::sheets.size();
}
static_assert(ordered());

}  // namespace

const entry& of(zembrak::lattice sheet) {
  return table[static_cast<std::size_t>(sheet)];
}

const entry* ofmaterial(std::int32_t code) {
  const zembrak::material* kind = zembrak::findmaterial(code);
  return kind != nullptr ? &of(kind->sheet) : nullptr;
}

const entry* ofstrategy(std::int32_t strategy) {
  if (strategy < 1 || strategy > static_cast<std::int32_t>(table.size()))
    return nullptr;
  return &table[static_cast<std::size_t>(strategy - 1)];
}

// |n a1 + m a2|^2 = (g11 n^2 + 2 g12 n m + g22 m^2) / g11 |a1|^2, with the
// metric g in its whole unit.
double flatcircumference(zembrak::lattice sheet, std::int32_t n, std::int32_t m,
                         double bond) {
  const entry& e = of(sheet);
  const double nn = n, mm = m;
  const auto g = [&](std::size_t k) {
    return static_cast<double>(e.metric[k]);
  };
  return e.step * bond *
         std::sqrt((g(0) * nn * nn + 2.0 * g(1) * nn * mm + g(2) * mm * mm) /
                   g(0));
}

}  // namespace zembrak::latticetable
