#include "dialog/CreateNanoTubeFromInput.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "tests/programtesting.h"

namespace {

using programtesting::ConsoleTest;
using programtesting::failure;
using zembrak::class_nanotube::nanotube;

using programtesting::bondmenu;
using programtesting::bondprompt;
using programtesting::countprompt;
using programtesting::fileprompt;
using programtesting::lengthmenu;
using programtesting::lengthprompt;
using programtesting::materialmenu;
using programtesting::modemenu;
using programtesting::select12;
using programtesting::select14;
using programtesting::vectorerror;
using programtesting::vectorprompt;

std::string padded(const std::string& s) {
  return s + std::string(200 - s.size(), ' ');
}

TEST_F(ConsoleTest, WelcomeBanner) {
  zembrak::CreateNanoTubeFromInput::welcome();
  EXPECT_EQ(programtesting::banner, out.str());
}

TEST_F(ConsoleTest, ModeAndCount) {
  static const struct {
    const char* typed;
    int want;
    const char* prompts;  // M the mode menu, C the count prompt
  } cases[] = {
      {"\n", 1, "M"},  // the blank answer is one tube
      {"1\n", 1, "M"},
      {"2\n3 tubes\n", 3, "MC"},   // the rest of the line is discarded
      {"2\n\n   \n2\n", 2, "MC"},  // blank lines are waited through silently
      {"2\n2.7\n", 2, "MC"},
      {"2\n0\n1\n", 1, "MCM"},  // not above 0: the whole menu again
      {"2\n-4\n2\n7\n", 7, "MCMC"},
      {"2\nt\n1\n", 1, "MCM"},  // T reads as -1
      {"7\n\n", 1, "MM"},       // 3 to 9: the menu again, no message
      {"2\n,\n1\n", 1, "MCM"},  // a first count without a value
      {"2\n3*\n2\n/\n2\n5\n", 5, "MCMCMC"},
      {"2\n4294967297\n", 1, "MC"},  // low 32 bits
      {"2\r\n4\r\n", 4, "MC"},       // CR LF line ends
  };
  for (const auto& c : cases) {
    type(c.typed);
    EXPECT_EQ(c.want, zembrak::CreateNanoTubeFromInput::howmanynanotubes())
        << c.typed;
    std::string want;
    for (const char* p = c.prompts; *p; ++p)
      want += *p == 'M' ? modemenu : countprompt;
    EXPECT_EQ(want, out.str()) << c.typed;
  }
}

TEST_F(ConsoleTest, ModeFails) {
  static const struct {
    const char* typed;
    const char* failure;
  } cases[] = {
      {"x\n", "input: error on data conversion"},
      {"2\n5x\n", "input: error on data conversion"},
      {"2\nhello\n", "input: lexical error-- unknown token type"},
      {"", "endofinput: attempt to read past end of file"},
      {"2\n\n  \n", "endofinput: attempt to read past end of file"},
  };
  for (const auto& c : cases) {
    type(c.typed);
    EXPECT_EQ(c.failure, failure([] {
                zembrak::CreateNanoTubeFromInput::howmanynanotubes();
              }))
        << c.typed;
  }
}

struct tubecase {
  const char* typed;
  std::vector<std::string> transcript;
  int material, n, m;
  float bondlength;
  int length;
};

TEST_F(ConsoleTest, TubeEntry) {
  const std::string c142 = bondmenu("1.42");
  const tubecase cases[] = {
      {"\n\n\n\n",
       {materialmenu, vectorprompt, c142, lengthmenu},
       1,
       5,
       5,
       1.41999996f,
       30},
      {"2\n7,0\n2\n2.2\n2\n40\n",
       {materialmenu, vectorprompt, bondmenu("2.35"), bondprompt, lengthmenu,
        lengthprompt},
       2,
       7,
       0,
       2.20000005f,
       40},
      {"3\r\n6,2\r\n1\r\n1\r\n",  // CR LF line ends
       {materialmenu, vectorprompt, bondmenu("1.67"), lengthmenu},
       3,
       6,
       2,
       1.66999996f,
       30},
      {"9\n4\n\n\n\n\n",  // 4 is refused too: the dialog offers three
       {materialmenu, select14, materialmenu, select14, materialmenu,
        vectorprompt, c142, lengthmenu},
       1,
       5,
       5,
       1.41999996f,
       30},
      {"1\n0,5\n5,-1\n3,5\n\n\n",  // only the vector prompt is repeated
       {materialmenu, vectorprompt, vectorerror, vectorprompt, vectorerror,
        vectorprompt, c142, lengthmenu},
       1,
       3,
       5,
       1.41999996f,
       30},
      {"1\n5 5\n\n\n",
       {materialmenu, vectorprompt, c142, lengthmenu},
       1,
       55,
       0,
       1.41999996f,
       30},
      {"1\n,\n\n\n",  // (0, 0) is the default vector
       {materialmenu, vectorprompt, c142, lengthmenu},
       1,
       5,
       5,
       1.41999996f,
       30},
      {"1\n\n2\n0\n3\n2\n,\n1\n\n",  // refused values are never applied
       {materialmenu, vectorprompt, c142, bondprompt, select12, c142, select12,
        c142, bondprompt, select12, c142, lengthmenu},
       1,
       5,
       5,
       1.41999996f,
       30},
      {"1\n\n2\n\n   \n1.5\n\n",  // blank lines before the bond length
       {materialmenu, vectorprompt, c142, bondprompt, lengthmenu},
       1,
       5,
       5,
       1.5f,
       30},
      {"1\n\n2\nnan\n1\n\n",  // NaN is not greater than 0
       {materialmenu, vectorprompt, c142, bondprompt, select12, c142,
        lengthmenu},
       1,
       5,
       5,
       1.41999996f,
       30},
      {"1\n\n\n2\n-5\n3\n2\n12.9\n",  // length menu again, no message
       {materialmenu, vectorprompt, c142, lengthmenu, lengthprompt, lengthmenu,
        lengthmenu, lengthprompt},
       1,
       5,
       5,
       1.41999996f,
       12},
      {"1\n\n\n2\n0\n1\n",
       {materialmenu, vectorprompt, c142, lengthmenu, lengthprompt, lengthmenu},
       1,
       5,
       5,
       1.41999996f,
       30},
  };
  for (const auto& c : cases) {
    type(c.typed);
    nanotube t = zembrak::class_nanotube::make_nanotube(2, 9, 9);
    t.radius = 3.0f;  // overwritten whole
    zembrak::CreateNanoTubeFromInput::entertube(t);
    std::string want;
    for (const auto& piece : c.transcript) want += piece;
    EXPECT_EQ(want, out.str()) << c.typed;
    EXPECT_EQ(c.material, t.material) << c.typed;
    EXPECT_EQ(c.n, t.n) << c.typed;
    EXPECT_EQ(c.m, t.m) << c.typed;
    EXPECT_EQ(c.bondlength, t.bondlength) << c.typed;
    EXPECT_EQ(c.length, t.length) << c.typed;
    EXPECT_EQ(0.0f, t.radius) << c.typed;
    EXPECT_EQ(zembrak::class_nanotube::elementsymbol(
                  zembrak::class_nanotube::make_nanotube(c.material, 1, 0)),
              zembrak::class_nanotube::elementsymbol(t))
        << c.typed;
  }
}

TEST_F(ConsoleTest, SecondTubeKeepsItsDefaults) {
  type("1\n\n2\n1.5\n2\n50\n\n\n\n\n");
  nanotube first{}, second{};
  zembrak::CreateNanoTubeFromInput::entertube(first);
  zembrak::CreateNanoTubeFromInput::entertube(second);
  EXPECT_EQ(1.5f, first.bondlength);
  EXPECT_EQ(50, first.length);
  EXPECT_EQ(1.41999996f, second.bondlength);
  EXPECT_EQ(30, second.length);
}

TEST_F(ConsoleTest, TubeEntryFails) {
  static const struct {
    const char* typed;
    const char* failure;
  } cases[] = {
      {"", "endofinput: attempt to read past end of file"},
      {"1\n", "endofinput: attempt to read past end of file"},
      {"1\n\n2\n\n", "endofinput: attempt to read past end of file"},
      {"1\n\n\n2\n", "endofinput: attempt to read past end of file"},
      {"1\n5.5\n", "input: error on data conversion"},
      {"1\n\n2\n1.5a\n", "input: error on data conversion"},
      {"1\n\n\n2\n#\n", "input: lexical error-- unknown token type"},
  };
  for (const auto& c : cases) {
    type(c.typed);
    nanotube t{};
    EXPECT_EQ(c.failure,
              failure([&] { zembrak::CreateNanoTubeFromInput::entertube(t); }))
        << c.typed;
  }
}

TEST_F(ConsoleTest, FileName) {
  static const struct {
    std::string typed, want;
  } cases[] = {
      {"\n", padded("tubes.xyz")},
      {"      \n", padded("tubes.xyz")},
      {"out.xyz\n", padded("out.xyz")},
      {"  my tubes.xyz\n", padded("  my tubes.xyz")},
      {"result\r\n", padded("result")},
      {std::string(250, 'a') + "\n", std::string(200, 'a')},
  };
  for (const auto& c : cases) {
    type(c.typed);
    EXPECT_EQ(c.want,
              zembrak::CreateNanoTubeFromInput::choosewhatkindoffiletooutput());
    EXPECT_EQ(fileprompt, out.str());
  }
  type("");
  EXPECT_EQ("endofinput: attempt to read past end of file", failure([] {
              zembrak::CreateNanoTubeFromInput::choosewhatkindoffiletooutput();
            }));
}

// An output buffer that holds what is written until it is flushed, and an
// input buffer that hands out one line at a time and counts the reads made
// while written text was still held back.
class heldback : public std::streambuf {
 public:
  heldback() { setp(buf, buf + sizeof buf); }
  bool pending() const { return pptr() != pbase(); }

 protected:
  int sync() override {
    setp(buf, buf + sizeof buf);
    return 0;
  }
  int_type overflow(int_type c) override {
    sync();
    if (!traits_type::eq_int_type(c, traits_type::eof()))
      sputc(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
  }

 private:
  char buf[1 << 16];
};

class linebyline : public std::streambuf {
 public:
  linebyline(std::string text, const heldback& shown)
      : rest(std::move(text)), out(shown) {}
  int unflushedreads = 0;

 protected:
  int_type underflow() override {
    if (rest.empty()) return traits_type::eof();
    if (out.pending()) ++unflushedreads;
    line = rest.substr(0, rest.find('\n') + 1);
    rest.erase(0, line.size());
    setg(line.data(), line.data(), line.data() + line.size());
    return traits_type::to_int_type(line[0]);
  }

 private:
  std::string rest, line;
  const heldback& out;
};

TEST(ConsoleFlush, EveryQuestionIsShownBeforeItsAnswerIsRead) {
  heldback shown;
  linebyline typed("2\n2\n2\n7,0\n2\n2.2\n2\n40\n\n\n\n\n\n", shown);
  std::streambuf* oldin = std::cin.rdbuf(&typed);
  std::streambuf* oldout = std::cout.rdbuf(&shown);
  // Untied, only the dialog's own flushes show the questions.
  std::ostream* oldtie = std::cin.tie(nullptr);
  const int count = zembrak::CreateNanoTubeFromInput::howmanynanotubes();
  nanotube t{};
  for (int i = 0; i < count; ++i)
    zembrak::CreateNanoTubeFromInput::entertube(t);
  const std::string name =
      zembrak::CreateNanoTubeFromInput::choosewhatkindoffiletooutput();
  std::cin.tie(oldtie);
  std::cin.rdbuf(oldin);
  std::cout.rdbuf(oldout);
  EXPECT_EQ(2, count);
  EXPECT_EQ(padded("tubes.xyz"), name);
  EXPECT_EQ(0, typed.unflushedreads);
}

}  // namespace
