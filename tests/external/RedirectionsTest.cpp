// The redirections at the end of an argument text.
#include <gtest/gtest.h>

#include <string>

#include "external/ChildRunner.h"

namespace {

// Checks how redirections are split off an argument text under DOS and host rules. Each table row
// goes through two steps: FindRedirectionStart gives the position of the first operator, then
// ParseRedirections cuts the argument there and fills in the three stream names, where a leading
// greater-than sign means append. The second test pins the start position alone, for quotes that
// hide an operator from the host syntax but not from the DOS one.
struct Case {
  std::string text;
  RedirectionSyntax syntax;
  bool ok;
  std::string rest, input, output, error;
  const char* why;
};

TEST(RedirectionsTest, Table) {
  const auto Dos = RedirectionSyntax::Dos;
  const auto Host = RedirectionSyntax::Host;
  const Case cases[] = {
      {"/C SORT < IN.TXT > OUT.TXT", Dos, true, "/C SORT ", "IN.TXT", "OUT.TXT", "", "input and output"},
      {"/C X >> LOG.TXT", Dos, true, "/C X ", "", ">LOG.TXT", "", "two greater-than signs append"},
      {"/C X >& ERR.TXT", Dos, true, "/C X ", "", "", "ERR.TXT", "ampersand: standard error"},
      {"/C X >&> ERR.TXT", Dos, true, "/C X ", "", "", ">ERR.TXT", "standard error appended"},
      {"/C X >OUT.TXT trailing words", Dos, true, "/C X ", "", "OUT.TXT", "", "text after the last is dropped"},
      {"/C X > A.TXT;B", Dos, true, "/C X ", "", "A.TXT", "", "a separator ends the name"},
      {"/C X > C:\\TMP\\A.TXT", Dos, true, "/C X ", "", "C:\\TMP\\A.TXT", "", "a backslash does not"},
      {"/C X > A.TXT > B.TXT", Dos, false, "/C X > A.TXT > B.TXT", "", "", "", "a stream redirected twice"},
      {"/C X < A < B", Dos, false, "/C X < A < B", "", "", "", "input twice"},
      {"/C X >", Dos, false, "/C X >", "", "", "", "no name"},
      {"/C X > |", Dos, false, "/C X > |", "", "", "", "a separator where the name should be"},
      {"/C X > /TMP/A", Dos, false, "/C X > /TMP/A", "", "", "", "a slash ends a DOS name"},
      {"/C cat > /tmp/a b.txt", Host, true, "/C cat ", "", "/tmp/a", "", "a host name runs over slashes"},
      {"/C ls x 2> err.txt", Host, true, "/C ls x ", "", "", "err.txt", "the shell's 2> is standard error"},
      {"/C ls x 2>> err.txt > out", Host, true, "/C ls x ", "", "out", ">err.txt", "2>> appends"},
      {"/C ls x > out 2>&1", Host, true, "/C ls x ", "", "out", "", "2>&1 names no file"},
      {"/C ls x 2>&1 2> e", Host, false, "/C ls x 2>&1 2> e", "", "", "", "2>&1 counts as the error stream's one"},
  };
  for (const Case& c : cases) {
    CountedString<255> arguments(c.text);
    // The start is the parser's input, so a row without one ends the whole test here and the rows
    // after it are not run.
    std::size_t start = FindRedirectionStart(c.text, c.syntax);
    ASSERT_NE(start, std::string::npos) << c.why;
    RedirectionNames names;
    EXPECT_EQ(ParseRedirections(arguments, start, names, c.syntax), c.ok) << c.why;
    // A refused row expects its whole text back and three empty names, so a failed parse must
    // leave the argument uncut. An accepted row keeps what stands before the operator: "/C X >>
    // LOG.TXT" has it at 5 and leaves the five characters "/C X ".
    EXPECT_EQ(arguments.Str(), c.rest) << c.why;
    EXPECT_EQ(names.Input, c.input) << c.why;
    EXPECT_EQ(names.Output, c.output) << c.why;
    EXPECT_EQ(names.Error, c.error) << c.why;
  }
}

TEST(RedirectionsTest, HostSyntaxSkipsOperatorsInQuotes) {
  struct Row {
    std::string text;
    std::size_t start;
    const char* why;
  };
  // Positions count from 0. In "/C cat file2>x" the 2 at 11 belongs to the word, so the start is
  // the sign at 12; in "/C ls x 2> err.txt" above, the 2 stands alone and is cut off with the
  // sign.
  const Row rows[] = {
      {"/C cat 'a>b' > out", 13, "single quotes"},
      {"/C cat \"a<b\" < in", 13, "double quotes"},
      {"/C cat 'it'\\''s>x' > out", 19, "a quote closed and reopened around an escaped one"},
      {"/C cat a\\>b", std::string::npos, "an escaped operator"},
      {"/C cat file2>x", 12, "2> inside a word is no error redirection"},
  };
  for (const Row& r : rows) EXPECT_EQ(FindRedirectionStart(r.text, RedirectionSyntax::Host), r.start) << r.why;
  EXPECT_EQ(FindRedirectionStart("/C TYPE 'A>B'", RedirectionSyntax::Dos), 10u) << "DOS knows no quotes";
}

}  // namespace
