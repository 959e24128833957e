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

bool ParseRedirections(CountedString<255>& arguments, std::size_t start, RedirectionNames& names,
                       RedirectionSyntax syntax) {
  std::string_view text = arguments.View();
  if (start >= text.size()) return false;
  std::size_t i = start;
  RedirectionNames parsed;
  bool errorTaken = false;
  while (i < text.size() && (text[i] == '<' || text[i] == '>' || ErrorOperatorAt(text, i, syntax))) {
    std::string* target = &parsed.Input;
    bool append = false;
    if (text[i] == '2') {
      target = &parsed.Error;
      i += 2;
      if (i + 1 < text.size() && text[i] == '&' && text[i + 1] == '1') {
        // 2>&1 names no file: standard error goes where standard output
        // goes at this point, which is left alone when it is not redirected.
        if (errorTaken) return false;
        errorTaken = true;
        parsed.ErrorToOutput = !parsed.Output.empty();
        i += 2;
        while (i < text.size() && IsBlank(text[i])) ++i;
        continue;
      }
      if (i < text.size() && text[i] == '>') {
        append = true;
        ++i;
      }
    } else if (text[i++] == '>') {
      target = &parsed.Output;
      if (i < text.size() && text[i] == '&') {
        target = &parsed.Error;
        ++i;
      }
      if (i < text.size() && text[i] == '>') {
        append = true;
        ++i;
      }
    }
    while (i < text.size() && IsBlank(text[i])) ++i;
    std::size_t nameStart = i;
    while (i < text.size() && !EndsName(text[i], syntax)) ++i;
    if (i == nameStart) return false;
    if (!target->empty() || (target == &parsed.Error && errorTaken)) return false;
    if (target == &parsed.Error) errorTaken = true;
    *target = (append ? ">" : "") + std::string(text.substr(nameStart, i - nameStart));
    while (i < text.size() && IsBlank(text[i])) ++i;
  }
  names = parsed;
  arguments = text.substr(0, start);
  return true;
}
