// The redirections at the end of a command's argument text: <, >, >>, >&
// and >&>, each followed by a file name (for the POSIX shell also 2>, 2>>
// and 2>&1).
#include <string>

#include "external/ChildRunner.h"

#include "core/TextHelpers.h"

namespace {

// The POSIX shell's "2>" (a blank or the start before it) names standard error.
bool ErrorOperatorAt(std::string_view text, std::size_t i, RedirectionSyntax syntax) {
  return syntax == RedirectionSyntax::Host && i + 1 < text.size() && text[i] == '2' && text[i + 1] == '>' &&
         (i == 0 || IsBlank(text[i - 1]));
}

bool EndsName(char c, RedirectionSyntax syntax) {
  if (syntax == RedirectionSyntax::Host && c == '/') return false;  // the host's directory separator
  return SeparatorChars.find(c) != std::string_view::npos;
}

}  // namespace

std::size_t FindRedirectionStart(std::string_view arguments, RedirectionSyntax syntax) {
  if (syntax == RedirectionSyntax::Dos) return arguments.find_first_of("<>");
  // A shell word in quotes (a file name from the data) holds no operator.
  char quote = 0;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    char c = arguments[i];
    if (quote == '\'') {
      if (c == '\'') quote = 0;
    } else if (quote == '"') {
      if (c == '\\') ++i;
      else if (c == '"') quote = 0;
    } else if (c == '\\') {
      ++i;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (ErrorOperatorAt(arguments, i, syntax) || c == '<' || c == '>') {
      return i;
    }
  }
  return std::string_view::npos;
}

namespace {

void SkipBlanks(std::string_view text, std::size_t& i) {
  while (i < text.size() && IsBlank(text[i])) ++i;
}

// One operator of the run of redirections: the name it sets, whether it
// appends, and whether it names a file at all (2>&1 does not).
struct Operator {
  std::string* Target = nullptr;
  bool Append = false;
  bool JoinsError = false;
};

// Reads the operator at i, which ParseRedirections has found there.
Operator ReadOperator(std::string_view text, std::size_t& i, RedirectionNames& parsed) {
  Operator op{&parsed.Input};
  if (text[i] == '2') {
    op.Target = &parsed.Error;
    i += 2;
    if (i + 1 < text.size() && text[i] == '&' && text[i + 1] == '1') {
      op.JoinsError = true;
      i += 2;
      return op;
    }
  } else if (text[i++] == '>') {
    op.Target = &parsed.Output;
    if (i < text.size() && text[i] == '&') {
      op.Target = &parsed.Error;
      ++i;
    }
  } else {
    return op;  // '<' never appends
  }
  if (i < text.size() && text[i] == '>') {
    op.Append = true;
    ++i;
  }
  return op;
}

}  // namespace

bool ParseRedirections(CountedString<255>& arguments, std::size_t start, RedirectionNames& names,
                       RedirectionSyntax syntax) {
  std::string_view text = arguments.View();
  if (start >= text.size()) return false;
  std::size_t i = start;
  RedirectionNames parsed;
  // Standard error may be named once, by a file or by 2>&1.
  bool errorTaken = false;
  while (i < text.size() && (text[i] == '<' || text[i] == '>' || ErrorOperatorAt(text, i, syntax))) {
    const Operator op = ReadOperator(text, i, parsed);
    if (op.JoinsError) {
      // 2>&1 names no file: standard error goes where standard output goes
      // at this point, which is left alone when it is not redirected.
      if (errorTaken) return false;
      errorTaken = true;
      parsed.ErrorToOutput = !parsed.Output.empty();
      SkipBlanks(text, i);
      continue;
    }
    SkipBlanks(text, i);
    std::size_t nameStart = i;
    while (i < text.size() && !EndsName(text[i], syntax)) ++i;
    if (i == nameStart) return false;
    const bool toError = op.Target == &parsed.Error;
    if (!op.Target->empty() || (toError && errorTaken)) return false;
    if (toError) errorTaken = true;
    *op.Target = (op.Append ? ">" : "") + std::string(text.substr(nameStart, i - nameStart));
    SkipBlanks(text, i);
  }
  names = parsed;
  arguments = text.substr(0, start);
  return true;
}
