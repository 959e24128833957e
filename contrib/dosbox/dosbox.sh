#!/bin/sh
# COMSPEC for zirk on a BBS that lives in DOSBox: runs the DOS command that
# zirk hands to its command interpreter ("/C" and the command line, in DOS
# paths) in DOSBox without a window, and returns when the command has ended,
# with the command's exit status (its ERRORLEVEL).
#
# Set-up: copy this file beside zirk and its zirk.ini under an 8.3 name with
# an extension (zirk resolves COMSPEC as a DOS path: DOSBOX.SH is found, a
# name without an extension is not), make it executable, and start zirk with
# COMSPEC naming it as a DOS path, e.g. COMSPEC='C:\ZIRK\DOSBOX.SH'.
#
# Drives: every letter that the [DRIVES] section of the zirk.ini beside this
# file maps is mounted at the same host directory, so the DOS paths zirk
# passes mean the same files in DOSBox. C: is the host root / when [DRIVES]
# does not map it, as in zirk without configuration. Z: stays DOSBox's own
# drive. The directory zirk runs in becomes DOSBox's current directory.
#
# Environment:
#   DOSBOX             the DOSBox program (default: dosbox)
#   ZIRK_DOSBOX_CONF   a DOSBox configuration file read after this script's
#                      own settings (cycles, memory, ...)
#   ZIRK_DOSBOX_LOG    a file to which each run appends DOSBox's output
#
# Exit status: the command's ERRORLEVEL (0-255); 255 as well when the command
# could not be run to its end in DOSBox (the reason goes to standard error).
set -u

program=$(basename -- "$0")
here=$(dirname -- "$0")
dosbox=${DOSBOX:-dosbox}
tab=$(printf '\t')

# Messages go to standard error, and to the log when there is one.
say() {
  printf '%s: %s\n' "$program" "$*" >&2
  [ -z "${ZIRK_DOSBOX_LOG:-}" ] || printf '%s: %s\n' "$program" "$*" >>"$ZIRK_DOSBOX_LOG" 2>/dev/null || true
}

# ---- what zirk passes ------------------------------------------------------
# zirk splits the command text at blanks into the arguments; "/C" comes
# first. Rejoined with one blank each, they are the DOS command line again.
case ${1-} in
  /[Cc]) shift; dos_command=$* ;;
  /[Cc]*) first=${1#??}; shift; dos_command="$first${1+ }$*" ;;
  *) dos_command=$* ;;
esac
if [ -z "$dos_command" ]; then
  say "runs DOS commands (/C) in DOSBox without a screen: it has no DOS prompt."
  if [ -t 0 ] && [ -t 2 ]; then
    printf 'Press Enter to go back. ' >&2
    read -r _ || true
  fi
  exit 1
fi

if ! command -v "$dosbox" >/dev/null 2>&1; then
  say "DOSBox ($dosbox) is not installed (Debian: apt-get install dosbox)"
  exit 255
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/zirk-dosbox.XXXXXX") || exit 255
dosbox_pid=
# shellcheck disable=SC2317  # called from the trap
stop() {
  [ -n "$dosbox_pid" ] && kill -KILL "$dosbox_pid" 2>/dev/null
  rm -rf "$work"
}
trap 'stop; exit 255' HUP INT QUIT TERM
trap 'rm -rf "$work"' EXIT

# ---- the drive table, as zirk builds it -------------------------------------
# zirk finds zirk.ini beside its program without regard to case.
ini=
for candidate in "$here"/*; do
  case $(basename -- "$candidate" | tr '[:lower:]' '[:upper:]') in
    ZIRK.INI) [ -f "$candidate" ] && { ini=$candidate; break; } ;;
  esac
done

# The [DRIVES] lines as "LETTER<tab>DIRECTORY", read the way zirk reads its
# settings: lines end in CR LF, LF or CR, Ctrl-Z ends the file, leading 14h
# bytes are dropped, ';' starts a comment, nothing is trimmed, the last line
# for a letter wins.
drive_lines() {
  [ -n "$ini" ] || return 0
  awk 'BEGIN { RS = "\r\n|\r|\n"; section = "" }
    {
      line = $0
      cut = index(line, "\032")
      if (cut) line = substr(line, 1, cut - 1)
      sub(/^\024+/, "", line)
      if (line != "" && substr(line, 1, 1) != ";") {
        eq = index(line, "=")
        if (eq) {
          key = toupper(substr(line, 1, eq - 1))
          if (section == "DRIVES" && key ~ /^[A-Z]:?$/ && eq < length(line))
            root[substr(key, 1, 1)] = substr(line, eq + 1)
        } else if (substr(line, 1, 1) == "[") {
          shut = index(line, "]")
          if (shut > 2) section = toupper(substr(line, 2, shut - 2))
        }
      }
      if (cut) exit
    }
    END { for (letter in root) printf "%s\t%s\n", letter, root[letter] }' "$ini"
}

table=$work/drives
: >"$table"
mapped_any=no
drive_lines >"$work/lines" || { say "$ini: cannot be read"; exit 255; }
while IFS=$tab read -r letter dir; do
  mapped_any=yes
  # zirk resolves a relative directory from where it was started, which is
  # where it runs its children.
  if ! full=$(realpath -e -- "$dir" 2>/dev/null) || [ ! -d "$full" ]; then
    say "[DRIVES] $letter=$dir: no such directory"
    exit 255
  fi
  printf '%s\t%s\n' "$letter" "$full" >>"$table"
done <"$work/lines"

root_of() { awk -F '\t' -v l="$1" '$1 == l { print $2 }' "$table"; }
if [ -z "$(root_of C)" ]; then
  printf 'C\t/\n' >>"$table"
elif [ "$mapped_any" = yes ] && ! awk -F '\t' '$2 == "/" { found = 1 } END { exit !found }' "$table"; then
  # zirk gives the host root to the highest free letter.
  for letter in Z Y X W V U T S R Q P O N M L K J I H G F E D C B A; do
    if [ -z "$(root_of $letter)" ]; then
      printf '%s\t/\n' "$letter" >>"$table"
      break
    fi
  done
fi

# The drive for this script's own files: the highest letter below Z that
# zirk does not use.
spare=
for letter in Y X W V U T S R Q P O N M L K J I H G F E D; do
  if [ -z "$(root_of $letter)" ]; then spare=$letter; break; fi
done
if [ -z "$spare" ]; then
  say "no drive letter is left for DOSBox's own use"
  exit 255
fi

# ---- the DOSBox run --------------------------------------------------------
# Our settings: no window, no sound, as fast as the host allows. The user's
# own DOSBox configuration is never read (HOME points to the temporary
# directory, and -conf names every file read).
cat >"$work/dosbox.conf" <<'EOF'
[sdl]
fullscreen=false
output=surface
autolock=false
[render]
frameskip=0
[cpu]
core=auto
cycles=max
[mixer]
nosound=true
[midi]
mpu401=none
mididevice=none
[sblaster]
sbtype=none
[gus]
gus=false
[speaker]
pcspeaker=false
tandy=off
disney=false
[joystick]
joysticktype=none
[dos]
keyboardlayout=none
EOF

set -- -conf "$work/dosbox.conf"
if [ -n "${ZIRK_DOSBOX_CONF:-}" ]; then
  if [ ! -r "$ZIRK_DOSBOX_CONF" ]; then
    say "ZIRK_DOSBOX_CONF=$ZIRK_DOSBOX_CONF: cannot be read"
    exit 255
  fi
  set -- "$@" -conf "$ZIRK_DOSBOX_CONF"
fi
set -- "$@" -noconsole
while IFS=$tab read -r letter dir; do
  case $dir in
    *'"'*) say "$letter: $dir: DOSBox cannot mount a directory whose name holds a double quote"; exit 255 ;;
  esac
  if [ "$letter" = Z ]; then
    [ "$dir" = / ] || say "Z: stays DOSBox's own drive; $dir is not mounted"
    continue
  fi
  set -- "$@" -c "MOUNT $letter \"$dir\""
done <"$table"
set -- "$@" -c "MOUNT $spare \"$work\"" -c "CALL $spare:\\RUN.BAT" -c "EXIT"

# The current directory: the drive whose directory holds the working
# directory most closely, as zirk names it.
here_dos=$(ZIRK_PWD=$(pwd -P) awk -F '\t' '
  BEGIN { pwd = ENVIRON["ZIRK_PWD"] }
  $1 != "Z" {
    root = $2
    if (root == "/") rest = pwd
    else if (pwd == root) rest = ""
    else if (index(pwd, root "/") == 1) rest = substr(pwd, length(root) + 1)
    else next
    if (best == "" || length(root) > length(bestRoot)) { best = $1; bestRoot = root; bestRest = rest }
  }
  END {
    if (best == "") exit
    # A name DOS could not change to leaves the root of the drive current.
    if (bestRest ~ /[^A-Za-z0-9_.~!#$&@^{}()\/-]/) bestRest = ""
    gsub("/", "\\", bestRest)
    print best ":" bestRest
  }' "$table")

# The batch that DOSBox runs. A program named by its path must exist (DOS
# says "Illegal command" and leaves ERRORLEVEL 0, which would pass for
# success); then the command runs, and its ERRORLEVEL goes into a file, as
# DOSBox's own exit status does not carry it. IF ERRORLEVEL n is true for n
# and above, so the last SET that runs holds the level. A percent sign of the
# command is doubled to stay one.
dos_text() { printf '%s' "$1" | sed 's/%/%%/g'; }
first_word=${dos_command%% *}
{
  printf '@ECHO OFF\r\n'
  case $here_dos in
    ?:?*) printf '%s\r\n' "${here_dos%%:*}:" "CD ${here_dos#?:}" ;;
    ?:) printf '%s\r\n' "$here_dos" ;;
  esac
  case $first_word in
    *[\\:]*)
      case ${first_word##*\\} in
        *.*) printf 'IF EXIST %s GOTO ZIRKRUN\r\n' "$(dos_text "$first_word")" ;;
        *) for ext in COM EXE BAT; do printf 'IF EXIST %s.%s GOTO ZIRKRUN\r\n' "$(dos_text "$first_word")" $ext; done ;;
      esac
      printf 'ECHO not found>%s:\\MISSING.TXT\r\n' "$spare"
      printf 'GOTO ZIRKEND\r\n'
      ;;
  esac
  printf ':ZIRKRUN\r\n'
  printf 'CALL %s\r\n' "$(dos_text "$dos_command")"
  printf 'SET ZIRKEXIT=0\r\n'
  level=1
  while [ $level -le 255 ]; do
    printf 'IF ERRORLEVEL %d SET ZIRKEXIT=%d\r\n' $level $level
    level=$((level + 1))
  done
  printf 'ECHO %%ZIRKEXIT%%>%s:\\EXIT.TXT\r\n' "$spare"
  printf ':ZIRKEND\r\n'
} >"$work/RUN.BAT"

mkdir "$work/home"
HOME=$work/home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$dosbox" "$@" >"$work/dosbox.log" 2>&1 &
dosbox_pid=$!
wait "$dosbox_pid"
dosbox_status=$?
dosbox_pid=
if [ -n "${ZIRK_DOSBOX_LOG:-}" ]; then
  { printf '%s %s /C %s\n' "$(date '+%Y-%m-%d %H:%M:%S')" "$program" "$dos_command"
    cat "$work/dosbox.log"; printf '\n'; } >>"$ZIRK_DOSBOX_LOG" 2>/dev/null
fi

if [ -f "$work/MISSING.TXT" ]; then
  say "$first_word: not found in DOSBox"
  exit 255
fi
status=
[ -f "$work/EXIT.TXT" ] && status=$(tr -dc '0-9' <"$work/EXIT.TXT")
if [ -z "$status" ]; then
  say "DOSBox (exit status $dosbox_status) ended before the command did: /C $dos_command"
  tail -n 5 "$work/dosbox.log" >&2
  exit 255
fi
exit "$status"
