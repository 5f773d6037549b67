// driver/zembrak.cc: the program. Asks for the tubes one by one, generates
// each as soon as its dialog ends, asks for the file name and writes the
// XYZ file and its info table. The one place that ends the run early: a
// failure thrown anywhere below is reported here, with status 127.

#include <unistd.h>

#include <cstdint>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "dialog/CreateNanoTubeFromInput.h"
#include "driver/NanoTubeContainer.h"
#include "driver/class_nanotube.h"
#include "driver/fatal.h"
#include "driver/memorylimit.h"
#include "driver/terminalreport.h"
#include "driver/tubebuilder.h"
#include "driver/tubecheck.h"
#include "output/OutputBuilder.h"
#include "output/safefile.h"
#include "zembrak/error.h"

namespace {

void run() {
  using class_nanotubecontainer::nanotubecontainer;

  CreateNanoTubeFromInput::welcome();
  const std::int32_t count = CreateNanoTubeFromInput::howmanynanotubes();

  // The list of containers is sized once, after its size is checked; it is
  // held until the run ends.
  const auto count64 = static_cast<std::uint64_t>(count);
  std::vector<nanotubecontainer> tubecontainers;
  memorylimit::obtain(
      memorylimit::blockbytes(sizeof(nanotubecontainer), {count64}),
      [&] { tubecontainers.resize(count64); });

  nanotubecontainer currenttubecontainer{};
  for (auto& slot : tubecontainers) {
    class_nanotube::nanotube tube{};
    CreateNanoTubeFromInput::entertube(tube);
    currenttubecontainer =
        class_nanotubecontainer::make_nanotubecontainer(tube);
    for (const std::string& message : tubebuilder::getatomsxyzbytube(
             currenttubecontainer.tube, currenttubecontainer.xyz))
      std::cout << " " << message << "\n";
    // Flushed first, so that the questions stay ahead of the warnings when
    // both streams go to one place.
    std::cout.flush();
    for (const std::string& warning : tubecheck::warnings(
             currenttubecontainer.tube, currenttubecontainer.xyz))
      std::cerr << "zembrak: warning: " << warning << "\n";
    // The coordinates live once: the slot takes the working container's
    // array, and the next tube sizes a new one.
    slot = std::move(currenttubecontainer);
  }

  const std::string name =
      CreateNanoTubeFromInput::choosewhatkindoffiletooutput();
  std::cout.flush();
  if (const auto cut = OutputBuilder::cutfilename(name))
    std::cerr << "zembrak: warning: the file name is cut to its first 100 "
                 "characters: \""
              << safefile::shown(*cut) << "\"\n";

  // A person at a terminal sees the write progress and where the atoms went;
  // a script sees nothing more.
  const std::string xyzname = OutputBuilder::openedname(name);
  terminalreport::report report =
      terminalreport::make_report(STDERR_FILENO, xyzname);
  try {
    OutputBuilder::writetofile(tubecontainers, name,
                               {terminalreport::progress, &report});
  } catch (const zembrak::error&) {
    terminalreport::erase(report);
    throw;
  }
  terminalreport::finish(report,
                         OutputBuilder::countatomsinalltubes(tubecontainers),
                         xyzname, xyzname + ".info");
}

}  // namespace

int main() {
  try {
    run();
  } catch (const zembrak::error& e) {
    fatal::report(e.what());
    return 127;
  }
  return 0;
}
