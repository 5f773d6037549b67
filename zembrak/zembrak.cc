/*
 * Checks the caller's arguments, then hands the work to the tube builder and the output writer, so
 * a bad argument becomes an exception before either runs. A built tube carries its own container,
 * which the atom count and the writer only read. Both write overloads end in the span one.
 */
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
               int length, const cancelcheck& cancel) {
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
  // Negating the comparison also refuses NaN, for which > is false; an empty value skips the test.
  if (bondlength && !(*bondlength > 0.0f))
    refuse("the bond length must be a positive number of angstrom, not " +
           std::to_string(*bondlength));

  class_nanotube::nanotube record =
      class_nanotube::make_nanotube(material, n, m);
  class_nanotube::setlength(record, length);
  if (bondlength) class_nanotube::setbondlength(record, *bondlength);

  // Must stay in scope until the atoms are placed, since getatomsxyzbytube is passed no cancel
  // argument.
  const buildcancelscope asked(cancel);
  tube built;
  built.container = class_nanotubecontainer::make_nanotubecontainer(record);
  built.messages =
      tubebuilder::getatomsxyzbytube(built.container.tube, built.container.xyz);
  return built;
}

std::int64_t atomcount(const tube& built) {
  // Three floats an atom: 30 floats give 10 atoms.
  return static_cast<std::int64_t>(built.container.xyz.size() / 3);
}

void write(std::span<const tube* const> tubes, const std::string& path,
           const cancelcheck& cancel) {
  if (tubes.empty()) refuse("write needs at least one tube");
  // Borrowed pointers: the tubes must outlive the writetubes call.
  std::vector<const class_nanotubecontainer::nanotubecontainer*> containers;
  containers.reserve(tubes.size());
  for (const tube* t : tubes) {
    if (t == nullptr) refuse("a tube to write is a null pointer");
    containers.push_back(&t->container);
  }
  OutputBuilder::writetubes(containers, path, {}, cancel);
}

void write(std::initializer_list<const tube*> tubes, const std::string& path,
           const cancelcheck& cancel) {
  // Naming the span type selects the overload above instead of calling this one again.
  write(std::span<const tube* const>(tubes.begin(), tubes.size()), path,
        cancel);
}

}  // namespace zembrak
