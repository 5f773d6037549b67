// dialog/CreateNanoTubeFromInput.h: the console dialog. Questions go to
// std::cout, flushed before every answer is read from std::cin. An answer
// that cannot be read, or the end of input, throws zembrak::error as the
// readers of listinput do. What the dialog says beyond its questions (which
// question an unreadable answer was given to; at a terminal, why an answer
// is refused and what one was taken as) goes to std::cerr, so standard
// output is the same whoever types the answers.
#ifndef ZEMBRAK_DIALOG_CREATENANOTUBEFROMINPUT_H_
#define ZEMBRAK_DIALOG_CREATENANOTUBEFROMINPUT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// Says whether a person types the answers (the program: a terminal on
// standard input). Then each answer refused, and each answer the reading
// rules take as something else than typed, is told on std::cerr in one
// line, and every line read is kept for repeatcommand(). Forgets the lines
// kept and the last unreadable answer; call it before the dialog starts.
void setinteractive(bool on);

// Returns the line that tells which question the last answer that could
// not be read was given to, what was typed and what the question takes, or
// "" when every answer was read. The program writes it after its report.
std::string failurecontext();

// Returns a shell command that gives `program` the lines read so far again,
// the last one to be corrected ("printf '2\n3\n' | zembrak"), or "" when
// the dialog is not interactive or read nothing. A run that answered
// thousands of lines has none.
std::string repeatcommand(std::string_view program);

// For an interactive dialog whose file `failedname` (as
// choosewhatkindoffiletooutput returned it) could not be written: asks on
// std::cerr for another name, with a hint when the system's reason may not
// say all, and returns it as choosewhatkindoffiletooutput does. It takes the
// place of the file name among the lines kept. The end of the input throws
// as any question does.
std::string chooseanotherfilename(const std::string& failedname);

}  // namespace zembrak::CreateNanoTubeFromInput

#endif  // ZEMBRAK_DIALOG_CREATENANOTUBEFROMINPUT_H_
