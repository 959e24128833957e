// DOS's name rules: wildcard matching and the 8.3 form.
#include <string_view>

#include "platform/AsciiCase.h"
#include "platform/dos/Dos.h"

namespace {

// One part (name or extension) as DOS matches it against a blank-padded
// field: '*' matches the rest of the part, '?' one character or the padding
// past the end, anything after a '*' in the same part is ignored.
bool MatchPart(std::string_view pattern, std::string_view name) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    char p = pattern[i];
    if (p == '*') return true;
    if (p == '?') continue;
    if (i >= name.size() || UpperAscii(p) != UpperAscii(name[i])) return false;
  }
  return name.size() <= pattern.size();
}

// A name splits at its last dot; "." and ".." are names without extension.
void SplitName(std::string_view name, std::string_view& base, std::string_view& ext, bool& dotted) {
  std::size_t dot = name.rfind('.');
  dotted = dot != std::string_view::npos && name != "." && name != "..";
  if (!dotted) {
    base = name;
    ext = {};
    return;
  }
  base = name.substr(0, dot);
  ext = name.substr(dot + 1);
}

}  // namespace

bool DosWildcardMatch(std::string_view pattern, std::string_view name) {
  std::string_view patternBase, patternExt, nameBase, nameExt;
  bool patternDotted, nameDotted;
  SplitName(pattern, patternBase, patternExt, patternDotted);
  SplitName(name, nameBase, nameExt, nameDotted);
  // Without a dot, a pattern with a star reaches over the extension as a
  // long-name DOS does ("*" matches everything); a plain name means no
  // extension.
  if (!patternDotted && pattern.find('*') != std::string_view::npos) patternExt = "*";
  return MatchPart(patternBase, nameBase) && MatchPart(patternExt, nameExt);
}

bool IsDosName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  std::size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string_view::npos && ext.empty()) return false;
  static constexpr std::string_view Forbidden = "\"*+,./:;<=>?[\\]|";
  for (std::string_view part : {base, ext})
    for (char c : part) {
      auto u = static_cast<unsigned char>(c);
      if (u <= 0x20 || u >= 0x7F || Forbidden.find(c) != std::string_view::npos) return false;
    }
  return true;
}
