// driver/zembrak.cc: the program. Asks for the tubes one by one, generates
// each as soon as its dialog ends, asks for the file name and writes the
// XYZ file and its info table. The one place that ends the run early: a
// failure thrown anywhere below is reported here, with status 127.
// Arguments play no part in a run: --help and --version print the usage
// instead of starting the dialog, any other is ignored with a warning.

#include <unistd.h>

#include <cstdint>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/NanoTubeContainer.h"
#include "base/class_nanotube.h"
#include "base/memorylimit.h"
#include "dialog/CreateNanoTubeFromInput.h"
#include "driver/fatal.h"
#include "driver/terminalreport.h"
#include "geometry/tubebuilder.h"
#include "geometry/tubecheck.h"
#include "output/OutputBuilder.h"
#include "output/safefile.h"
#include "zembrak/error.h"

namespace {

#ifndef ZEMBRAK_VERSION
#define ZEMBRAK_VERSION "unknown"
#endif

const char usage[] =
    "zembrak " ZEMBRAK_VERSION
    ": builds the atomic coordinates of single-walled nanotubes\n"
    "\n"
    "Usage: zembrak            (then answer the questions)\n"
    "       zembrak --help | --version\n"
    "\n"
    "zembrak asks on standard input, one line per answer, for one or several\n"
    "tubes: the material (carbon, silicon or boron), the chiral vector n,m,\n"
    "the bond length and the length in atom layers; then for a file name.\n"
    "An empty answer takes the default, so the answers can also come from a\n"
    "pipe or a file.\n"
    "\n"
    "It writes the atoms to an XYZ file, tubes.xyz by default, and a table of\n"
    "the tubes to the same name with .info appended. A name without a\n"
    "directory is written in the current directory.\n"
    "\n"
    "Exit status: 0 when both files are written; 127 when an answer cannot be\n"
    "read, the input ends, a file cannot be written or memory cannot be\n"
    "obtained, with one line on standard error that says why.\n"
    "\n"
    "Every question and rule: man zembrak (in a clone: man -l "
    "docs/zembrak.1)\n";

// Returns true when the arguments ask for the usage. Any other argument is
// named in one warning and takes no part in the run.
bool askedforusage(int argc, char** argv) {
  std::string ignored;
  for (int k = 1; k < argc; ++k) {
    const std::string_view argument = argv[k];
    if (argument == "--help" || argument == "--version") return true;
    ignored += ignored.empty() ? "\"" : " \"";
    ignored += zembrak::safefile::shown(std::string(argument));
    ignored += '"';
  }
  if (!ignored.empty())
    std::cerr << "zembrak: warning: arguments are ignored (see zembrak "
                 "--help): "
              << ignored << "\n";
  return false;
}

void run() {
  using zembrak::class_nanotubecontainer::nanotubecontainer;

  zembrak::CreateNanoTubeFromInput::welcome();
  const std::int32_t count =
      zembrak::CreateNanoTubeFromInput::howmanynanotubes();

  // The list of containers is sized once, after its size is checked; it is
  // held until the run ends.
  const auto count64 = static_cast<std::uint64_t>(count);
  std::vector<nanotubecontainer> tubecontainers;
  zembrak::memorylimit::obtain(
      zembrak::memorylimit::blockbytes(sizeof(nanotubecontainer), {count64}),
      [&] { tubecontainers.resize(count64); });

  nanotubecontainer currenttubecontainer{};
  for (auto& slot : tubecontainers) {
    zembrak::class_nanotube::nanotube tube{};
    zembrak::CreateNanoTubeFromInput::entertube(tube);
    currenttubecontainer =
        zembrak::class_nanotubecontainer::make_nanotubecontainer(tube);
    for (const std::string& message :
         zembrak::tubebuilder::getatomsxyzbytube(currenttubecontainer.tube,
                                                 currenttubecontainer.xyz)
             .messages)
      std::cout << " " << message << "\n";
    // Flushed first, so that the questions stay ahead of the warnings when
    // both streams go to one place.
    std::cout.flush();
    for (const std::string& warning : zembrak::tubecheck::warnings(
             currenttubecontainer.tube, currenttubecontainer.xyz))
      std::cerr << "zembrak: warning: " << warning << "\n";
    // The coordinates live once: the slot takes the working container's
    // array, and the next tube sizes a new one.
    slot = std::move(currenttubecontainer);
  }

  const std::string name =
      zembrak::CreateNanoTubeFromInput::choosewhatkindoffiletooutput();
  std::cout.flush();
  if (const auto cut = zembrak::CreateNanoTubeFromInput::cutfilename(name))
    std::cerr << "zembrak: warning: the file name is cut to its first 100 "
                 "characters: \""
              << zembrak::safefile::shown(*cut) << "\"\n";

  // A person at a terminal sees the write progress and where the atoms went;
  // a script sees nothing more.
  const std::string xyzname =
      zembrak::CreateNanoTubeFromInput::openedname(name);
  zembrak::terminalreport::report report =
      zembrak::terminalreport::make_report(STDERR_FILENO, xyzname);
  try {
    zembrak::OutputBuilder::writetofile(
        tubecontainers, xyzname, {zembrak::terminalreport::progress, &report});
  } catch (const zembrak::error&) {
    zembrak::terminalreport::erase(report);
    throw;
  }
  zembrak::terminalreport::finish(
      report, zembrak::OutputBuilder::countatomsinalltubes(tubecontainers),
      xyzname, xyzname + ".info");
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (askedforusage(argc, argv)) {
      std::cout << usage;
      std::cout.flush();
      if (!std::cout)
        throw zembrak::error(zembrak::error::kind::file,
                             "cannot write the usage to standard output");
      return 0;
    }
    run();
  } catch (const zembrak::error& e) {
    zembrak::fatal::report(e.what());
    return 127;
  }
  return 0;
}
