#include "geometry/PeriodicStructure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <numeric>
#include <string>
#include <vector>

#include "base/buildcancel.h"
#include "geometry/latticetable.h"
#include "zembrak/error.h"

namespace zembrak::PeriodicStructure {

// The screw map. With N = gcd(n, m) and C = n a1 + m a2 the chiral vector,
// the lattice point v = (i, j) sits at
//     azimuth = 2 pi [(u1 i + u2 j) mod w] / w,   height = lambda (i m - j n),
// u1 = C . a1, u2 = C . a2 and w = C . C in the whole unit of the sheet's
// metric (the honeycomb and the triangle, a1 and a2 at 60 degrees, take
// u1 = 2n + m, u2 = 2m + n, w = 2(n^2 + nm + m^2); the square u1 = n,
// u2 = m, w = n^2 + m^2). The chiral vector goes once round with no rise,
// and the period vector t = (u2, -u1) / gcd(u1, u2), at right angles to it,
// goes straight up by `period` with no turn, so every lattice translation is
// a screw motion of the cylinder and the period is a pure translation.
//
// Atom order of a tube of `cells` periods. Heights i m - j n are multiples
// of N; the tube has `layersperperiod` * cells layers, layer s holding the N
// lattice points of height s N:
//     (i, j) = s (p, q) + k (n / N, m / N),   k = 0 .. N - 1,
// with the integers p, q of the record (p m / N - q n / N = 1). The atoms of
// the array follow layer s, then k, then the atom of the site: index
//     ((s N) + k) * atomspersite + a.
// The honeycomb has two atoms a site: a = 0 the A atom at the lattice point,
// a = 1 the B atom, turned by `batom.angle` and raised by `batom.height`
// from it; the square and the triangle have a = 0 only. Lattice point
// (i, j) + t lies straight above (i, j) by `period`, and (i, j) + (n, m) is
// (i, j) itself; so in a tube of `cells` periods, made periodic along z,
// (i, j) + cells t is the atom (i, j), and getsiteindex folds any lattice
// point onto its site by these two rules. (Later periods are not a plain
// copy of the first in this order: along a layer their sites start further
// round, as the period vector is not a whole number of layer steps.)
//
// The bonds, each of length d, are the sheet's, as lattice offsets in the
// table of lattices.

namespace {

constexpr double pi = std::numbers::pi;

std::int64_t floordiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

std::int64_t floormod(std::int64_t a, std::int64_t b) {
  const std::int64_t r = a % b;
  return r < 0 ? r + b : r;
}

// The material of `code`; a code without one is refused.
const zembrak::material& materialof(std::int32_t code) {
  const zembrak::material* kind = zembrak::findmaterial(code);
  if (kind == nullptr)
    throw zembrak::error(zembrak::error::kind::invalid,
                         "no material has the code " + std::to_string(code));
  return *kind;
}

std::string tubename(std::int32_t material, std::int32_t n, std::int32_t m) {
  return std::string(materialof(material).name) + " (" + std::to_string(n) +
         "," + std::to_string(m) + ")";
}

[[noreturn]] void refuse(const periodictube& tube, const std::string& why) {
  throw zembrak::error(zembrak::error::kind::invalid,
                       tubename(tube.material, tube.n, tube.m) +
                           " has no periodic form: " + why);
}

// A length in units of the bond length, to six digits.
std::string times(double length) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", length);
  return text;
}

// A lattice point's layer and its place in the layer, the layer not folded
// into any cell.
struct site {
  std::int64_t s, k;
};

site locate(const periodictube& tube, std::int64_t i, std::int64_t j) {
  const std::int64_t nn = tube.n / tube.sitesperlayer;
  const std::int64_t mm = tube.m / tube.sitesperlayer;
  const std::int64_t s = (i * tube.m - j * tube.n) / tube.sitesperlayer;
  const std::int64_t k =
      nn != 0 ? (i - s * tube.p) / nn : (j - s * tube.q) / mm;
  return {s, floormod(k, tube.sitesperlayer)};
}

// kappa of the record's walk: one period up is `layersperperiod` layer
// steps and kappa places along the layer.
std::int64_t periodshift(const periodictube& tube) {
  const std::int64_t nn = tube.n / tube.sitesperlayer;
  const std::int64_t mm = tube.m / tube.sitesperlayer;
  const std::int64_t S = tube.layersperperiod;
  return nn != 0 ? (tube.periodvector[0] - S * tube.p) / nn
                 : (tube.periodvector[1] - S * tube.q) / mm;
}

// The exact integer azimuth of (i, j), reduced mod w before it becomes an
// angle.
std::int64_t azimuthindex(const periodictube& tube, std::int64_t i,
                          std::int64_t j) {
  return floormod(floormod(tube.u1 * i, tube.w) + floormod(tube.u2 * j, tube.w),
                  tube.w);
}

// The distance of atom b of lattice point (i, j) from atom a of (0, 0).
double distance(const periodictube& tube, int a, std::int64_t i, std::int64_t j,
                int b) {
  const offset none{0.0, 0.0};
  const offset from = a == 1 ? tube.batom : none;
  const offset to = b == 1 ? tube.batom : none;
  const double turn =
      (2.0 * pi * static_cast<double>(azimuthindex(tube, i, j))) /
          static_cast<double>(tube.w) +
      (to.angle - from.angle);
  const double rise =
      tube.lambda * static_cast<double>(i * tube.m - j * tube.n) +
      (to.height - from.height);
  const double chord = 2.0 * tube.radius * std::sin(turn / 2.0);
  return std::sqrt(chord * chord + rise * rise);
}

// A bond from atom `from` of site (0, 0) to atom `to` of site (i, j).
struct bond {
  int from;
  std::int64_t i, j;
  int to;
};

// Every bond of every atom of a site: the sheet's bonds each way.
std::vector<bond> bondsof(std::int32_t material) {
  std::vector<bond> both;
  for (const latticetable::sheetbond& b :
       latticetable::of(materialof(material).sheet).bonds) {
    both.push_back({b.from, b.di, b.dj, b.to});
    both.push_back({b.to, -b.di, -b.dj, b.from});
  }
  return both;
}

// A tube of the lattice's own bonds at d is still no tube when one atom is
// bonded twice to another (the circumference too short for the motif) or
// when an atom that is not bonded comes as near as the bonded ones. Every
// lattice translation is a screw motion, so it is enough to look round the
// atoms of site (0, 0), over the heights that a bond can span.
void checkneighbours(const periodictube& tube) {
  const double d = tube.bondlength;
  const std::vector<bond> bonds = bondsof(tube.material);
  for (int a = 0; a < tube.atomspersite; ++a) {
    std::vector<site> partners;
    for (const bond& b : bonds) {
      if (b.from != a) continue;
      const double length = distance(tube, a, b.i, b.j, b.to);
      if (!(std::fabs(length - d) <= 1e-9 * d))
        refuse(tube,
               "its bonds cannot all keep the bond length (one would be " +
                   times(length) + " times it)");
      const site at = locate(tube, b.i, b.j);
      for (const site& other : partners)
        if (other.s == at.s && other.k == at.k)
          refuse(tube,
                 "it is too thin for its lattice: going round it, an atom "
                 "meets the same neighbour by two of its bonds");
      partners.push_back(at);
    }
  }
  // Nothing else within this much of the bond length: the nearest atoms
  // that are not bonded lie at 1.41 (square), 1.73 (triangle, honeycomb)
  // times it on a wide tube, and a little nearer on a thin one.
  const double reach = 1.1 * d;
  const double spread = std::fabs(tube.batom.height);
  const double rise = tube.lambda * static_cast<double>(tube.sitesperlayer);
  const std::int64_t layers =
      static_cast<std::int64_t>(std::ceil((reach + spread) / rise)) + 1;
  const std::int64_t nn = tube.n / tube.sitesperlayer;
  const std::int64_t mm = tube.m / tube.sitesperlayer;
  for (std::int64_t s = -layers; s <= layers; ++s) {
    for (std::int64_t k = 0; k < tube.sitesperlayer; ++k) {
      const std::int64_t i = s * tube.p + k * nn;
      const std::int64_t j = s * tube.q + k * mm;
      for (int a = 0; a < tube.atomspersite; ++a) {
        for (int b = 0; b < tube.atomspersite; ++b) {
          if (s == 0 && k == 0 && a == b) continue;
          const double near = distance(tube, a, i, j, b);
          if (near >= reach) continue;
          bool bonded = false;
          for (const bond& e : bonds) {
            const site at = locate(tube, e.i, e.j);
            bonded =
                bonded || (e.from == a && e.to == b && at.s == s && at.k == k);
          }
          if (!bonded)
            refuse(tube, "it is too thin for its lattice: an atom would lie " +
                             times(near) +
                             " bond lengths from one it is not bonded to");
        }
      }
    }
  }
}

// One bond direction of a lattice rolled without twist: sin^2 of half its
// turn, and its rise in units of lambda. A bond of length d along it is
//     4 R^2 q + rise^2 lambda^2 = d^2,
// linear in R^2 and lambda^2.
struct direction {
  double q, rise;
};

// The directions of the sheet's bonds of a lattice of one atom a site, in
// the order of its table: the bond (di, dj) turns by di phi1 + dj phi2 and
// rises di m - dj n units.
std::vector<direction> directionsof(const periodictube& tube) {
  const double n = tube.n, m = tube.m;
  const double nc = static_cast<double>(tube.w) / 2.0;
  const double phi1 = pi * static_cast<double>(tube.u1) / nc;
  const double phi2 = pi * static_cast<double>(tube.u2) / nc;
  std::vector<direction> found;
  for (const latticetable::sheetbond& b :
       latticetable::of(materialof(tube.material).sheet).bonds) {
    const double di = static_cast<double>(b.di);
    const double dj = static_cast<double>(b.dj);
    const double half = std::sin(((di * phi1) + (dj * phi2)) / 2.0);
    found.push_back({half * half, (di * m) - (dj * n)});
  }
  return found;
}

// Solves two directions' equations for R^2 and lambda^2 (Cramer's rule) and
// stores their roots, or refuses the tube with `why` when either is not a
// positive finite number.
void solvebonds(periodictube& tube, const direction& a, const direction& b,
                const char* why) {
  const double d = tube.bondlength;
  const double qa = a.rise * a.rise, qb = b.rise * b.rise;
  const double det = a.q * qb - b.q * qa;
  const double r2 = d * d * (qb - qa) / (4.0 * det);
  const double l2 = d * d * (a.q - b.q) / det;
  if (!(r2 > 0.0) || !(l2 > 0.0) || !std::isfinite(r2) || !std::isfinite(l2))
    refuse(tube, why);
  tube.radius = std::sqrt(r2);
  tube.lambda = std::sqrt(l2);
}

}  // namespace

// The honeycomb: the three bonds from A to B have length d, and the one free
// parameter x = R^2 / lambda^2 is the closed form that makes the three
// second-neighbour chords as equal as they can be (all equal for armchair
// and zigzag tubes).
void gethoneycombmap(periodictube& tube) {
  const double n = tube.n, m = tube.m;
  const double nc = static_cast<double>(tube.w) / 2.0;
  const double h = pi / (2.0 * nc);
  const double d12 = std::sin((n - m) * h) * std::sin(3.0 * (n + m) * h);
  const double d13 = std::sin(3.0 * n * h) * std::sin((n + 2.0 * m) * h);
  const double d23 = std::sin((2.0 * n + m) * h) * std::sin(3.0 * m * h);
  const double x = ((n * n - m * m) * d12 + n * (n + 2.0 * m) * d13 +
                    m * (2.0 * n + m) * d23) /
                   (4.0 * (d12 * d12 + d13 * d13 + d23 * d23));
  if (!(x > 0.0) || !std::isfinite(x))
    refuse(tube, "it is too thin for its lattice: it gives no cylinder");
  const double phi1 = pi * static_cast<double>(tube.u1) / nc;
  const double phi2 = pi * static_cast<double>(tube.u2) / nc;
  // B (azimuth t, height z lambda) equidistant from A(0,0), A(1,0), A(0,1):
  // the two differences of squared distances vanish. Eliminating z leaves
  // P cos t + Q sin t = K; of its two roots, B is the one nearer the middle
  // of the three, where the flat sheet has it.
  const double s1 = std::sin(phi1 / 2.0), s2 = std::sin(phi2 / 2.0);
  const double P = -2.0 * n * s1 * s1 - 2.0 * m * s2 * s2;
  const double Q = n * std::sin(phi1) + m * std::sin(phi2);
  const double K = n * m * (n + m) / (2.0 * x);
  const double c = K / std::hypot(P, Q);
  if (!(std::fabs(c) <= 1.0))
    refuse(tube,
           "it is too thin for its lattice: no point of the cylinder is "
           "equally far from three neighbouring lattice points");
  const double middle = (phi1 + phi2) / 3.0;
  double best = 0.0, off = 4.0 * pi;
  for (const double root :
       {std::atan2(Q, P) + std::acos(c), std::atan2(Q, P) - std::acos(c)}) {
    const double t = std::remainder(root, 2.0 * pi);
    const double gap = std::fabs(std::remainder(t - middle, 2.0 * pi));
    if (gap < off) {
      off = gap;
      best = t;
    }
  }
  const double z =
      m >= n ? (m * m - 4.0 * x * std::sin(best - phi1 / 2.0) * s1) / (2.0 * m)
             : (4.0 * x * std::sin(best - phi2 / 2.0) * s2 - n * n) / (2.0 * n);
  const double half = std::sin(best / 2.0);
  const double bond = std::sqrt(4.0 * x * half * half + z * z);
  tube.lambda = tube.bondlength / bond;
  tube.radius = std::sqrt(x) * tube.lambda;
  tube.batom = {best, z * tube.lambda};
}

// The square lattice: its two bond directions, (1, 0) with turn phi1 and
// rise m lambda, (0, 1) with turn phi2 and fall n lambda, both of length d,
// are two linear equations in R^2 and lambda^2:
//     4 R^2 sin^2(phi1 / 2) + m^2 lambda^2 = d^2,
//     4 R^2 sin^2(phi2 / 2) + n^2 lambda^2 = d^2.
// For n = m they are one equation; the bonds are then set at right angles,
// as the program's own (n,n) silicon tube has them.
void getsquaremap(periodictube& tube) {
  const double n = tube.n, d = tube.bondlength;
  if (tube.n == tube.m) {
    const double psi = pi / (2.0 * n);
    const double cospsi = std::cos(psi);
    const double costheta = 1.0 / std::sqrt(1.0 + cospsi * cospsi);
    tube.radius = d * costheta / (2.0 * std::sin(psi));
    tube.lambda = d * std::sqrt(1.0 - costheta * costheta) / n;
    return;
  }
  const std::vector<direction> e = directionsof(tube);
  solvebonds(tube, e[0], e[1],
             "it is too thin for its lattice: its two bond directions cannot "
             "both keep the bond length on a cylinder");
}

// The triangular lattice rolled without twist: three bond directions, two
// unknowns R^2 and lambda^2. Two of the equations fix them; the tube is
// periodic only where the third holds too, which armchair and zigzag tubes
// do by symmetry and checkneighbours verifies for every tube.
void gettrianglemap(periodictube& tube) {
  const double d = tube.bondlength;
  const auto square = [](double v) { return v * v; };
  const std::vector<direction> e = directionsof(tube);
  double best = 0.0;
  std::size_t first = 0, second = 1;
  for (std::size_t a = 0; a < e.size(); ++a)
    for (std::size_t b = a + 1; b < e.size(); ++b) {
      const double det =
          std::fabs(e[a].q * square(e[b].rise) - e[b].q * square(e[a].rise));
      if (det > best) {
        best = det;
        first = a;
        second = b;
      }
    }
  solvebonds(tube, e[first], e[second],
             "it is too thin for its lattice: its bond directions cannot keep "
             "the bond length on a cylinder");
  const double r2 = tube.radius * tube.radius, l2 = tube.lambda * tube.lambda;
  for (std::size_t k = 0; k < e.size(); ++k) {
    if (k == first || k == second) continue;
    const double third =
        std::sqrt(4.0 * r2 * e[k].q + l2 * e[k].rise * e[k].rise);
    if (!(std::fabs(third - d) <= 1e-9 * d))
      refuse(tube,
             "rolled with no twist, as a period needs, its triangular lattice "
             "cannot keep all three bond directions at the bond length (the "
             "third would be " +
                 times(third) + " times it); armchair (n,n) and zigzag (n,0) " +
                 std::string(materialof(tube.material).name) +
                 " tubes are periodic");
  }
}

namespace {

// A cosine and a sine, of one of the table's angles.
struct turn {
  double c, s;
};

// Places layers `from` to `to` - 1 of the first period: the site k of
// layer s has the azimuth index r = first(s) + k * sitestep (mod w), its
// cosine and sine the angle sum of highturns[r >> b] and the atom's
// lowturns entry for r's low bits. Plain locals throughout, so that the
// loop keeps them in registers.
template <int A>
void placelayers(float* out, std::int64_t from, std::int64_t to, std::int64_t N,
                 std::int64_t first, std::int64_t layerstep,
                 std::int64_t sitestep, std::int64_t w, int b,
                 const turn* highturns, const turn* lowturns, double lambda,
                 const double* height) {
  const std::int64_t mask = (std::int64_t{1} << b) - 1;
  float* p = out + 3 * A * N * from;
  for (std::int64_t s = from; s < to; ++s) {
    const double base = lambda * static_cast<double>(s * N);
    std::int64_t r = first;
    for (std::int64_t k = 0; k < N; ++k) {
      const turn h = highturns[r >> b];
      const turn* l = lowturns + A * (r & mask);
      for (int a = 0; a < A; ++a, p += 3) {
        // R cos and R sin of the azimuth: the high table holds R times
        // its cosine and sine
        const double cosine = h.c * l[a].c - h.s * l[a].s;
        const double sine = h.s * l[a].c + h.c * l[a].s;
        p[0] = static_cast<float>(cosine);
        p[1] = static_cast<float>(sine);
        p[2] = static_cast<float>(base + height[a]);
      }
      r += sitestep;
      r = r >= w ? r - w : r;
    }
    first += layerstep;
    first = first >= w ? first - w : first;
  }
}

// Places layers `from` to `to` - 1 of the period that starts at layer
// `start` from those of the first period: x and y of site k are those of
// site k - shift (mod N) of the same layer there, z of its own height.
template <int A>
void copylayers(float* out, std::int64_t start, std::int64_t from,
                std::int64_t to, std::int64_t N, std::int64_t shift,
                double lambda, const double* height) {
  float* p = out + 3 * A * N * (start + from);
  for (std::int64_t s = from; s < to; ++s) {
    const float* q = out + 3 * A * N * s;
    const double base = lambda * static_cast<double>((start + s) * N);
    float z[A];
    for (int a = 0; a < A; ++a) z[a] = static_cast<float>(base + height[a]);
    for (std::int64_t k = 0; k < N; ++k) {
      const float* x = q + 3 * A * (k < shift ? k - shift + N : k - shift);
      for (int a = 0; a < A; ++a, p += 3, x += 3) {
        p[0] = x[0];
        p[1] = x[1];
        p[2] = z[a];
      }
    }
  }
}

}  // namespace

periodictube getperiodictube(std::int32_t material, std::int32_t n,
                             std::int32_t m, double bondlength) {
  const zembrak::material& kind = materialof(material);
  periodictube tube{};
  tube.material = material;
  tube.n = n;
  tube.m = m;
  // Worked out for a bond of 1 and scaled at the end: the shape of the
  // tube does not depend on the bond length.
  tube.bondlength = 1.0;
  const std::int64_t N = std::gcd(n, m);
  const std::int64_t nn = n / N, mm = m / N;
  tube.sitesperlayer = N;
  tube.atomspersite = zembrak::atomspersite(kind);
  // The azimuth of a lattice vector v is 2 pi (v . C) / (C . C), C the
  // chiral vector, and its height is proportional to the cross product,
  // i m - j n; the period vector is the shortest lattice vector along the
  // axis, (C . a2, -C . a1) reduced.
  const latticetable::entry& sheet = latticetable::of(kind.sheet);
  const auto& [aa, ab, bb] = sheet.metric;
  tube.u1 = aa * n + ab * m;
  tube.u2 = ab * n + bb * m;
  tube.w = tube.u1 * n + tube.u2 * m;
  const std::int64_t g = std::gcd(tube.u1, tube.u2);
  tube.periodvector = {tube.u2 / g, -tube.u1 / g};
  const std::int64_t height = tube.w / g;  // of one period, in units of lambda
  tube.layersperperiod = height / N;
  // p mm - q nn = 1 by Euclid's algorithm on (mm, nn).
  std::int64_t r0 = mm, r1 = nn, x0 = 1, x1 = 0, y0 = 0, y1 = 1;
  while (r1 != 0) {
    const std::int64_t t = r0 / r1;
    std::int64_t swap = r0 - t * r1;
    r0 = r1;
    r1 = swap;
    swap = x0 - t * x1;
    x0 = x1;
    x1 = swap;
    swap = y0 - t * y1;
    y0 = y1;
    y1 = swap;
  }
  tube.p = x0;  // x0 mm + y0 nn = 1
  tube.q = -y0;

  if (n == 1 && m == 0)
    refuse(tube,
           "its circumference is a single lattice step, so each atom would "
           "be its own neighbour round the tube");
  // A lattice step that turns half a turn or more reaches its neighbour
  // the short way round as well: (2,0) and (1,1) of every lattice.
  if (2 * tube.u1 >= tube.w || 2 * tube.u2 >= tube.w)
    refuse(tube,
           "it is too thin for its lattice: neighbouring lattice points "
           "would lie half a turn apart round its axis, so each atom meets "
           "the same neighbour both ways round");

  sheet.periodicmap(tube);
  checkneighbours(tube);
  tube.bondlength = bondlength;
  tube.radius *= bondlength;
  tube.lambda *= bondlength;
  tube.batom.height *= bondlength;
  tube.period = tube.lambda * static_cast<double>(height);
  return tube;
}

std::int64_t getsiteindex(const periodictube& tube, std::int64_t cells,
                          std::int64_t i, std::int64_t j) {
  const site at = locate(tube, i, j);
  const std::int64_t layers = cells * tube.layersperperiod;
  const std::int64_t wraps = floordiv(at.s, layers);
  const std::int64_t k = floormod(
      at.k - floormod(wraps * cells, tube.sitesperlayer) * periodshift(tube),
      tube.sitesperlayer);
  return (at.s - wraps * layers) * tube.sitesperlayer + k;
}

void getperiodicatomsxyz(const periodictube& tube, std::int64_t cells,
                         class_nanotube::xyzarray& xyz) {
  const std::int64_t N = tube.sitesperlayer;
  const std::int64_t S = tube.layersperperiod;
  const int A = tube.atomspersite;
  class_nanotube::sizexyzarray(xyz, A, N, cells * S);
  float* const out = xyz.data.get();
  // Carbon's A and B atoms stand half their offset either side of the
  // lattice point, so that the half turn about the x axis, (x, y, z) to
  // (x, -y, -z), which maps every lattice point (i, j) to (-i, -j), maps
  // each A atom onto a B atom and back: the x axis is a two-fold axis of
  // the tube. Silicon and boron have it through their lattice point (0, 0).
  const offset half{tube.batom.angle / 2.0, tube.batom.height / 2.0};
  const offset off[2] = {
      A == 2 ? offset{-half.angle, -half.height} : offset{0.0, 0.0}, half};
  const double unit = 2.0 * pi / static_cast<double>(tube.w);
  // The host's cancel check, asked about every 4096 atoms.
  const std::int64_t asklayers = std::max<std::int64_t>(1, 4096 / (N * A));

  // The first period, each azimuth from its exact integer r in [0, w).
  // Its cosine and sine come from the angle sum of two tables of angles
  // that are exact integers times the unit, r = high * 2^b + low: four
  // products an atom instead of a sine and a cosine. The sum is within a
  // few units in the last place of double of the exact value, as the
  // library's sine of the rounded product r * unit is, and rounds to the
  // same float but where the exact value lies that near a tie.
  int b = 0;
  while ((std::int64_t{1} << (2 * b)) < tube.w) ++b;
  const std::int64_t low = std::int64_t{1} << b;
  std::vector<turn> highturns(static_cast<std::size_t>(tube.w / low + 1));
  for (std::size_t h = 0; h < highturns.size(); ++h) {
    const double angle =
        static_cast<double>(static_cast<std::int64_t>(h) * low) * unit;
    highturns[h] = {tube.radius * std::cos(angle),
                    tube.radius * std::sin(angle)};
  }
  std::vector<turn> lowturns(static_cast<std::size_t>(low * A));
  for (std::int64_t l = 0; l < low; ++l)
    for (int a = 0; a < A; ++a) {
      const double angle = static_cast<double>(l) * unit + off[a].angle;
      lowturns[static_cast<std::size_t>(l * A + a)] = {std::cos(angle),
                                                       std::sin(angle)};
    }
  const std::int64_t layerstep = azimuthindex(tube, tube.p, tube.q);
  const std::int64_t sitestep = azimuthindex(tube, tube.n / N, tube.m / N);
  const double height[2] = {off[0].height, off[1].height};
  for (std::int64_t from = 0; from < S; from += asklayers) {
    zembrak::stopbuildifcancelled();
    const std::int64_t to = std::min(S, from + asklayers);
    // the azimuth index of the layer's first site, from its exact integer
    const std::int64_t first =
        floormod(floormod(from, tube.w) * layerstep, tube.w);
    (A == 2 ? placelayers<2>
            : placelayers<1>)(out, from, to, N, first, layerstep, sitestep,
                              tube.w, b, highturns.data(), lowturns.data(),
                              tube.lambda, height);
  }

  // Every later period: the same azimuths, its layer's sites turned along
  // by the shift that the period vector brings, and heights of their own.
  const std::int64_t kappa = periodshift(tube);
  for (std::int64_t c = 1; c < cells; ++c) {
    const std::int64_t shift = floormod(c * kappa, N);
    for (std::int64_t from = 0; from < S; from += asklayers) {
      zembrak::stopbuildifcancelled();
      (A == 2 ? copylayers<2> : copylayers<1>)(out, c * S, from,
                                               std::min(S, from + asklayers), N,
                                               shift, tube.lambda, height);
    }
  }
}

}  // namespace zembrak::PeriodicStructure
