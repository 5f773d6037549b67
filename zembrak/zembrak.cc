#include "zembrak/zembrak.h"

#include <cmath>
#include <utility>

#include "driver/tubebuilder.h"
#include "output/OutputBuilder.h"

namespace zembrak {

namespace {

[[noreturn]] void refuse(const std::string& reason) {
  throw error(error::kind::invalid, reason);
}

}  // namespace

tube buildtube(int material, int n, int m, std::optional<float> bondlength,
               int length) {
  if (material < carbon || material > boron)
    refuse("material must be 1 (carbon), 2 (silicon) or 3 (boron), not " +
           std::to_string(material));
  if (n < 1 || n > maxindex)
    refuse("n must be between 1 and 999, not " + std::to_string(n));
  if (m < 0 || m > maxindex)
    refuse("m must be between 0 and 999, not " + std::to_string(m));
  if (length < 1)
    refuse("the length must be at least 1 layer, not " +
           std::to_string(length));
  if (bondlength && !(*bondlength > 0.0f))
    refuse("the bond length must be a positive number of angstrom, not " +
           std::to_string(*bondlength));

  class_nanotube::nanotube record =
      class_nanotube::make_nanotube(material, n, m);
  class_nanotube::setlength(record, length);
  if (bondlength) class_nanotube::setbondlength(record, *bondlength);

  tube built;
  built.container = class_nanotubecontainer::make_nanotubecontainer(record);
  built.messages =
      tubebuilder::getatomsxyzbytube(built.container.tube, built.container.xyz);
  return built;
}

std::int64_t atomcount(const tube& built) {
  return static_cast<std::int64_t>(built.container.xyz.size() / 3);
}

void write(std::span<const tube* const> tubes, const std::string& path) {
  std::vector<const class_nanotubecontainer::nanotubecontainer*> containers;
  containers.reserve(tubes.size());
  for (const tube* t : tubes) containers.push_back(&t->container);
  OutputBuilder::writetubes(containers, path);
}

void write(std::initializer_list<const tube*> tubes, const std::string& path) {
  write(std::span<const tube* const>(tubes.begin(), tubes.size()), path);
}

// Bonds, angles and dihedrals, and the LAMMPS data file.

namespace {

// The period along z of each tube, 0 for a tube built by length.
std::vector<double> periodsof(std::span<const tube* const> tubes) {
  return std::vector<double>(tubes.size(), 0.0);
}

std::int64_t atomsof(std::span<const tube* const> tubes) {
  std::int64_t atoms = 0;
  for (const tube* t : tubes) atoms += atomcount(*t);
  return atoms;
}

}  // namespace

topology::bondlist bonds(std::span<const tube* const> tubes) {
  std::vector<topology::lattice> lattices;
  lattices.reserve(tubes.size());
  for (const tube* t : tubes)
    lattices.push_back(topology::getlattice(t->container.tube));
  topology::bondlist list;
  std::int64_t first = 0;
  for (std::size_t k = 0; k < tubes.size(); ++k) {
    topology::appendbonds(lattices[k], first, list);
    first += atomcount(*tubes[k]);
  }
  return list;
}

topology::bondlist bonds(std::initializer_list<const tube*> tubes) {
  return bonds(std::span<const tube* const>(tubes.begin(), tubes.size()));
}

topology::anglelist angles(const topology::bondlist& bonds,
                           std::int64_t atoms) {
  return topology::getangles(bonds, atoms);
}

topology::dihedrallist dihedrals(const topology::bondlist& bonds,
                                 std::int64_t atoms) {
  return topology::getdihedrals(bonds, atoms);
}

void writelammps(std::span<const tube* const> tubes, const std::string& path,
                 const lammpsdata::options& how) {
  std::vector<const class_nanotubecontainer::nanotubecontainer*> containers;
  containers.reserve(tubes.size());
  for (const tube* t : tubes) containers.push_back(&t->container);
  const std::vector<double> periods = periodsof(tubes);
  lammpsdata::check(containers, periods, how);
  const bool hastopology = how.style != lammpsdata::atomic;
  const bool needbonds =
      hastopology && (how.bonds || how.angles || how.dihedrals);
  topology::bondlist bondlist;
  topology::anglelist anglelist;
  topology::dihedrallist dihedrallist;
  if (needbonds) bondlist = bonds(tubes);
  const std::int64_t atoms = atomsof(tubes);
  if (hastopology && how.angles) anglelist = angles(bondlist, atoms);
  if (hastopology && how.dihedrals) dihedrallist = dihedrals(bondlist, atoms);
  lammpsdata::write(containers, periods, {bondlist, anglelist, dihedrallist},
                    path, how);
}

void writelammps(std::initializer_list<const tube*> tubes,
                 const std::string& path, const lammpsdata::options& how) {
  writelammps(std::span<const tube* const>(tubes.begin(), tubes.size()), path,
              how);
}

}  // namespace zembrak
