// Fuzz target: the whole console dialog on arbitrary bytes as standard
// input, in the program's order: banner, number of tubes, one tube entry per
// tube with that tube's generation, the file name, then both files written
// by the program's own writer, every tube after the first shifted along x
// as in the program's files, to a scratch directory of this process (under
// TMPDIR, removed at exit). Every run must end normally or with a failure
// of the input (unreadable answer, end of input) or of memory; every answer
// the dialog accepts must lie in its range; the writer's progress must stay
// within the file's atoms; and no memory may stay counted afterwards. The
// dialog runs as for a person at a terminal, so every note it tells on
// standard error is made (and swallowed); an unreadable answer must name
// its question in one line, and the command that repeats the run must be
// one line.
//
// The program sizes and fills what the typed numbers ask for. Here only
// small tubes are generated, and at most a few of them kept, so that no
// input can ask the fuzzer for gigabytes; the larger ones run through the
// dialog and the memory check only.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "base/NanoTubeContainer.h"
#include "base/class_nanotube.h"
#include "base/memorylimit.h"
#include "dialog/CreateNanoTubeFromInput.h"
#include "dialog/listinput.h"
#include "fuzz/fuzzcheck.h"
#include "geometry/tubebuilder.h"
#include "output/OutputBuilder.h"
#include "zembrak/error.h"

namespace {

using fuzzcheck::check;
using zembrak::class_nanotubecontainer::nanotubecontainer;

// Largest tube generated, in atoms, and how many tubes are generated and
// kept for the files; the dialog of the others still runs.
constexpr std::int64_t maxatoms = 4000;
constexpr std::size_t maxkept = 4;

// Swallows the prompts.
class nullbuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// Memory counted by zembrak::memorylimit::reserve, given back on every way out.
struct reservation {
  std::uint64_t bytes = 0;
  ~reservation() { zembrak::memorylimit::release(bytes); }
};

std::int64_t atomsof(const zembrak::class_nanotube::nanotube& tube) {
  const std::int64_t h = tube.m != 0 ? tube.m : tube.n;
  return zembrak::atomspersite(*zembrak::findmaterial(tube.material)) * h *
         (std::int64_t{tube.length} + 1);
}

void checktube(const zembrak::class_nanotube::nanotube& tube) {
  const zembrak::material* kind = zembrak::findmaterial(tube.material);
  check(kind != nullptr, "tube entry accepted a material without an entry");
  check(zembrak::class_nanotube::elementsymbol(tube) == kind->symbol,
        "tube entry set another material's symbol");
  check(tube.n >= 1 && tube.n <= 999, "tube entry accepted n outside 1-999");
  check(tube.m >= 0 && tube.m <= 999, "tube entry accepted m outside 0-999");
  check(tube.bondlength > 0.0f, "tube entry accepted a bond length <= 0");
  check(tube.length >= 1, "tube entry accepted a length < 1");
  check(tube.radius == 0.0f, "tube entry set a radius");
}

// The XYZ file every run writes, in a directory made for this process; its
// info file lies beside it. The writer takes at most 100 characters of the
// name, so a longer TMPDIR gives way to /tmp.
std::string scratchdir;
std::string scratchfile;

void removescratch() {
  std::remove(scratchfile.c_str());
  std::remove((scratchfile + ".info").c_str());
  rmdir(scratchdir.c_str());
}

void makescratch() {
  const char* tmpdir = std::getenv("TMPDIR");
  std::string base = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
  const std::string leaf = "/zembrak-fuzz-XXXXXX";
  const std::string file = "/tubes.xyz";
  if (base.size() + leaf.size() + file.size() > 100) base = "/tmp";
  std::string dir = base + leaf;
  check(mkdtemp(dir.data()) != nullptr, "cannot make the scratch directory");
  scratchdir = dir;
  scratchfile = dir + file;
  std::atexit(removescratch);
}

void checkprogress(void*, std::int64_t atomsdone, std::int64_t atomstotal,
                   std::uint64_t) {
  check(atomsdone >= 0 && atomsdone <= atomstotal,
        "progress outside the file's atoms");
}

void dialog() {
  zembrak::CreateNanoTubeFromInput::welcome();
  const std::int32_t count =
      zembrak::CreateNanoTubeFromInput::howmanynanotubes();
  check(count >= 1, "number of tubes below 1");

  const std::uint64_t listbytes = zembrak::memorylimit::blockbytes(
      sizeof(nanotubecontainer), {static_cast<std::uint64_t>(count)});
  zembrak::memorylimit::reserve(listbytes);
  const reservation list{listbytes};

  std::vector<nanotubecontainer> tubes;
  for (std::int32_t i = 0; i < count; ++i) {
    zembrak::class_nanotube::nanotube tube{};
    zembrak::CreateNanoTubeFromInput::entertube(tube);
    checktube(tube);
    if (tubes.size() == maxkept || atomsof(tube) > maxatoms) continue;
    nanotubecontainer current =
        zembrak::class_nanotubecontainer::make_nanotubecontainer(tube);
    zembrak::tubebuilder::getatomsxyzbytube(current.tube, current.xyz);
    tubes.push_back(std::move(current));
  }

  const std::string name =
      zembrak::CreateNanoTubeFromInput::choosewhatkindoffiletooutput();
  check(name.size() == zembrak::listinput::textlength,
        "file name not 200 long");
  check(name.find_first_not_of(' ') != std::string::npos,
        "blank file name not replaced by the default");
  zembrak::OutputBuilder::writetofile(tubes, scratchfile,
                                      {checkprogress, nullptr});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static nullbuffer prompts, notes;
  std::cout.rdbuf(&prompts);
  std::cerr.rdbuf(&notes);
  makescratch();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::stringbuf input(std::string(reinterpret_cast<const char*>(data), size),
                       std::ios::in);
  std::cin.rdbuf(&input);
  std::cin.clear();
  zembrak::CreateNanoTubeFromInput::setinteractive(true);
  try {
    dialog();
    check(zembrak::CreateNanoTubeFromInput::failurecontext().empty(),
          "a run that read every answer names an unreadable one");
  } catch (const zembrak::error& e) {
    check(fuzzcheck::isinputfailure(e) || fuzzcheck::ismemoryfailure(e),
          (std::string("failure for no known reason: ") + e.what()).c_str());
    const std::string context =
        zembrak::CreateNanoTubeFromInput::failurecontext();
    if (fuzzcheck::isinputfailure(e))
      check(!context.empty(), "an unreadable answer without its question");
    check(context.find('\n') == std::string::npos,
          "an unreadable answer told in more than one line");
  }
  const std::string again =
      zembrak::CreateNanoTubeFromInput::repeatcommand("zembrak");
  check(again.find('\n') == std::string::npos &&
            (again.empty() || again.ends_with("' | zembrak")),
        "the command that repeats the run is not one line");
  std::cin.rdbuf(nullptr);
  check(zembrak::memorylimit::heldbytes() == 0,
        "memory still counted after the run");
  return 0;
}
