#include "geometry/tubecheck.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "geometry/neighbourgrid.h"

namespace zembrak::tubecheck {

namespace {

using class_nanotube::xyzarray;

// The shortest text that reads back as the same float; the non-finite
// values spelled as the XYZ file spells them.
std::string number(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0.0f ? "-Inf" : "Inf";
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

// Counted on the bits so that the loop stays a plain integer loop the
// compiler vectorises.
std::uint64_t countnonfinite(const float* values, std::size_t count) {
  std::uint64_t bad = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(values[k]);
    bad += (bits & 0x7f800000u) == 0x7f800000u ? 1u : 0u;
  }
  return bad;
}

// Returns the number of coordinates that are NaN or infinite, reading only
// the first and the last layer when both are finite. Every coordinate is a
// cosine or sine of an angle times the radius, or a height, and the angle
// and the height are products of per-tube constants with the layer (and a
// bounded offset of the position): a constant that is not finite spoils
// every layer, the first included, and a product that overflows is largest
// in the last layer. So a tube of millions of atoms is not read once more
// just to find it sound.
std::uint64_t nonfinite(const xyzarray& xyz) {
  const std::size_t layer =
      static_cast<std::size_t>(xyz.atoms * xyz.positions * 3);
  const std::size_t size = xyz.size();
  const float* p = xyz.data.get();
  if (layer == 0 || layer > size) return countnonfinite(p, size);
  if (countnonfinite(p, layer) == 0 &&
      countnonfinite(p + (size - layer), layer) == 0)
    return 0;
  return countnonfinite(p, size);
}

// Returns the numbers (from 1) of two atoms that lie within `tolerance` of
// each other, or {0, 0}.
//
// Every lattice places layer i + 1 by one screw motion of layer i, the same
// turn and the same rise for every atom, so the tube is layer 0 moved i
// times. Two atoms in layers i <= i' therefore lie as far apart as their
// copies in layers 0 and i' - i, and a coincidence anywhere shows up between
// layer 0 and some layer k. Their heights differ by k times the rise less
// the spread of heights within layer 0, so only the layers up to that
// spread over the rise need to be compared with layer 0. That is two or
// three layers for most tubes, and the first layers are also where the
// single-precision angles are closest to the exact ones.
std::array<std::int64_t, 2> coincidence(const xyzarray& xyz, double tolerance) {
  const std::int64_t perlayer = xyz.atoms * xyz.positions;
  const float* p = xyz.data.get();
  const auto z = [p](std::int64_t atom) {
    return static_cast<double>(p[3 * atom + 2]);
  };
  constexpr double infinity = std::numeric_limits<double>::infinity();
  double low = infinity, high = -infinity;
  for (std::int64_t a = 0; a < perlayer; ++a) {
    if (!std::isfinite(z(a))) continue;
    low = std::min(low, z(a));
    high = std::max(high, z(a));
  }
  if (!(low <= high)) return {0, 0};
  double rise = 0.0;
  for (std::int64_t a = 0; a < perlayer && xyz.layers > 1; ++a) {
    const double step = z(perlayer + a) - z(a);
    if (std::isfinite(step)) {
      rise = std::fabs(step);
      break;
    }
  }
  std::int64_t last = xyz.layers - 1;
  if (rise > 0.0) {
    const double reach =
        std::floor(((high - low) + (tolerance + tolerance)) / rise) + 1.0;
    if (reach < static_cast<double>(last))
      last = static_cast<std::int64_t>(reach);
  }

  // Layer 0 in a grid of cubes wide enough that a tolerance ball mostly
  // lies in one; each atom of the layers up to `last` asks for the atoms of
  // layer 0 within the tolerance, the first other than itself reported.
  const neighbourgrid::grid layer0(p, static_cast<std::size_t>(perlayer),
                                   64.0 * tolerance);
  std::vector<std::size_t> near;
  const std::int64_t count = (last + 1) * perlayer;
  for (std::int64_t b = 0; b < count; ++b) {
    near.clear();
    layer0.neighbours(p + 3 * b, tolerance, near);
    for (const std::size_t found : near) {
      const auto a = static_cast<std::int64_t>(found);
      if (a != b) return {std::min(a, b) + 1, std::max(a, b) + 1};
    }
  }
  return {0, 0};
}

}  // namespace

std::vector<std::string> warnings(const class_nanotube::nanotube& tube,
                                  const xyzarray& xyz) {
  std::vector<std::string> found;
  const zembrak::material* kind = zembrak::findmaterial(tube.material);
  if (kind == nullptr) return found;
  const std::string name = std::string(kind->name) + " (" +
                           std::to_string(tube.n) + "," +
                           std::to_string(tube.m) + "): ";

  if (!(tube.radius > 0.0f) || !std::isfinite(tube.radius)) {
    found.push_back(name + "the computed radius, " + number(tube.radius) +
                    " angstrom, is not a positive finite number, so the "
                    "coordinates do not describe a real tube");
  }
  if (xyz.empty()) return found;
  if (const std::uint64_t bad = nonfinite(xyz); bad != 0) {
    found.push_back(name + std::to_string(bad) + " of the " +
                    std::to_string(xyz.size()) +
                    (bad == 1 ? " coordinates is NaN or infinite rather than "
                                "a finite number"
                              : " coordinates are NaN or infinite rather than "
                                "finite numbers"));
  }
  const double tolerance = static_cast<double>(tube.bondlength) / 1000.0;
  if (tolerance > 0.0 && std::isfinite(tolerance)) {
    if (const auto pair = coincidence(xyz, tolerance); pair[0] != 0) {
      found.push_back(name + "atoms " + std::to_string(pair[0]) + " and " +
                      std::to_string(pair[1]) +
                      " of this tube lie at the same place, and so do "
                      "their copies in the layers above");
    }
  }
  return found;
}

}  // namespace zembrak::tubecheck
