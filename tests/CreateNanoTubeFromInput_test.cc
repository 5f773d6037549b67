/*
 * Drives the nanotube console dialog with typed answers and compares whole conversations: the
 * values returned, the text on standard output, the notes on standard error and the failures
 * raised. Most tests are tables of cases, where type() supplies the input, one dialog function
 * consumes it, and out and err are compared with text built from the shared prompts. The
 * interactive switch is state shared by the whole dialog, so TypedConsoleTest turns it on and off
 * around each test, and some tests flip it midway. The last test replaces the buffers of std::cin
 * and std::cout with its own to see that questions are flushed before answers are read.
 */
#include "dialog/CreateNanoTubeFromInput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "dialog/answernotes.h"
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

// File names come back from the dialog filled with blanks to 200 characters, so "tubes.xyz" gets
// 191 of them. The argument must not be longer than 200: the subtraction is unsigned and would
// wrap to a huge count.
std::string padded(const std::string& s) {
  return s + std::string(200 - s.size(), ' ');
}

TEST_F(ConsoleTest, WelcomeBanner) {
  zembrak::CreateNanoTubeFromInput::welcome();
  EXPECT_EQ(programtesting::banner, out.str());
}

// Each case checks the number returned and the exact run of prompts, so a question asked once too
// often fails even when the number is right. For "2\n-4\n2\n7\n" the menu takes 2, the count -4 is
// refused, the menu comes again, and the second count gives 7: MCMC.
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
    // The comparison below expects the prompts of this case alone, so it relies on type() to start
    // with empty output as well as new input.
    type(c.typed);
    EXPECT_EQ(c.want, zembrak::CreateNanoTubeFromInput::howmanynanotubes())
        << c.typed;
    // Spells the letters out as prompts: "MCM" becomes the mode menu, the count prompt and the
    // mode menu again, with nothing between them.
    std::string want;
    for (const char* p = c.prompts; *p; ++p)
      want += *p == 'M' ? modemenu : countprompt;
    EXPECT_EQ(want, out.str()) << c.typed;
  }
}

// A refused number leads back to the menu, but text that cannot be read as a number ends the
// dialog with an error. Blank lines at the count are skipped, so input that holds nothing else
// there runs into its end.
TEST_F(ConsoleTest, ModeFails) {
  static const struct {
    const char* typed;
    // As a member this does not hide the function failure(), which the loop calls to turn what is
    // thrown into text.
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

// One tube entry: the answers typed, the prompts expected in order, and the fields the tube must
// hold afterwards. The fields are the values applied, not those typed: the answer "," is read as
// (0,0) and must leave n and m at 5 and 5.
struct tubecase {
  const char* typed;
  std::vector<std::string> transcript;
  int material, n, m;
  // Compared exactly, so the table spells the values to nine significant digits, which are enough
  // to name one 32-bit float: 1.41999996f is the same float as 1.42f.
  float bondlength;
  int length;
};

// Follows each entry through its four questions: material, chiral vector, bond length and length.
// In "1\n\n\n2\n-5\n3\n2\n12.9\n" the blanks take the default vector and bond length, 2 asks to
// type a length, -5 is refused, 3 is no choice of the menu, and after another 2 the value 12.9 is
// cut to 12.
TEST_F(ConsoleTest, TubeEntry) {
  // The bond menu shows the default of the chosen material, 1.42 for material 1, 2.35 for 2 and
  // 1.67 for 3, so its text has to be built for each.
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
    // Starts from a tube whose n and m, 9 and 9, are expected by no case, so a field that
    // entertube left alone would show up below.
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
    // No question sets the radius, so 0 here shows that the 3 put in above was replaced along with
    // the rest.
    EXPECT_EQ(0.0f, t.radius) << c.typed;
    // The symbol must follow from the material alone: the tube compared with is made with another
    // chiral vector, (1,0).
    EXPECT_EQ(zembrak::class_nanotube::elementsymbol(
                  zembrak::class_nanotube::make_nanotube(c.material, 1, 0)),
              zembrak::class_nanotube::elementsymbol(t))
        << c.typed;
  }
}

// One input serves both calls, the second reading on where the first stopped. The first takes six
// lines, ending with 1.5 and 50 for its bond length and length; the four blank lines left give the
// second tube its defaults, which must not be the first one's values.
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

// The first four cases end the input at the material, the vector, the typed bond length and the
// typed length in turn. The others give text that is no number; 5.5 fails for the vector, whose
// parts are whole numbers, though a decimal is accepted as a length and cut.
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

// Leading blanks are part of a name, yet a line of blanks alone gives the default. The carriage
// return of a CR LF line end is dropped, and a name of 250 characters is cut to 200.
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
  // An empty line chooses the default name, but input without even a line is a failure.
  type("");
  EXPECT_EQ("endofinput: attempt to read past end of file", failure([] {
              zembrak::CreateNanoTubeFromInput::choosewhatkindoffiletooutput();
            }));
}

// The dialog with a person at the console: what it tells on standard error.
class TypedConsoleTest : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    zembrak::CreateNanoTubeFromInput::setinteractive(true);
  }
  // The switch belongs to no object, so it would stay on for the tests that run afterwards if it
  // were not turned off here.
  void TearDown() override {
    zembrak::CreateNanoTubeFromInput::setinteractive(false);
    ConsoleTest::TearDown();
  }
};

// Runs the mode question (`tube` false) or one tube entry on `typed`.
void answer(bool tube) {
  if (tube) {
    nanotube t{};
    zembrak::CreateNanoTubeFromInput::entertube(t);
  } else {
    zembrak::CreateNanoTubeFromInput::howmanynanotubes();
  }
}

// Builds the expected standard error from the bare notes, one prefixed line for each. An empty
// list gives an empty string, which is how the table demands silence.
std::string told(const std::vector<std::string>& notes) {
  std::string text;
  for (const std::string& note : notes) text += "zembrak: " + note + "\n";
  return text;
}

// Runs each case twice, with the switch on for the notes and off for silence. In the first case
// "two" brings two notes, one that it was read as -1 and one that -1 is refused, so its five odd
// answers make six notes.
TEST_F(TypedConsoleTest, RefusedAndReinterpretedAnswersAreToldOneLineEach) {
  const struct {
    const char* typed;
    bool tube;  // a tube entry, else the mode and count
    std::vector<std::string> notes;
  } cases[] = {
      {"2\n0\n2\ntwo\n2\n,\n3\n2\n2.5\n",
       false,
       {"the number of tubes must be at least 1, not 0, so the mode is asked "
        "again",
        "read -1 from \"two\": a value that begins with T is read as -1 "
        "(true), with F as 0 (false)",
        "the number of tubes must be at least 1, not -1, so the mode is "
        "asked again",
        "\",\" gives no value, and the number of tubes must be at least 1, "
        "so the mode is asked again",
        "there is no mode 3: type 1 for one tube or 2 for several",
        "read 2 from \"2.5\": a whole number is asked for, so the decimals "
        "are cut"}},
      {"2\n\n4294967297\n",
       false,
       {"an empty answer does not count here: type a whole number of at "
        "least 1",
        "read 1 from \"4294967297\": a whole number beyond 2147483647 keeps "
        "only its low 32 bits"}},
      {"12\n", false, {"read 1 from \"12\": only the first character counts"}},
      {"4\n 2\n1000,0\n\n\n",
       true,
       {"there is no material 4: type 1 for carbon, 2 for silicon or 3 for "
        "boron",
        "read the empty answer from \" 2\": only the first character counts, "
        "and a blank there is an empty answer, the default",
        "read (100,0) from \"1000,0\": each number has at most three "
        "digits"}},
      {"\n0,5\n5 5\n\n\n",
       true,
       {"n must be from 1 to 999, not 0",
        "read (55,0) from \"5 5\": a blank inside a number is ignored; n and "
        "m are parted by a comma, as 5,5"}},
      {"\n5,5,5\n\n\n",
       true,
       {"read (5,5) from \"5,5,5\": what follows m is ignored"}},
      {"\n100,100\n\n\n",
       true,
       {"read (100,0) from \"100,100\": n is read from columns 1 to 3 and m "
        "from columns 4 to 6, so a comma after a three-digit n leaves m "
        "empty; type n,m without it, as 100100"}},
      {"\n0,0\n\n\n",
       true,
       {"read (0,0) from \"0,0\": (0,0) gives the default, (5,5)"}},
      {"\n\n3\n2\n\n0\n2\n-1\n2\nnan\n2\n1,5\n\n",
       true,
       {"there is no choice 3 here: type 1 for the default bond length or 2 "
        "to type one",
        "an empty answer does not count here: type a number of angstrom "
        "greater than 0, as 1.42",
        "the bond length must be greater than 0, not 0",
        "the bond length must be greater than 0, not -1",
        "the bond length must be greater than 0, not nan",
        "read 1 from \"1,5\": a comma ends the value; decimals follow a "
        "point, as 1.5"}},
      {"\n\n2\n1e39\n\n",
       true,
       {"read inf from \"1e39\": the number is beyond the largest 32-bit "
        "float, 3.4e+38"}},
      {"\n\n\n8\n2\n0\n2\n\n12.9 layers\n",
       true,
       {"there is no choice 8 here: type 1 for the default length of 30 or "
        "2 to type one",
        "the length must be at least 1, not 0",
        "an empty answer does not count here: type a whole number of at "
        "least 1, as 30",
        "read 12 from \"12.9 layers\": a whole number is asked for, so the "
        "decimals are cut"}},
      // Answers read as typed are not remarked on.
      {"2\n7,0\n2\n2.2\n2\n40\n", true, {}},
      {"\n\n\n\n", true, {}},
      {"2\n3\n", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    type(c.typed);
    answer(c.tube);
    EXPECT_EQ(told(c.notes), err.str());
    // Standard output is that of answers from a pipe, which are told
    // nothing.
    const std::string shown = out.str();
    // The same answers again as if from a pipe: the notes must vanish while standard output stays
    // identical.
    zembrak::CreateNanoTubeFromInput::setinteractive(false);
    type(c.typed);
    answer(c.tube);
    EXPECT_EQ(shown, out.str());
    EXPECT_EQ("", err.str());
    // The next case expects its notes, so the switch has to be on again before the loop goes
    // round.
    zembrak::CreateNanoTubeFromInput::setinteractive(true);
  }
}

// The context must name the question at which reading stopped, so the blank lines in front of a
// bad answer matter: in "\n5;5\n" the first takes the default material and 5;5 meets the vector
// question. A control byte in the answer is quoted as \x1b and not sent raw. With the switch off
// nothing goes to standard error; the caller asks for the text.
TEST_F(ConsoleTest, AnUnreadableAnswerNamesItsQuestion) {
  const struct {
    const char* typed;
    bool tube;
    const char* context;
  } cases[] = {
      {"carbon\n", true,
       "the answer \"carbon\" to \"Choose the nanotube type\" is not a "
       "number; expected 1, 2 or 3"},
      {"\n5;5\n", true,
       "the answer \"5;5\" to \"Choose the nanotube chiral vector n,m "
       "default (5,5)\" is not two numbers; expected n,m with n from 1 to "
       "999 and m from 0 to 999, as 10,0"},
      {"\n\n2\n\x1b[A\n", true,
       "the answer \"\\x1b[A\" to \"Enter the bond length for the tube "
       "(angstrom)\" is not a number; expected a number of angstrom greater "
       "than 0, as 1.42"},
      {"2\n\n", false,
       "the input ended before an answer to \"Set the number of tubes to "
       "construct\"; expected a whole number of at least 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    zembrak::CreateNanoTubeFromInput::setinteractive(false);
    type(c.typed);
    // Only asks that something failed, since the error texts themselves are compared in other
    // tests.
    EXPECT_NE("no failure", failure([&] { answer(c.tube); }));
    EXPECT_EQ(c.context, zembrak::CreateNanoTubeFromInput::failurecontext());
    EXPECT_EQ("", err.str());
  }
  // Once the switch is set anew and an entry has gone through, no context of the failures above
  // may remain.
  zembrak::CreateNanoTubeFromInput::setinteractive(false);
  type("\n\n\n\n");
  answer(true);
  EXPECT_EQ("", zembrak::CreateNanoTubeFromInput::failurecontext());
}

// Lets a real shell judge the quoting: the command pipes the lines into cat, which must give them
// back unchanged. The lines hold what printf or the shell would otherwise interpret: percent
// signs, backslashes, quotes, control bytes, $ and backquotes, and an empty line that must still
// count as one.
TEST(RepeatCommand, TheShellGivesBackEveryLine) {
  const std::vector<std::string> lines = {
      "",          "2",        "it's 100%",       "back\\slash \\n",
      "tab\there", "\x01\x7f", "$HOME `id` \"é\""};
  const std::string command = zembrak::answernotes::repeatcommand(lines, "cat");
  FILE* shell = ::popen(command.c_str(), "r");
  ASSERT_NE(nullptr, shell);
  std::string given;
  // The character is kept as an int so that EOF stays distinct from every byte value; the accented
  // letter among the lines has bytes above 0x7f.
  for (int c; (c = std::fgetc(shell)) != EOF;)
    given.push_back(static_cast<char>(c));
  // The status is that of the last command in the pipe, cat, so 0 also shows that the shell could
  // parse the line.
  EXPECT_EQ(0, ::pclose(shell));
  std::string want;
  for (const std::string& line : lines) want += line + "\n";
  EXPECT_EQ(want, given) << command;
  // A program path with a blank or a quote is itself put in single quotes, and a quote inside is
  // written by closing them, adding \' and opening them again.
  EXPECT_EQ("printf '1\\n' | '/my dir/it'\\''s/zembrak'",
            zembrak::answernotes::repeatcommand({"1"}, "/my dir/it's/zembrak"));
}

// The refused 0 is kept too, because a replay has to answer each question that was asked: without
// it, the second 2 would be taken as the count.
TEST_F(TypedConsoleTest, EveryLineReadIsKeptForTheRepeatCommand) {
  type("2\n0\n2\n3\n");
  EXPECT_EQ(3, zembrak::CreateNanoTubeFromInput::howmanynanotubes());
  EXPECT_EQ("printf '2\\n0\\n2\\n3\\n' | zembrak",
            zembrak::CreateNanoTubeFromInput::repeatcommand("zembrak"));
  // Turning the switch off forgets the lines kept, and turning it on again does not bring them
  // back.
  zembrak::CreateNanoTubeFromInput::setinteractive(false);
  EXPECT_EQ("", zembrak::CreateNanoTubeFromInput::repeatcommand("zembrak"));
  zembrak::CreateNanoTubeFromInput::setinteractive(true);
  EXPECT_EQ("", zembrak::CreateNanoTubeFromInput::repeatcommand("zembrak"));
}

// A name that could not be used is asked for again on standard error, and the new answer replaces
// the old in the repeat command, so a replay does not run into the same failure.
TEST_F(TypedConsoleTest, AnotherFileNameTakesTheFailedOnesPlace) {
  const char* home = std::getenv("HOME");
  // Both names are supplied at once: the first question reads one line and leaves the other for
  // the second.
  type("~/t.xyz\ngood.xyz\n");
  const std::string failed =
      zembrak::CreateNanoTubeFromInput::choosewhatkindoffiletooutput();
  EXPECT_EQ(padded("good.xyz"),
            zembrak::CreateNanoTubeFromInput::chooseanotherfilename(failed));
  // The file prompt appears only once on standard output; the second request must not add to it.
  EXPECT_EQ(fileprompt, out.str());
  const std::string prompt =
      "zembrak: type another file name for the output data (an empty line "
      "gives tubes.xyz; Ctrl-D ends the run)\n";
  std::string hint =
      "zembrak: a leading ~ names a directory \"~\" here, not your home "
      "directory; type the whole path";
  // The example path in the hint depends on the environment the test runs in: it is expected only
  // when HOME is set and absolute, and puts its value in place of the ~.
  if (home != nullptr && *home == '/')
    hint += std::string(", as ") + home + "/t.xyz";
  EXPECT_EQ(hint + "\n" + prompt, err.str());
  EXPECT_EQ("printf 'good.xyz\\n' | zembrak",
            zembrak::CreateNanoTubeFromInput::repeatcommand("zembrak"));

  // Until another name comes, the failed one is the answer to correct; an
  // empty line is the default name.
  zembrak::CreateNanoTubeFromInput::setinteractive(true);
  type("bad/t.xyz\n");
  const std::string bad =
      zembrak::CreateNanoTubeFromInput::choosewhatkindoffiletooutput();
  // The input is used up by now, so the request for another name fails and the kept answer must
  // still be the bad one.
  EXPECT_EQ("endofinput: attempt to read past end of file", failure([&] {
              zembrak::CreateNanoTubeFromInput::chooseanotherfilename(bad);
            }));
  EXPECT_EQ("printf 'bad/t.xyz\\n' | zembrak",
            zembrak::CreateNanoTubeFromInput::repeatcommand("zembrak"));
  type("\n");
  EXPECT_EQ(padded("tubes.xyz"),
            zembrak::CreateNanoTubeFromInput::chooseanotherfilename(bad));
}

// An output buffer that holds what is written until it is flushed, and an
// input buffer that hands out one line at a time and counts the reads made
// while written text was still held back.
class heldback : public std::streambuf {
 public:
  // Makes the whole buffer the put area, so text gathers here and the stream reaches sync() only
  // when it is flushed.
  heldback() { setp(buf, buf + sizeof buf); }
  bool pending() const { return pptr() != pbase(); }

 protected:
  // Drops the text by starting the put area afresh. Its content is not needed, only whether
  // anything waits.
  int sync() override {
    setp(buf, buf + sizeof buf);
    return 0;
  }
  // Reached when the buffer is full. The character that did not fit is stored after the reset, so
  // pending() stays true although no flush took place. not_eof keeps a call with eof from looking
  // like a failure.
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
  // Keeps a reference to the output buffer, which must therefore outlive this one.
  linebyline(std::string text, const heldback& shown)
      : rest(std::move(text)), out(shown) {}
  int unflushedreads = 0;

 protected:
  // Called each time the reader has used up the line before. Giving out one line at a time makes
  // each answer cause a call, where waiting output can be noticed; with the whole text handed over
  // at once, only the first answer would be checked.
  int_type underflow() override {
    // Comes before the count, so an attempt to read past the end is not taken for an answer.
    if (rest.empty()) return traits_type::eof();
    if (out.pending()) ++unflushedreads;
    // Takes the line with its newline, as "7,0\n" for four characters. The text must end in a
    // newline: without one find() gives npos, and npos + 1 is 0.
    line = rest.substr(0, rest.find('\n') + 1);
    rest.erase(0, line.size());
    // The get area points into the member `line`, which stays unchanged until the next call.
    setg(line.data(), line.data(), line.data() + line.size());
    return traits_type::to_int_type(line[0]);
  }

 private:
  std::string rest, line;
  const heldback& out;
};

// The answers make two tubes: 2 and 2 for mode and count, six lines for the first tube, four blank
// lines for the second and a last one for the file name.
TEST(ConsoleFlush, EveryQuestionIsShownBeforeItsAnswerIsRead) {
  heldback shown;
  linebyline typed("2\n2\n2\n7,0\n2\n2.2\n2\n40\n\n\n\n\n\n", shown);
  // The old buffers are kept because std::cin and std::cout outlive this test: they must be put
  // back before `shown` and `typed` are destroyed.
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
  // The count and the name show that the answers reached their questions, so that 0 unflushed
  // reads below speaks for the whole dialog.
  EXPECT_EQ(2, count);
  EXPECT_EQ(padded("tubes.xyz"), name);
  EXPECT_EQ(0, typed.unflushedreads);
}

}  // namespace
