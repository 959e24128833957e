#!/usr/bin/env bash
# Fails when the manual page does not render through man without a warning
# (man's and groff's own, with --warnings), or lacks one of the sections a
# sysop looks for.
#
# Usage: tests/doc/check-manual-page.sh PAGE
#        tests/doc/check-manual-page.sh --self-test PAGE   (the check must pass
#        on PAGE and fail on a copy with an unknown request)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" = "--self-test" ]; then
  copy=$(mktemp -d)
  trap 'rm -rf "$copy"' EXIT
  "$here/check-manual-page.sh" "$2" >/dev/null || { echo "self-test: the page itself fails"; exit 1; }
  { cat "$2"; echo '.NOSUCHREQUEST'; } >"$copy/page.1"
  if "$here/check-manual-page.sh" "$copy/page.1"; then echo "self-test: a warning passed"; exit 1; fi
  echo "self-test: the warning was caught"
  exit 0
fi
page=$1
command -v man >/dev/null || { echo "man is not installed (Debian: man-db, groff-base)"; exit 1; }
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" >"$out" 2>"$err"
status=$?
if [ $status -ne 0 ] || [ -s "$err" ]; then
  echo "man --warnings -l $page: status $status"
  cat "$err"
  exit 1
fi
missing=0
for section in NAME SYNOPSIS DESCRIPTION KEYS "SETTINGS FILE" DRIVES "CHILD PROGRAMS" ENVIRONMENT FILES \
  "EXIT STATUS"; do
  grep -qx "$section" "$out" || { echo "$page: no section $section"; missing=1; }
done
[ $missing -eq 0 ] && echo "$page renders without warnings"
exit $missing
