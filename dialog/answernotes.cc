/*
 * Turns what happened to a console answer into one line of text for the person who typed it. The
 * reading functions assume the line was already accepted by the matching listinput reader: they
 * take its result as given, scan the line again to find where the result departs from what was
 * typed, and return an empty string when nothing does. The refusal functions instead state the
 * rule that a value broke. Both build on the small helpers at the top and on quoted, and no state
 * is kept between calls. Because the scanning repeats listinput's column and value rules, a change
 * to those rules has to be made here as well.
 */
#include "dialog/answernotes.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <system_error>

#include "zembrak/materials.h"

namespace zembrak::answernotes {

namespace {

bool isdigit(char c) { return c >= '0' && c <= '9'; }
bool isblank(char c) { return c == ' ' || c == '\t'; }
// Changes ASCII letters only, whatever the locale; other bytes, those of UTF-8 sequences included,
// pass through as they are.
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// An empty text counts as blank too, which callers use for "nothing follows the value".
bool allblank(std::string_view s) {
  for (char c : s)
    if (!isblank(c)) return false;
  return true;
}

// Returns a view into the same storage, so the result must not outlive the text behind `s`.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isblank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isblank(s.back())) s.remove_suffix(1);
  return s;
}

// The title as a note quotes it: without the trailing blank some prompts
// have.
std::string quotedtitle(question q) {
  return '"' + std::string(trimmed(title(q))) + '"';
}

std::string pairtext(listinput::pair p) {
  std::string text = "(";
  text += std::to_string(p.first);
  text += ',';
  text += std::to_string(p.second);
  text += ')';
  return text;
}

// The common frame of the reading notes. `value` goes in bare because it is what the program
// understood, while `line` is quoted and escaped because it is raw input.
std::string readfrom(std::string_view value, std::string_view line,
                     std::string_view reason) {
  return "read " + std::string(value) + " from " + quoted(line) + ": " +
         std::string(reason);
}

// "1 for carbon, 2 for silicon or 3 for boron", or without the names: the
// materials the dialog offers, which come first in the table.
std::string materialchoices(bool named) {
  // Counting stops at the first entry without `indialog`, so an offered material placed after such
  // an entry would not be named.
  std::size_t offered = 0;
  while (offered < materials.size() && materials[offered].indialog) ++offered;
  std::string text;
  for (std::size_t k = 0; k < offered; ++k) {
    // The last separator is " or ": with three offered, k = 1 adds ", " and k = 2 adds " or ". A
    // single material gets no separator.
    if (k > 0) text += k + 1 == offered ? " or " : ", ";
    text += std::to_string(materials[k].code);
    if (named) text += " for " + std::string(materials[k].name);
  }
  return text;
}

// The decimal value of a number's text as the free-form rules write it
// ("15D-1", "1.5+2", "+.5"); NaN when it is no such number.
double decimalvalue(std::string_view number) {
  std::string clean;
  for (std::size_t k = 0; k < number.size(); ++k) {
    const char c = number[k];
    // A sign right after a digit or a point begins an exponent that has no letter. After an 'e' or
    // at the start it is an ordinary sign and must not bring in another 'e'.
    const bool afterdigits =
        k > 0 && (isdigit(number[k - 1]) || number[k - 1] == '.');
    // from_chars does not accept a leading plus, so it is dropped; a leading minus is kept.
    if (c == '+' && k == 0) continue;
    if (lower(c) == 'd' || lower(c) == 'e') {
      clean += 'e';
    } else if ((c == '+' || c == '-') && afterdigits) {
      clean += 'e';
      clean += c;
    } else {
      clean += c;
    }
  }
  // Starts as NaN because from_chars leaves the value alone when it fails, so text that is no
  // number needs no branch of its own.
  double value = std::numeric_limits<double>::quiet_NaN();
  const auto r =
      std::from_chars(clean.data(), clean.data() + clean.size(), value);
  // from_chars reports overflow and underflow with the same code, so the sign of the exponent
  // tells them apart: "1e-400" becomes 0 and "1e400" infinity. The typed minus is put back
  // afterwards.
  if (r.ec == std::errc::result_out_of_range) {
    const std::size_t e = clean.find('e');
    const bool tiny =
        e != std::string::npos && e + 1 < clean.size() && clean[e + 1] == '-';
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    if (clean.front() == '-') value = -value;
  }
  // A conversion that stopped before the end of the text read only part of it, and that part must
  // not pass for the typed number.
  if (r.ptr != clean.data() + clean.size() && r.ec == std::errc())
    return std::numeric_limits<double>::quiet_NaN();
  return value;
}

// Why a free-form value was taken as something else than its number, for
// the forms every question shares; empty for a plain number.
std::string_view formreason(std::string_view value) {
  if (value.empty()) return {};
  const char c = lower(value.front());
  if (c == '(') return "a pair in parentheses gives its first number";
  if (isdigit(c) && value.find('*') != std::string_view::npos)
    return "a count and * before a value give the value";
  if (c == 't' || c == 'f' ||
      (c == '.' && value.size() > 1 &&
       (lower(value[1]) == 't' || lower(value[1]) == 'f')))
    return "a value that begins with T is read as -1 (true), with F as 0 "
           "(false)";
  return {};
}

// Why what follows the value on `line` does not count, or empty when only
// blanks follow it. A comma right before digits is a decimal comma.
std::string restreason(std::string_view line, std::string_view value,
                       bool decimals) {
  const std::size_t end =
      static_cast<std::size_t>(value.data() - line.data()) + value.size();
  const std::string_view rest = line.substr(end);
  if (allblank(rest)) return {};
  if (decimals && rest.size() > 1 && rest[0] == ',' && isdigit(rest[1])) {
    // For "1,42" the value is "1" and the rest ",42". k starts past the comma and stops at 3, so
    // the digits are the k - 1 = 2 characters after it and the note suggests 1.42.
    std::size_t k = 1;
    while (k < rest.size() && isdigit(rest[k])) ++k;
    std::string reason = "a comma ends the value; decimals follow a point";
    // The number as meant, when it is short enough to show.
    if (value.size() + k <= 20)
      reason += ", as " + std::string(value) + "." +
                std::string(rest.substr(1, k - 1));
    return reason;
  }
  return "only the first value on the line counts";
}

}  // namespace

// The views point at string literals, so they stay valid for the whole run.
std::string_view title(question q) {
  switch (q) {
    case question::mode:
      return "Please choose the mode of operation";
    case question::count:
      return "Set the number of tubes to construct";
    case question::material:
      return "Choose the nanotube type";
    case question::vector:
      return "Choose the nanotube chiral vector n,m default (5,5) ";
    case question::bondchoice:
      return "Choose the bond length (angstrom):";
    case question::bondlength:
      return "Enter the bond length for the tube (angstrom)";
    case question::lengthchoice:
      return "Choose the nanotube length in atom layers units";
    case question::length:
      return "Enter the tube length";
    case question::filename:
      return "Please set the filename for the output data (default = "
             "tubes.xyz)";
  }
  return {};
}

std::string expected(question q) {
  switch (q) {
    case question::mode:
    case question::bondchoice:
    case question::lengthchoice:
      return "1 or 2";
    // Built from the materials table, so this text follows the table when the offered materials
    // change.
    case question::material:
      return materialchoices(false);
    case question::count:
      return "a whole number of at least 1";
    case question::vector:
      return "n,m with n from 1 to 999 and m from 0 to 999, as 10,0";
    case question::bondlength:
      return "a number of angstrom greater than 0, as 1.42";
    case question::length:
      return "a whole number of at least 1, as 30";
    case question::filename:
      return "a file name, or an empty line for tubes.xyz";
  }
  return {};
}

// The cut is made before escaping, so the 60 bytes are counted in the typed text and the result
// can be longer once escapes are added.
std::string quoted(std::string_view answer) {
  constexpr std::size_t most = 60;
  std::string_view shown = answer;
  bool cut = false;
  if (shown.size() > most) {
    // Reading shown[end] is in range because the text is longer than `most`. If a character's
    // bytes straddle position 60, `end` moves back to its first byte and the whole character is
    // left out.
    std::size_t end = most;
    // Not inside a UTF-8 sequence: back to the byte that starts one.
    while (end > 0 && (static_cast<unsigned char>(shown[end]) & 0xC0) == 0x80)
      --end;
    shown = shown.substr(0, end);
    cut = true;
  }
  static const char hex[] = "0123456789abcdef";
  std::string text = "\"";
  for (const char c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      text += '\\';
      text += c;
    } else if (c == '\t') {
      text += "\\t";
    } else if (c == '\r') {
      // A control byte without a short escape becomes two hexadecimal digits, high half first:
      // 0x1B gives \x1b. Bytes from 0x80 up are copied unchanged so that UTF-8 text stays
      // readable.
      text += "\\r";
    } else if (byte < 0x20 || byte == 0x7F) {
      text += "\\x";
      text += hex[byte >> 4];
      text += hex[byte & 15];
    } else {
      text += c;
    }
  }
  text += cut ? "...\"" : "\"";
  return text;
}

std::string unreadable(question q, const zembrak::error& e,
                       const std::string* line) {
  using kind = zembrak::error::kind;
  // The kind decides what can be said: only an input failure can quote the line, and only when one
  // was read. Other kinds give an empty text.
  switch (e.what_kind) {
    case kind::endofinput:
      return "the input ended before an answer to " + quotedtitle(q) +
             "; expected " + expected(q);
    case kind::memory:
      return "the answer to " + quotedtitle(q) + " is too long to hold";
    case kind::input:
      if (line == nullptr)
        return "no answer to " + quotedtitle(q) + " could be read";
      return "the answer " + quoted(*line) + " to " + quotedtitle(q) +
             (q == question::vector ? " is not two numbers"
                                    : " is not a number") +
             "; expected " + expected(q);
    default:
      return {};
  }
}

std::string onecolumnreading(std::string_view line) {
  // An entirely blank line is the ordinary way to take the default, so it needs no note.
  if (line.empty() || allblank(line)) return {};
  const char c = line.front();
  // "12" is read as 1 and gets a note; "1" followed by blanks was read as typed and gets none.
  if (isdigit(c)) {
    if (allblank(line.substr(1))) return {};
    return readfrom(std::string(1, c), line, "only the first character counts");
  }
  // The reader takes a blank, a sign or a comma in the first column as 0 and throws on other
  // non-digits. So " 1" counts as an empty answer although a digit follows.
  const std::string what =
      c == ' ' ? std::string("a blank") : '"' + std::string(1, c) + '"';
  return readfrom("the empty answer", line,
                  "only the first character counts, and " + what +
                      " there is an empty answer, the default");
}

// Walks the line by the same columns as threecolumnpair, noting what the reader passed over
// silently. The tests go from the most specific cause to the most general, and the first that fits
// is the only one reported.
std::string pairreading(std::string_view line, listinput::pair read) {
  if (allblank(line)) return {};
  // The two fields as the reader takes them: three columns each, or less
  // up to a comma, the second starting after the first or its comma.
  std::size_t pos = 0;
  // `full` marks a field that used its three columns without meeting a comma; `startcomma` is set
  // when the second field begins with one.
  bool full[2] = {false, false}, innerblank = false;
  std::size_t startcomma = std::string_view::npos;
  for (int k = 0; k < 2; ++k) {
    const std::size_t begin = std::min(pos, line.size());
    std::size_t end = std::min(begin + 3, line.size());
    const std::size_t comma = line.substr(begin, end - begin).find(',');
    pos = end;
    if (comma != std::string_view::npos) {
      // For "100,100" the first field takes columns 1 to 3, so the second starts at the comma and
      // is empty: the pair is (100,0).
      if (comma == 0 && k == 1) startcomma = begin;
      end = begin + comma;
      pos = end + 1;
    } else {
      full[k] = end == begin + 3;
    }
    std::size_t i = begin;
    while (i < end && line[i] == ' ') ++i;
    const std::string_view field = trimmed(line.substr(i, end - i));
    // The reader skips blanks between digits, so "1 0,5" gives n = 10. Blanks around a number
    // change nothing and are trimmed off before this test.
    innerblank |= field.find(' ') != std::string_view::npos;
    // A digit right after a full field means the number went on. "1000,0" gives n = 100, and the
    // fourth digit would otherwise start m.
    if (full[k] && end < line.size() && isdigit(line[end]))
      return readfrom(pairtext(read), line,
                      "each number has at most three digits");
  }
  if (full[0] && startcomma != std::string_view::npos)
    return readfrom(pairtext(read), line,
                    "n is read from columns 1 to 3 and m from columns 4 to "
                    "6, so a comma after a three-digit n leaves m empty; "
                    "type n,m without it, as 100100");
  if (innerblank)
    return readfrom(pairtext(read), line,
                    "a blank inside a number is ignored; n and m are parted "
                    "by a comma, as 5,5");
  // After the loop `pos` is past the second field and its comma, if it had one. It is held to the
  // line's length because substr throws beyond it.
  if (!allblank(line.substr(std::min(pos, line.size()))))
    return readfrom(pairtext(read), line, "what follows m is ignored");
  // Tested last, so that a pair that became (0,0) for one of the reasons above is explained by
  // that reason.
  if (read.first == 0 && read.second == 0)
    return readfrom(pairtext(read), line, "(0,0) gives the default, (5,5)");
  return {};
}

// `value` is what the reader returned and is shown as it is; the text is converted again only to
// learn why the two differ.
std::string integerreading(std::string_view line, std::int32_t value) {
  const std::string_view text = listinput::freeformtext(line);
  if (text.empty()) return {};
  const std::string shownvalue = std::to_string(value);
  if (const std::string_view reason = formreason(text); !reason.empty())
    return readfrom(shownvalue, line, reason);
  const double number = decimalvalue(text);
  // NaN must be kept out, since it compares unequal to itself and would be reported as having its
  // decimals cut.
  if (!std::isnan(number)) {
    const double whole = std::trunc(number);
    // Range comes before decimals because wrapping changes the value more: 4294967298 is 2^32 + 2
    // and is read as 2.
    if (whole > std::numeric_limits<std::int32_t>::max() ||
        whole < std::numeric_limits<std::int32_t>::min())
      return readfrom(shownvalue, line,
                      "a whole number beyond 2147483647 keeps only its low "
                      "32 bits");
    if (whole != number)
      return readfrom(shownvalue, line,
                      "a whole number is asked for, so the decimals are cut");
  }
  if (const std::string reason = restreason(line, text, false); !reason.empty())
    return readfrom(shownvalue, line, reason);
  return {};
}

std::string floatreading(std::string_view line, float value) {
  const std::string_view text = listinput::freeformtext(line);
  if (text.empty()) return {};
  const std::string shownvalue = shown(value);
  if (const std::string_view reason = formreason(text); !reason.empty())
    return readfrom(shownvalue, line, reason);
  const double number = decimalvalue(text);
  // Only a finite typed number can have overflowed: "1e39" fits a double but not a float, while a
  // typed "inf" was read as meant.
  if (std::isinf(value) && std::isfinite(number))
    return readfrom(shownvalue, line,
                    "the number is beyond the largest 32-bit float, "
                    "3.4e+38");
  // "1e-50" is not zero as a double but becomes 0 as a float. A typed zero is left alone, and NaN
  // is excluded because it also compares unequal to 0.
  if (value == 0.0f && number != 0.0 && !std::isnan(number))
    return readfrom(shownvalue, line,
                    "the number is below the smallest 32-bit float, 1e-45");
  if (const std::string reason = restreason(line, text, true); !reason.empty())
    return readfrom(shownvalue, line, reason);
  return {};
}

std::string refusedchoice(question q, std::int32_t value) {
  const std::string v = std::to_string(value);
  switch (q) {
    case question::mode:
      return "there is no mode " + v + ": type 1 for one tube or 2 for several";
    case question::material:
      return "there is no material " + v + ": type " + materialchoices(true);
    case question::bondchoice:
      return "there is no choice " + v +
             " here: type 1 for the default bond length or 2 to type one";
    case question::lengthchoice:
      return "there is no choice " + v +
             " here: type 1 for the default length of 30 or 2 to type one";
    default:
      return {};
  }
}

// Call it only with a pair that was refused: when n is positive, m is blamed without a test. Upper
// limits need none, as three columns cannot hold more than 999.
std::string refusedvector(listinput::pair read) {
  if (read.first <= 0)
    return "n must be from 1 to 999, not " + std::to_string(read.first);
  return "m must be from 0 to 999, not " + std::to_string(read.second);
}

std::string refusedvalue(question q, std::string_view line,
                         std::string_view shownvalue) {
  std::string rule;
  switch (q) {
    case question::count:
      rule = "the number of tubes must be at least 1";
      break;
    case question::bondlength:
      rule = "the bond length must be greater than 0";
      break;
    case question::length:
      rule = "the length must be at least 1";
      break;
    default:
      return {};
  }
  // An empty `shownvalue` means the line held no value, such as a lone comma, so the line itself
  // is quoted in place of a number.
  std::string text =
      shownvalue.empty()
          ? quoted(trimmed(line)) + " gives no value, and " + rule
          : rule + ", not " + std::string(shownvalue);
  if (q == question::count) text += ", so the mode is asked again";
  return text;
}

std::string blankanswer(question q) {
  return "an empty answer does not count here: type " + expected(q);
}

std::string shown(float value) {
  // The shortest form of a float has at most nine significant digits besides sign, point and
  // exponent, so 32 characters hold it and the result code is not checked. to_chars writes no
  // terminating null, hence the length taken from r.ptr.
  char text[32];
  const auto r = std::to_chars(text, text + sizeof text, value);
  return std::string(text, r.ptr);
}

std::string filenamehint(std::string_view name, const char* home) {
  // Only "~" and "~/..." match; a name such as "~abc" gets no hint.
  if (name != "~" && !name.starts_with("~/")) return {};
  std::string text =
      "a leading ~ names a directory \"~\" here, not your home directory; "
      "type the whole path";
  // The example is added only when `home` is an absolute path. With /home/u, "~/a.xyz" becomes
  // /home/u/a.xyz, as substr(1) keeps the slash.
  if (home != nullptr && *home == '/')
    text += ", as " + std::string(home) + std::string(name.substr(1));
  return text;
}

std::string repeatcommand(const std::vector<std::string>& lines,
                          std::string_view program) {
  // The text is decoded twice, first by the shell's single quotes and then by printf. Backslash
  // and percent are therefore doubled for printf.
  std::string format;
  for (const std::string& line : lines) {
    for (const char c : line) {
      const auto byte = static_cast<unsigned char>(c);
      if (c == '\\') {
        format += "\\\\";
      } else if (c == '%') {
        format += "%%";
      } else if (c == '\'') {
        // Nothing can be escaped inside single quotes, so the quoting is closed, an escaped quote
        // is added, and the quoting is opened again.
        format += "'\\''";
      } else if (byte < 0x20 || byte == 0x7F) {
        // Always three octal digits, so a digit that follows in the answer is not taken into the
        // escape: 0x1B becomes \033 and a tab \011.
        format += '\\';
        format += static_cast<char>('0' + (byte >> 6));
        format += static_cast<char>('0' + ((byte >> 3) & 7));
        format += static_cast<char>('0' + (byte & 7));
      } else {
        format += c;
      }
    }
    format += "\\n";
  }
  // The program's name as the shell takes it, quoted unless it is plain.
  bool plain = !program.empty();
  // Letters, digits and the listed marks can stand unquoted. Other characters, such as a blank,
  // and an empty name lead to quoting, so the name stays one word.
  for (const char c : program)
    plain &= isdigit(c) || (lower(c) >= 'a' && lower(c) <= 'z') ||
             std::string_view("_./-+:,@=").find(c) != std::string_view::npos;
  std::string name;
  if (plain) {
    name = program;
  } else {
    // The name is read by the shell alone, not by printf, so only the single quote needs treatment
    // here.
    name += '\'';
    for (const char c : program) {
      if (c == '\'')
        name += "'\\''";
      else
        name += c;
    }
    name += '\'';
  }
  return "printf '" + format + "' | " + name;
}

}  // namespace zembrak::answernotes
