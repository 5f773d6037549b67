#include "dialog/CreateNanoTubeFromInput.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <string>

#include "dialog/listinput.h"
#include "output/fieldformat.h"

namespace zembrak::CreateNanoTubeFromInput {

namespace {

// Every answer is read only after the question is on the screen (or in the
// pipe), so a transcript keeps questions and answers in order.
std::int32_t askonecolumn() {
  std::cout.flush();
  return listinput::readonecolumn(std::cin);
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
                 "Please choose the mode of operation\n\n"
                 "1. construct one nanotube (default) \n"
                 "2. construct multiple nanotubes in the same file\n";
    const std::int32_t mode = askonecolumn();
    if (mode == 0 || mode == 1) return 1;
    if (mode == 2) {
      std::cout << "Set the number of tubes to construct\n\n";
      std::cout.flush();
      listinput::readfreeformint(std::cin, count);
      if (count > 0) return count;
    }
  }
}

void entertube(class_nanotube::nanotube& tube) {
  float typedbondlength = 0.0f;
  std::int32_t typedlength = 0;

  std::int32_t material = 0;
  for (;;) {
    std::cout << "Choose the nanotube type\n\n" << materialmenu();
    material = askonecolumn();
    if (material == 0) material = zembrak::materials.front().code;
    // A code without a material the dialog offers (4 among them) is refused
    // like the answers above it.
    if (zembrak::finddialogmaterial(material) != nullptr) break;
    std::cout << "Please select 1-4\n\n";
  }

  listinput::pair vector{};
  for (;;) {
    std::cout << "Choose the nanotube chiral vector n,m default (5,5) \n";
    std::cout.flush();
    vector = listinput::readthreecolumnpair(std::cin);
    if (vector.first > 0 && vector.second >= 0) break;
    if (vector.first == 0 && vector.second == 0) {
      vector = {5, 5};
      break;
    }
    std::cout << "Please enter the vector correctly (integers only)\n";
  }

  tube = class_nanotube::make_nanotube(material, vector.first, vector.second);

  for (;;) {
    std::cout << "Choose the bond length (angstrom):\n\n"
              << "1. Use default bond length : "
              << fieldformat::fixedpoint(tube.bondlength, 4, 2)
              << " (default)\n"
                 "2. Set the bond length\n";
    std::int32_t choice = askonecolumn();
    if (choice == 0) choice = 1;
    if (choice == 2) {
      std::cout << "Enter the bond length for the tube (angstrom)\n\n";
      std::cout.flush();
      listinput::readfreeformfloat(std::cin, typedbondlength);
      if (typedbondlength > 0.0f) break;
    } else if (choice == 1) {
      break;
    }
    std::cout << "Please select 1 or 2\n\n";
  }

  for (;;) {
    std::cout << "Choose the nanotube length in atom layers units\n\n"
                 "this will determine how many helix turns the program will "
                 "generate\n\n"
                 "1. Use default length of 30 (default)\n"
                 "2. Set the length\n";
    std::int32_t choice = askonecolumn();
    if (choice == 0) choice = 1;
    if (choice == 2) {
      std::cout << "Enter the tube length\n";
      std::cout.flush();
      listinput::readfreeformint(std::cin, typedlength);
      if (typedlength > 0) break;
    } else if (choice == 1) {
      break;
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
               "Please set the filename for the output data (default = "
               "tubes.xyz)\n";
  std::cout.flush();
  std::string name = listinput::readtext(std::cin);
  if (name.find_first_not_of(' ') == std::string::npos) {
    name = "tubes.xyz";
    name.resize(listinput::textlength, ' ');
  }
  return name;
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
