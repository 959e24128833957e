#!/usr/bin/env bash
# Fails when README's "Keys" section and the manual page's KEYS section do
# not name the same keys: every key (F1 to F10, Ctrl and Alt keys, the
# cursor keys, Space, Enter, Tab, Escape, Backspace) named in one is named in
# the other.
#
# Usage: tests/doc/check-keys.sh README PAGE
#        tests/doc/check-keys.sh --self-test README PAGE   (the check must pass
#        on the two and fail on a page that lost a key)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" = "--self-test" ]; then
  copy=$(mktemp -d)
  trap 'rm -rf "$copy"' EXIT
  "$here/check-keys.sh" "$2" "$3" >/dev/null || { echo "self-test: the two fail as they are"; exit 1; }
  sed 's/Alt\\-J/Alt\\-Q/g' "$3" >"$copy/page.1"
  if "$here/check-keys.sh" "$2" "$copy/page.1" >/dev/null; then echo "self-test: a lost key passed"; exit 1; fi
  echo "self-test: the lost key was caught"
  exit 0
fi
readme=$1
page=$2
key='((Ctrl|Alt)-(F10|F[1-9]|[A-Z])|F10|F[1-9]|Up|Down|Left|Right|PgUp|PgDn|Home|End|Space|Enter|Tab|Escape|Backspace)'
# The keys of a text, one a line, each once.
keys() { grep -oE "(^|[^A-Za-z0-9-])$key([^A-Za-z0-9]|$)" | grep -oE "$key" | sort -u; }
# README from "## Keys" to the next second-level heading.
from_readme=$(awk '/^## /{on = ($0 == "## Keys"); next} on' "$readme" | keys)
# The page from ".SH KEYS" to the next section, without its font and escape
# requests.
from_page=$(awk '/^\.SH /{on = ($0 == ".SH KEYS"); next} on' "$page" |
  sed -e 's/\\-/-/g' -e 's/\\&//g' -e 's/\\f[BIRP]//g' -e 's/^\.[A-Z][A-Z]* *//' -e 's/"//g' | keys)
# A renamed section names no key: that is no agreement.
if [ -z "$from_readme" ] || [ -z "$from_page" ]; then
  echo "no keys found: $readme needs a \"## Keys\" section and $page a \".SH KEYS\" one"
  exit 1
fi
status=0
only_readme=$(comm -23 <(echo "$from_readme") <(echo "$from_page"))
only_page=$(comm -13 <(echo "$from_readme") <(echo "$from_page"))
if [ -n "$only_readme" ]; then
  echo "named in $readme's Keys but not in $page's KEYS:" $only_readme
  status=1
fi
if [ -n "$only_page" ]; then
  echo "named in $page's KEYS but not in $readme's Keys:" $only_page
  status=1
fi
[ $status -eq 0 ] && echo "$readme and $page name the same keys: $(echo $from_readme)"
exit $status
