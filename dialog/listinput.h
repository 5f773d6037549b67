// dialog/listinput.h: how a typed answer is taken from one console line.
// The parsers are functions of one line; readline fetches the lines from a
// stream. An answer that cannot be read throws zembrak::error of kind
// input, the end of the input one of kind endofinput, each with the reason
// the program reports.
#ifndef ZEMBRAK_DIALOG_LISTINPUT_H_
#define ZEMBRAK_DIALOG_LISTINPUT_H_

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

namespace zembrak::listinput {

// The reasons an unreadable answer or the end of input is reported with.
inline constexpr const char* conversionerror = "error on data conversion";
inline constexpr const char* lexicalerror =
    "lexical error-- unknown token type";
inline constexpr const char* endoffile = "attempt to read past end of file";
// Followed by the system's reason, for input that fails to read.
inline constexpr const char* readfailure = "cannot read standard input: ";

// Length of a text answer.
inline constexpr std::size_t textlength = 200;

// Returns the digit in the first column of `line`: 0 to 9, and 0 for an
// empty line or a first character that is a blank, '+', '-' or ','. Any
// other first character throws the input failure `conversionerror`.
std::int32_t onecolumn(std::string_view line);

// Two integers read from two fields of three columns each (n, m).
struct pair {
  std::int32_t first;
  std::int32_t second;
};

// Returns the numbers in columns 1-3 and 4-6 of `line`. A comma ends a field
// early and the next one starts after it; blanks are ignored; an empty,
// blank or sign-only field is 0. A character other than a blank, a leading
// sign or a digit throws the input failure `conversionerror`.
pair threecolumnpair(std::string_view line);

// What a line gave to a free-form question.
enum class outcome {
  blank,    // empty or only blanks and tabs: the answer is on a later line
  novalue,  // a null value (',', ';', '/', "3*"): the variable keeps its value
  value,    // the variable was set
};

// Reads the first value of `line` for an integer question into `value`
// (left unchanged unless the result is `outcome::value`). Decimals and
// exponents are cut toward zero, then wrapped to the low 32 bits; T and F
// give -1 and 0. Throws the input failure `conversionerror` or
// `lexicalerror` when the value cannot be read.
outcome freeformint(std::string_view line, std::int32_t& value);

// The same for a float question: the number is rounded to the nearest double,
// then to the nearest float; inf, infinity and nan are read as such.
outcome freeformfloat(std::string_view line, float& value);

// Returns the text of `line` its free-form value is read from: a repeat
// count with its '*' and a pair with its parentheses included, a null
// value's count and '*' alone; empty for a blank line, a null value of ',',
// ';' or '/', and a line that cannot be read. The dialog tells from it what
// an answer was taken as.
std::string_view freeformtext(std::string_view line);

// Returns the first 200 characters of `line`, blank-padded to 200.
std::string text(std::string_view line);

// Reads the next line of `in` into `line`, without its line end (LF, or CR LF
// whose one CR is dropped). Throws the endofinput failure `endoffile` when
// no line is left, and the input failure `readfailure` + the system's reason
// (errnum set) when the stream fails to read: badbit, or for the standard
// input an error of the C library's stdin. A line too long to hold throws
// the memory failure.
void readline(std::istream& in, std::string& line);

}  // namespace zembrak::listinput

#endif  // ZEMBRAK_DIALOG_LISTINPUT_H_
