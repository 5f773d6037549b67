// Builds one carbon (5,5) tube of length 2 through the zembrak library and
// writes it to the XYZ file named on the command line (plus NAME.info).
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "driver/NanoTubeContainer.h"
#include "driver/class_nanotube.h"
#include "driver/tubebuilder.h"
#include "output/OutputBuilder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE.xyz\n", argv[0]);
    return 2;
  }
  class_nanotube::nanotube tube =
      class_nanotube::make_nanotube(class_nanotube::carbon, 5, 5);
  class_nanotube::setlength(tube, 2);

  std::vector<class_nanotubecontainer::nanotubecontainer> tubes;
  tubes.push_back(class_nanotubecontainer::make_nanotubecontainer(tube));
  auto& built = tubes.back();
  tubebuilder::getatomsxyzbytube(built.tube, built.xyz);

  const std::size_t atoms = built.xyz.size() / 3;
  const float radius = built.tube.radius;
  OutputBuilder::writetofile(tubes, std::string(argv[1]));
  std::printf("atoms %zu radius %.4f\n", atoms, static_cast<double>(radius));
  return 0;
}
