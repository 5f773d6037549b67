#include "dialog/listinput.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>

#include "tests/programtesting.h"

namespace {

using programtesting::failure;
using zembrak::listinput::outcome;

const std::string conversion = "input: error on data conversion";
const std::string lexical = "input: lexical error-- unknown token type";
const std::string endofinput = "endofinput: attempt to read past end of file";

constexpr float inf = std::numeric_limits<float>::infinity();

TEST(OneColumn, FirstCharacterRules) {
  static const struct {
    const char* line;
    int want;
  } cases[] = {
      {"12", 1},  // only the first column counts
      {"2x", 2},  // the rest of the line is never looked at
      {" 2", 0},  // a leading blank is the blank answer, not 2
      {"", 0},   {"9", 9},
      {"0", 0},  {"+3", 0},  // a sign alone in the column is 0
      {"-3", 0}, {",5", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.want, zembrak::listinput::onecolumn(c.line))
        << "'" << c.line << "'";
}

TEST(OneColumn, UnreadableFirstCharacterFails) {
  for (const char* line : {"x", ".", "\t1", "\r"})
    EXPECT_EQ(conversion, failure([&] { zembrak::listinput::onecolumn(line); }))
        << "'" << line << "'";
}

TEST(ThreeColumnPair, FieldRules) {
  static const struct {
    const char* line;
    int n, m;
  } cases[] = {
      {"5,5", 5, 5},
      {"  5  5", 5, 5},
      {"12,3", 12, 3},
      {"123456", 123, 456},
      {"12345678", 123, 456},  // beyond column 6 is
                               // discarded
      {"8", 8, 0},             // a short line is padded with blanks
      {"", 0, 0},
      {",5", 0, 5},
      {"-1,2", -1, 2},
      {"1000,5", 100, 0},   // the second field '0,5' ends at its comma
      {"5 5", 55, 0},       // an inner blank is ignored, not a separator
      {"123,456", 123, 0},  // the comma starts the second field and ends it
      {"- 53", -5, 3},      // a blank after the sign is ignored too
      {"+,-", 0, 0},        // a sign alone is 0
      {",,5", 0, 0},        // the second field is empty: the 5 is beyond it
      {"-99999", -99, 999},
  };
  for (const auto& c : cases) {
    const zembrak::listinput::pair p =
        zembrak::listinput::threecolumnpair(c.line);
    EXPECT_EQ(c.n, p.first) << "'" << c.line << "'";
    EXPECT_EQ(c.m, p.second) << "'" << c.line << "'";
  }
}

TEST(ThreeColumnPair, OtherCharactersFail) {
  for (const char* line : {"5.5", "5\t5", "5-", "a,1", "1,5x", "5,+-1"})
    EXPECT_EQ(conversion,
              failure([&] { zembrak::listinput::threecolumnpair(line); }))
        << "'" << line << "'";
}

TEST(FreeFormInt, Values) {
  static const struct {
    const char* line;
    int want;
  } cases[] = {
      {"2", 2},
      {"-3", -3},
      {"+7", 7},
      {"5 6", 5},
      {"3 tubes", 3},
      {"  \t 4", 4},
      {"4,5", 4},
      {"4;", 4},
      {"4/", 4},
      {"4)", 4},
      {"2.7", 2},
      {"-2.9", -2},  // cut toward zero
      {"5.", 5},
      {".5", 0},
      {"-.5", 0},
      {"1.5e1", 15},
      {"15D-1", 1},
      {"15-1", 1},  // sign as exponent
      {"1.5E+1", 15},
      {"2d2", 200},
      {"0.0000001e7", 1},
      {"000000000000000000000000012", 12},  // leading zeros are not digits
      {"1e-999999999999999999999", 0},      // a huge exponent, no overflow
      {"0e99999999999999999999", 0},
      {"t", -1},
      {".true.", -1},
      {"False", 0},
      {"F5x", 0},  // whatever follows a logical up to the end of the value
      {"2*5", 5},
      {"2*-3", -3},
      {"2*t", -1},
      {"(3.7,4)", 3},
      {"( -3.7 , 4 ) x", -3},
      {"4294967297", 1},  // low 32 bits
      {"2147483648", -2147483648},
      {"-2147483649", 2147483647},
      {"9223372036854775807", -1},
      {"-9223372036854775808", 0},
      {"1e10", 1410065408},
      {"4294967296.9", 0},
      {"12345678901234567.89e2", 2112454933},  // exact, not via a double
  };
  for (const auto& c : cases) {
    std::int32_t v = 77;
    EXPECT_EQ(outcome::value, zembrak::listinput::freeformint(c.line, v))
        << "'" << c.line << "'";
    EXPECT_EQ(c.want, v) << "'" << c.line << "'";
  }
}

TEST(FreeFormInt, BlankAndNoValue) {
  static const struct {
    const char* line;
    outcome want;
  } cases[] = {
      {"", outcome::blank},       {"   ", outcome::blank},
      {" \t ", outcome::blank},   {",", outcome::novalue},
      {" , 5", outcome::novalue}, {"/", outcome::novalue},
      {";", outcome::novalue},    {"3*", outcome::novalue},
      {"3* 5", outcome::novalue},  // a null value, then the 5 is discarded
      {"3*,", outcome::novalue},
  };
  for (const auto& c : cases) {
    std::int32_t v = 77;
    EXPECT_EQ(c.want, zembrak::listinput::freeformint(c.line, v))
        << "'" << c.line << "'";
    EXPECT_EQ(77, v) << "'" << c.line << "'";
  }
}

TEST(FreeFormInt, UnreadableValuesFail) {
  static const char* const unreadable[] = {
      "5x",
      "1.5a",
      "5\r",  // no terminator after it
      "9223372036854775808",
      "-9223372036854775809",
      "1e19",  // beyond 64 bits
      "-x",
      "-",
      "+t",
      "-nan",
      ".x",
      ".",
      "1..5",
      "e5",
      "D1",
      "'5'",
      "\"5\"",  // exponent letter, quotes
      "1.5e",
      "1.5e+",
      "5-",  // exponent without digits
      "0*5",
      "2*2*5",  // repeat forms
      "(3.7)",
      "(3.7,4",
      "(3.7,4)x",
      "(t,1)",  // broken pairs
      "inf",
      "nan",  // no integer holds them
  };
  for (const char* line : unreadable) {
    std::int32_t v = 77;
    EXPECT_EQ(conversion,
              failure([&] { zembrak::listinput::freeformint(line, v); }))
        << "'" << line << "'";
    EXPECT_EQ(77, v) << "'" << line << "'";
  }
  for (const char* line : {"x", "#", "?", ")", "in", "*5", "\r", "2*x"}) {
    std::int32_t v = 77;
    EXPECT_EQ(lexical,
              failure([&] { zembrak::listinput::freeformint(line, v); }))
        << "'" << line << "'";
    EXPECT_EQ(77, v) << "'" << line << "'";
  }
}

TEST(FreeFormFloat, Values) {
  static const struct {
    std::string line;
    float want;
  } cases[] = {
      {"2.2", 2.20000005f},
      {"1.42", 1.41999996f},
      {"-3", -3.0f},
      {"1.5e0", 1.5f},
      {"15D-1", 1.5f},
      {"15-1", 1.5f},
      {".5", 0.5f},
      {"(3.7,4)", 3.70000005f},
      {"t", -1.0f},
      {".false.", 0.0f},
      {"2*5", 5.0f},
      {"inf", inf},
      {"-Infinity", -inf},
      {"+INF,", inf},
      {"1e39", inf},  // a double, but beyond every float
      {"1e400", inf},
      {"1e-50", 0.0f},
      {"1e-400", 0.0f},
      {"3.4028235e38", 3.40282347e38f},  // rounds down to the largest float
      // 1 + 2^-24 + 6e-19: nearest double is the float tie 1 + 2^-24, which
      // goes to even; a direct decimal-to-float rounding would give 1 + 2^-23.
      {"1.000000059604644776", 1.0f},
      {"1.0000000596046449", 1.00000012f},  // above the tie as a double too
      {"1.5" + std::string(1000000, '0') + "1", 1.5f},
  };
  for (const auto& c : cases) {
    float v = 77.0f;
    EXPECT_EQ(outcome::value, zembrak::listinput::freeformfloat(c.line, v))
        << "'" << c.line.substr(0, 30) << "'";
    EXPECT_EQ(c.want, v) << "'" << c.line.substr(0, 30) << "'";
  }
  for (const char* line : {"nan", "NaN(7fc00000)", "nan()", "2*nan"}) {
    float v = 77.0f;
    EXPECT_EQ(outcome::value, zembrak::listinput::freeformfloat(line, v))
        << line;
    EXPECT_TRUE(std::isnan(v)) << line;
  }
}

TEST(FreeFormFloat, UnreadableValuesFail) {
  float v = 0.0f;
  for (const char* line :
       {"infx", "infinit", "-nan", "nan(xyz)", "nan(", "nanx", "1.5a"})
    EXPECT_EQ(conversion,
              failure([&] { zembrak::listinput::freeformfloat(line, v); }))
        << "'" << line << "'";
  EXPECT_EQ(lexical,
            failure([&] { zembrak::listinput::freeformfloat("no", v); }));
}

TEST(Text, FirstTwoHundredCharactersPadded) {
  static const struct {
    std::string line, want;
  } cases[] = {
      {"", std::string(200, ' ')},
      {"out.xyz", "out.xyz" + std::string(193, ' ')},
      {"  my tubes.xyz", "  my tubes.xyz" + std::string(186, ' ')},
      {std::string(200, 'a') + std::string(50, 'b'), std::string(200, 'a')},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.want, zembrak::listinput::text(c.line));
}

TEST(ReadLine, LineEnds) {
  // Lines are read in pieces of 4095 bytes: a CR LF or a LF may fall on
  // either side of a piece's end.
  const std::string nul(1, '\0');
  std::istringstream in(
      "a\r\nb\rc\n\r\r\n\n" + std::string(1 << 20, 'x') + "\n" +
      std::string(4094, 'y') + "\r\n" + std::string(4095, 'z') + "\r\n" +
      std::string(4095, 'w') + "\n" + nul + "a" + nul + "\nlast\r");
  std::string line;
  const std::string want[] = {"a",
                              "b\rc",
                              "\r",
                              "",
                              std::string(1 << 20, 'x'),
                              std::string(4094, 'y'),
                              std::string(4095, 'z'),
                              std::string(4095, 'w'),
                              nul + "a" + nul,
                              "last\r"};  // no LF: the CR is part of it
  for (const auto& w : want) {
    zembrak::listinput::readline(in, line);
    EXPECT_EQ(w, line);
  }
  EXPECT_EQ(endofinput,
            failure([&] { zembrak::listinput::readline(in, line); }));
}

// Gives `text`, then fails to read, as a disk or a pipe can.
class failingbuffer : public std::streambuf {
 public:
  explicit failingbuffer(std::string given) : text(std::move(given)) {}

 protected:
  int_type underflow() override {
    if (text.empty() || gptr() != nullptr)
      throw std::runtime_error("read error");
    setg(text.data(), text.data(), text.data() + text.size());
    return traits_type::to_int_type(text[0]);
  }

 private:
  std::string text;
};

TEST(ReadLine, InputThatFailsToReadIsNotItsEnd) {
  std::string line;
  for (const char* before : {"", "12", "5\n"}) {
    failingbuffer buffer(before);
    std::istream in(&buffer);
    if (std::string(before) == "5\n") {
      zembrak::listinput::readline(in,
                                   line);  // a whole line before the failure
      EXPECT_EQ("5", line);
    }
    EXPECT_EQ("input: cannot read standard input: Input/output error",
              failure([&] { zembrak::listinput::readline(in, line); }))
        << "'" << before << "'";
  }
}

TEST(ReadLine, StandardInputThatIsADirectory) {
  // Descriptor 0 on a directory: the read fails with EISDIR, which the
  // standard input's buffer passes on as the end of the input.
  const int saved = dup(0);
  const int directory = open("/", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(saved, 0);
  ASSERT_GE(directory, 0);
  ASSERT_EQ(0, dup2(directory, 0));
  std::string line;
  const std::string got =
      failure([&] { zembrak::listinput::readline(std::cin, line); });
  dup2(saved, 0);
  close(saved);
  close(directory);
  std::clearerr(stdin);
  std::cin.clear();
  EXPECT_EQ("input: cannot read standard input: Is a directory", got);
}

}  // namespace
