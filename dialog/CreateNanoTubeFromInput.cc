#include "dialog/CreateNanoTubeFromInput.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "dialog/answernotes.h"
#include "dialog/listinput.h"
#include "output/fieldformat.h"
#include "zembrak/error.h"

namespace zembrak::CreateNanoTubeFromInput {

namespace {

using answernotes::question;
using listinput::outcome;

// What the dialog keeps between its questions.
struct dialogstate {
  bool interactive = false;
  std::vector<std::string> lines;  // every line read, while interactive
  std::size_t keptbytes = 0;
  bool repeatable = true;  // false once the lines outgrow keptlimit
  std::string failure;     // failurecontext()
  std::string line;        // the line of the answer being read
};

dialogstate& state() {
  static dialogstate s;
  return s;
}

// The lines a person types fit here many times over; a run fed from a file
// by a terminal's shell may not, and then has no repeat command.
constexpr std::size_t keptlimit = std::size_t{1} << 16;

void keep(const std::string& line) {
  dialogstate& s = state();
  if (!s.interactive || !s.repeatable) return;
  if (line.size() > keptlimit - s.keptbytes) {
    s.repeatable = false;
    std::vector<std::string>().swap(s.lines);
    return;
  }
  s.keptbytes += line.size();
  s.lines.push_back(line);
}

// Writes `note` on std::cerr, after every question already written, when a
// person types the answers.
void tell(const std::string& note) {
  if (!state().interactive || note.empty()) return;
  std::cout.flush();
  std::cerr << "zembrak: " << note << "\n";
  std::cerr.flush();
}

// Reads the next line as the answer to `q` and returns what `parse` makes
// of it. Every answer is read only after the question is on the screen (or
// in the pipe), so a transcript keeps questions and answers in order. A
// line that cannot be read, or parsed, leaves its context for
// failurecontext().
template <class Parse>
auto answer(question q, Parse parse) {
  std::cout.flush();
  dialogstate& s = state();
  bool got = false;
  try {
    listinput::readline(std::cin, s.line);
    got = true;
    keep(s.line);
    return parse(std::string_view(s.line));
  } catch (const zembrak::error& e) {
    s.failure = answernotes::unreadable(q, e, got ? &s.line : nullptr);
    throw;
  }
}

// A menu's answer, the note on what it was taken as told.
std::int32_t askonecolumn(question q) {
  const std::int32_t value = answer(q, listinput::onecolumn);
  tell(answernotes::onecolumnreading(state().line));
  return value;
}

// A free-form answer: lines are read until one is not blank, each blank one
// told not to count. Returns the outcome of the line that counted.
template <class Value>
outcome askfreeform(question q, Value& value,
                    outcome (*parse)(std::string_view, Value&)) {
  for (;;) {
    const outcome o =
        answer(q, [&](std::string_view line) { return parse(line, value); });
    if (o != outcome::blank) return o;
    tell(answernotes::blankanswer(q));
  }
}

// One line a material the dialog offers, "1. Carbon nanotube (default) "
// (with its trailing blank) for the first, which an empty answer picks,
// "2. Silicon nanotube" for the others.
std::string materialmenu() {
  std::string menu;
  for (const zembrak::material& kind : zembrak::materials) {
    if (!kind.indialog) continue;
    std::string name(kind.name);
    name.front() = static_cast<char>(
        std::toupper(static_cast<unsigned char>(name.front())));
    menu += std::to_string(kind.code) + ". " + name + " nanotube";
    if (&kind == &zembrak::materials.front()) menu += " (default) ";
    menu += "\n";
  }
  return menu;
}

// The blank answer, or "tubes.xyz", both padded to a text answer's length.
std::string filenameof(std::string name) {
  if (name.find_first_not_of(' ') == std::string::npos) {
    name = "tubes.xyz";
    name.resize(listinput::textlength, ' ');
  }
  return name;
}

}  // namespace

void welcome() {
  std::cout << "==== Welcome to Zembrak ====\n"
               "==== Nanotube generator for solid state research ====\n"
               "=====================================================\n";
}

std::int32_t howmanynanotubes() {
  // A count answer without a value keeps this, so it starts the menu over.
  std::int32_t count = 0;
  for (;;) {
    std::cout << "In this software you can construct multiple nanotubes in "
                 "the same XYZ file\n"
                 "The tubes will be constructed one by one from the input you "
                 "provide\n"
              << answernotes::title(question::mode)
              << "\n\n"
                 "1. construct one nanotube (default) \n"
                 "2. construct multiple nanotubes in the same file\n";
    const std::int32_t mode = askonecolumn(question::mode);
    if (mode == 0 || mode == 1) return 1;
    if (mode != 2) {
      tell(answernotes::refusedchoice(question::mode, mode));
      continue;
    }
    std::cout << answernotes::title(question::count) << "\n\n";
    const outcome o =
        askfreeform(question::count, count, listinput::freeformint);
    if (o == outcome::value)
      tell(answernotes::integerreading(state().line, count));
    if (count > 0) return count;
    tell(answernotes::refusedvalue(
        question::count, state().line,
        o == outcome::value ? std::to_string(count) : ""));
  }
}

void entertube(class_nanotube::nanotube& tube) {
  float typedbondlength = 0.0f;
  std::int32_t typedlength = 0;

  std::int32_t material = 0;
  for (;;) {
    std::cout << answernotes::title(question::material) << "\n\n"
              << materialmenu();
    material = askonecolumn(question::material);
    if (material == 0) material = zembrak::materials.front().code;
    // A code without a material the dialog offers (4 among them) is refused
    // like the answers above it.
    if (zembrak::finddialogmaterial(material) != nullptr) break;
    tell(answernotes::refusedchoice(question::material, material));
    std::cout << "Please select 1-4\n\n";
  }

  listinput::pair vector{};
  for (;;) {
    std::cout << answernotes::title(question::vector) << "\n";
    vector = answer(question::vector, listinput::threecolumnpair);
    tell(answernotes::pairreading(state().line, vector));
    if (vector.first > 0 && vector.second >= 0) break;
    if (vector.first == 0 && vector.second == 0) {
      vector = {5, 5};
      break;
    }
    tell(answernotes::refusedvector(vector));
    std::cout << "Please enter the vector correctly (integers only)\n";
  }

  tube = class_nanotube::make_nanotube(material, vector.first, vector.second);

  for (;;) {
    std::cout << answernotes::title(question::bondchoice) << "\n\n"
              << "1. Use default bond length : "
              << fieldformat::fixedpoint(tube.bondlength, 4, 2)
              << " (default)\n"
                 "2. Set the bond length\n";
    std::int32_t choice = askonecolumn(question::bondchoice);
    if (choice == 0) choice = 1;
    if (choice == 2) {
      std::cout << answernotes::title(question::bondlength) << "\n\n";
      const outcome o = askfreeform(question::bondlength, typedbondlength,
                                    listinput::freeformfloat);
      if (o == outcome::value)
        tell(answernotes::floatreading(state().line, typedbondlength));
      if (typedbondlength > 0.0f) break;
      tell(answernotes::refusedvalue(
          question::bondlength, state().line,
          o == outcome::value ? answernotes::shown(typedbondlength) : ""));
    } else if (choice == 1) {
      break;
    } else {
      tell(answernotes::refusedchoice(question::bondchoice, choice));
    }
    std::cout << "Please select 1 or 2\n\n";
  }

  for (;;) {
    std::cout << answernotes::title(question::lengthchoice)
              << "\n\n"
                 "this will determine how many helix turns the program will "
                 "generate\n\n"
                 "1. Use default length of 30 (default)\n"
                 "2. Set the length\n";
    std::int32_t choice = askonecolumn(question::lengthchoice);
    if (choice == 0) choice = 1;
    if (choice == 2) {
      std::cout << answernotes::title(question::length) << "\n";
      const outcome o =
          askfreeform(question::length, typedlength, listinput::freeformint);
      if (o == outcome::value)
        tell(answernotes::integerreading(state().line, typedlength));
      if (typedlength > 0) break;
      tell(answernotes::refusedvalue(
          question::length, state().line,
          o == outcome::value ? std::to_string(typedlength) : ""));
    } else if (choice == 1) {
      break;
    } else {
      tell(answernotes::refusedchoice(question::lengthchoice, choice));
    }
  }

  // Tested by value, not by the last choice: a refused typed value is not
  // greater than 0 and so is never applied.
  if (typedbondlength > 0.0f)
    tube = class_nanotube::setbondlength(tube, typedbondlength);
  if (typedlength > 0) tube = class_nanotube::setlength(tube, typedlength);
}

std::string choosewhatkindoffiletooutput() {
  std::cout << "We are now ready to write the tubes to a data file\n"
               "An XYZ file will be constructed to be compatible with Aviz\n"
               "An additional file with the same name but with an extension "
               "of xyz.info\n"
               "Will be constructed and will contain the tubes data for "
               "future reference\n"
            << answernotes::title(question::filename) << "\n";
  return filenameof(answer(question::filename, listinput::text));
}

void setinteractive(bool on) {
  dialogstate& s = state();
  s.interactive = on;
  std::vector<std::string>().swap(s.lines);
  s.keptbytes = 0;
  s.repeatable = true;
  s.failure.clear();
}

std::string failurecontext() { return state().failure; }

std::string repeatcommand(std::string_view program) {
  const dialogstate& s = state();
  if (!s.interactive || !s.repeatable || s.lines.empty()) return {};
  return answernotes::repeatcommand(s.lines, program);
}

std::string chooseanotherfilename(const std::string& failedname) {
  dialogstate& s = state();
  const std::size_t first = failedname.find_first_not_of(' ');
  const std::size_t last = failedname.find_last_not_of(' ');
  if (first != std::string::npos)
    tell(answernotes::filenamehint(
        std::string_view(failedname).substr(first, last + 1 - first),
        std::getenv("HOME")));
  tell(
      "type another file name for the output data (an empty line gives "
      "tubes.xyz; Ctrl-D ends the run)");
  std::cout.flush();
  listinput::readline(std::cin, s.line);
  // The new name takes the failed one's place among the lines kept, so
  // they stay those of a run that asks for the name once; until it comes,
  // the failed name is the answer to correct.
  if (!s.lines.empty()) {
    s.keptbytes -= s.lines.back().size();
    s.lines.pop_back();
  }
  keep(s.line);
  return filenameof(listinput::text(s.line));
}

std::string xyzfilename(const std::string& filename) {
  std::string name = filename.substr(0, 100);
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

std::string openedname(const std::string& filename) {
  const std::string name = xyzfilename(filename);
  return name.substr(std::min(name.find_first_not_of(' '), name.size()));
}

std::optional<std::string> cutfilename(const std::string& filename) {
  const std::size_t last = filename.find_last_not_of(' ');
  if (last == std::string::npos || last < 100) return std::nullopt;
  return openedname(filename);
}

}  // namespace zembrak::CreateNanoTubeFromInput
