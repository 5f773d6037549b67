// dialog/CreateNanoTubeFromInput.h: the console dialog. Questions go to
// std::cout, flushed before every answer is read from std::cin. An answer
// that cannot be read, or the end of input, throws zembrak::error as the
// readers of listinput do.
#ifndef ZEMBRAK_DIALOG_CREATENANOTUBEFROMINPUT_H_
#define ZEMBRAK_DIALOG_CREATENANOTUBEFROMINPUT_H_

#include <cstdint>
#include <optional>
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

// The file the typed name designates: its first 100 characters, trailing
// blanks dropped (leading blanks kept).
std::string xyzfilename(const std::string& filename);

// Returns the path the XYZ file is written to for the typed `filename`:
// xyzfilename with its leading blanks skipped. The info file's is the
// same with ".info" appended.
std::string openedname(const std::string& filename);

// Returns the path of the file actually written when the typed `filename`,
// without its trailing blanks, is longer than 100 characters and so is cut;
// else nothing.
std::optional<std::string> cutfilename(const std::string& filename);

}  // namespace zembrak::CreateNanoTubeFromInput

#endif  // ZEMBRAK_DIALOG_CREATENANOTUBEFROMINPUT_H_
