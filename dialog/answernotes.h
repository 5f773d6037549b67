// dialog/answernotes.h: the lines that tell a person at the console what
// became of an answer: which question an unreadable answer was given to and
// what that question takes, what a refused answer lacks, and what an answer
// was taken as when the reading rules make something else of it. Each is
// one line, without the program's prefix and without a line end; an empty
// text means there is nothing to tell. The dialog writes them on standard
// error, so the questions and the files stay as they are.
#ifndef ZEMBRAK_DIALOG_ANSWERNOTES_H_
#define ZEMBRAK_DIALOG_ANSWERNOTES_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dialog/listinput.h"
#include "zembrak/error.h"

namespace zembrak::answernotes {

// The questions of the dialog, in the order they come.
enum class question {
  mode,
  count,
  material,
  vector,
  bondchoice,
  bondlength,
  lengthchoice,
  length,
  filename,
};

// The question's first line as the console shows it, without its trailing
// blank: "Choose the nanotube type".
std::string_view title(question q);

// What the question takes: "1, 2 or 3".
std::string expected(question q);

// `answer` between double quotes, a double quote, a backslash and a control
// character escaped as in C, cut after 60 bytes with "...", so that any
// line shows as one line.
std::string quoted(std::string_view answer);

// For an answer to `q` that failed to be read with `e` (of kind input or
// endofinput, or memory for a line too long to hold), the line that follows
// the failure's own report: 'the answer "carbon" to "Choose the nanotube
// type" is not a number; expected 1, 2 or 3'. `line` is the line read, null
// when none came.
std::string unreadable(question q, const zembrak::error& e,
                       const std::string* line);

// What a menu's one-column `line` was taken as, when not as typed:
// 'read 1 from "12": only the first character counts'.
std::string onecolumnreading(std::string_view line);

// What the chiral vector's `line` was taken as (`read`, before (0,0)
// becomes (5,5)), when not as typed: 'read (100,0) from "1000,0": each
// number has at most three digits'.
std::string pairreading(std::string_view line, listinput::pair read);

// What a free-form `line` that gave a value was taken as, when not as typed:
// 'read 2 from "2.5": a whole number is asked for, so the decimals are cut'.
std::string integerreading(std::string_view line, std::int32_t value);
std::string floatreading(std::string_view line, float value);

// Why a menu refused the choice `value` and what it takes: 'there is no
// mode 3: type 1 for one tube or 2 for several'.
std::string refusedchoice(question q, std::int32_t value);

// Why the chiral vector `read` was refused: 'n must be from 1 to 999, not 0'.
std::string refusedvector(listinput::pair read);

// Why a typed number of tubes, bond length or length was refused: `shown`
// is the value read ("0", "nan"), or empty when `line` gave no value.
std::string refusedvalue(question q, std::string_view line,
                         std::string_view shown);

// For an empty line where a number must be typed (it is waited through):
// 'an empty answer does not count here: type a whole number of at least 1'.
std::string blankanswer(question q);

// `value` as the notes show it: the shortest decimal that reads back as the
// same float ("1.5", "inf", "nan").
std::string shown(float value);

// For a file name that could not be written, what may have gone wrong
// beyond the system's reason, or empty: a leading "~" is not expanded, so
// it names a directory "~", not `home`.
std::string filenamehint(std::string_view name, const char* home);

// A shell command that gives the program `program` the answers `lines`
// again: "printf '2\n3\n' | zembrak". The lines are written as printf's
// format, each with its line end, quoted for the shell.
std::string repeatcommand(const std::vector<std::string>& lines,
                          std::string_view program);

}  // namespace zembrak::answernotes

#endif  // ZEMBRAK_DIALOG_ANSWERNOTES_H_
