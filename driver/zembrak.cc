// driver/zembrak.cc: the program. Asks for the tubes one by one, generates
// each as soon as its dialog ends, asks for the file name and writes the
// XYZ file and its info table. The one place that ends the run early: a
// failure thrown anywhere below is reported here, with status 127.
// Arguments play no part in a run: --help (-h) prints the usage and
// --version (-V) the release instead of starting the dialog, any other is
// ignored with a warning.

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

const char version[] = "zembrak " ZEMBRAK_VERSION "\n";

const char usage[] =
    "zembrak " ZEMBRAK_VERSION
    ": builds the atomic coordinates of single-walled nanotubes\n"
    "\n"
    "Usage: zembrak            (then answer the questions)\n"
    "       zembrak -h | --help | -V | --version\n"
    "\n"
    "zembrak asks on standard input, one line per answer, for one or several\n"
    "tubes: the material (carbon, silicon or boron), the chiral vector n,m,\n"
    "the bond length and the length in atom layers; then for a file name.\n"
    "An empty answer takes the default of a menu, of the chiral vector and of\n"
    "the file name; the number of tubes, a bond length and a length are typed\n"
    "out. The answers can also come from a pipe or a file.\n"
    "\n"
    "At a terminal, zembrak says on standard error why an answer is refused\n"
    "and what an answer was read as, asks again for a file name that cannot\n"
    "be written, and after an early stop gives a command that repeats the\n"
    "answers so far.\n"
    "\n"
    "It writes the atoms to an XYZ file, tubes.xyz by default, and a table of\n"
    "the tubes to the same name with .info appended. A name without a\n"
    "directory is written in the current directory.\n"
    "\n"
    "Exit status: 0 when both files are written; 127 when an answer cannot be\n"
    "read, the input ends, a file cannot be written or memory cannot be\n"
    "obtained, with a report on standard error that says why.\n"
    "\n"
    "Every question and rule: man zembrak (in a clone: man -l "
    "docs/zembrak.1)\n";

// What the arguments ask for.
enum class asked { run, forusage, forversion };

// Returns what the arguments ask for: the first of -h, --help, -V and
// --version decides. Any other argument is named in one warning and takes
// no part in the run.
asked whatisasked(int argc, char** argv) {
  std::string ignored;
  for (int k = 1; k < argc; ++k) {
    const std::string_view argument = argv[k];
    if (argument == "--help" || argument == "-h") return asked::forusage;
    if (argument == "--version" || argument == "-V") return asked::forversion;
    ignored += ignored.empty() ? "\"" : " \"";
    ignored += zembrak::safefile::shown(std::string(argument));
    ignored += '"';
  }
  if (!ignored.empty())
    std::cerr << "zembrak: warning: arguments are ignored (see zembrak "
                 "--help): "
              << ignored << "\n";
  return asked::run;
}

// Writes the XYZ file and its info table for the dialog's `name`. A person
// at a terminal sees the write progress and where the atoms went; a script
// sees nothing more.
void writefiles(
    std::vector<zembrak::class_nanotubecontainer::nanotubecontainer>&
        tubecontainers,
    const std::string& name) {
  std::cout.flush();
  if (const auto cut = zembrak::CreateNanoTubeFromInput::cutfilename(name))
    std::cerr << "zembrak: warning: the file name is cut to its first 100 "
                 "characters: \""
              << zembrak::safefile::shown(*cut) << "\"\n";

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

// The whole run; `interactive` when a person types the answers.
void run(bool interactive) {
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

  std::string name =
      zembrak::CreateNanoTubeFromInput::choosewhatkindoffiletooutput();
  // A person at a terminal who typed a name that cannot be written is asked
  // for another; the end of the input then stops the run for that name.
  for (;;) {
    try {
      writefiles(tubecontainers, name);
      return;
    } catch (const zembrak::error& e) {
      if (!interactive || e.what_kind != zembrak::error::kind::file) throw;
      std::cerr << "zembrak: " << e.what() << "\n";
      try {
        name = zembrak::CreateNanoTubeFromInput::chooseanotherfilename(name);
      } catch (const zembrak::error& stop) {
        if (stop.what_kind == zembrak::error::kind::endofinput) throw e;
        throw;
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The answers come from a person when standard input is a terminal.
  const bool interactive = isatty(STDIN_FILENO) == 1;
  try {
    const asked what = whatisasked(argc, argv);
    if (what != asked::run) {
      std::cout << (what == asked::forversion ? version : usage);
      std::cout.flush();
      if (!std::cout)
        throw zembrak::error(zembrak::error::kind::file,
                             "cannot write the usage to standard output");
      return 0;
    }
    zembrak::CreateNanoTubeFromInput::setinteractive(interactive);
    run(interactive);
  } catch (const zembrak::error& e) {
    // The question an unreadable answer was given to; for a person, the
    // answers so far as a command to run again, the last one to correct.
    const std::string again = zembrak::CreateNanoTubeFromInput::repeatcommand(
        argc > 0 && *argv[0] != '\0' ? argv[0] : "zembrak");
    const std::string after[] = {
        zembrak::CreateNanoTubeFromInput::failurecontext(),
        again.empty() ? std::string() : "to repeat this run: " + again};
    zembrak::fatal::report(e.what(), after);
    return 127;
  }
  return 0;
}
