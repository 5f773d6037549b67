// dialog/CreateNanoTubeFromInput.h: the console dialog. Questions go to
// std::cout, flushed before every answer is read from std::cin. An answer
// that cannot be read, or the end of input, throws zembrak::error as the
// readers of listinput do.
#ifndef ZEMBRAK_DIALOG_CREATENANOTUBEFROMINPUT_H_
#define ZEMBRAK_DIALOG_CREATENANOTUBEFROMINPUT_H_

#include <cstdint>
#include <string>

#include "base/class_nanotube.h"

namespace zembrak::CreateNanoTubeFromInput {

// Writes the three banner lines.
void welcome();

// Returns the number of tubes to build, at least 1, from the mode menu and,
// for several tubes, the typed count.
std::int32_t howmanynanotubes();

// Overwrites `tube` with the material, chiral vector, bond length and length
// the user chose; radius 0.
void entertube(class_nanotube::nanotube& tube);

// Returns the XYZ file name: the typed line's first 200 characters,
// blank-padded, or "tubes.xyz" padded to 200 when the line is blank.
std::string choosewhatkindoffiletooutput();

}  // namespace zembrak::CreateNanoTubeFromInput

#endif  // ZEMBRAK_DIALOG_CREATENANOTUBEFROMINPUT_H_
