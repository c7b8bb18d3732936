#!/usr/bin/env bash
# The Windows program on a Russian user's PC, under Wine whose ANSI code page is CODE_PAGE (1251,
# a Russian locale, or 1252, a Western one: Wine takes it from the Unix locale, made here in the
# test's own folder with localedef and LOCPATH):
#   tests/windows/program_unicode_wine_test.sh WINE_SH PORTABLE_FOLDER CODE_PAGE
# - the portable folder unpacked to "Барьер тест" (Cyrillic letters and a blank);
# - the user's folders (%APPDATA%, %LOCALAPPDATA%) under the profile "Иван Петров";
# - started from that folder with --settings "C:\users\Иван Петров\Испытания\полоса 1.ini" (the
#   simulated barrier), a path outside code page 1252.
# Checked: the start-up box comes first and no other box follows it (a picture that cannot be read
# is reported in one); the pictures are on the screen; the menu's Close ends the program with 0;
# the settings file at that path is written back in Windows-1251 with CR LF; the journal's records
# are under the profile's %LOCALAPPDATA%.
set -u
if [ $# -lt 3 ]; then echo "usage: $0 WINE_SH PORTABLE_FOLDER CODE_PAGE" >&2; exit 2; fi
WINE_SH=$(realpath "$1") PORTABLE=$(realpath "$2") CODE_PAGE=$3
case "$CODE_PAGE" in
  1251) LOCALE=ru_RU ;;
  1252) LOCALE=en_US ;;
  *) echo "$0: code page 1251 or 1252, not '$CODE_PAGE'" >&2; exit 2 ;;
esac

source "$(dirname "$0")/../shell/xvfb_lib.sh"
xvfb_setup "windows-program-cp$CODE_PAGE-artifacts"
PREFIX_SECONDS=300
export BARRIER_WINE_PREFIX=$work/prefix
source "$(dirname "$0")/wine_program_lib.sh"

# Wine's locale, for every Wine process of this test (the prefix is made under it too).
mkdir -p "$work/locale"
localedef -i "$LOCALE" -f UTF-8 "$work/locale/$LOCALE.UTF-8" 2>"$work/localedef.log" ||
  { echo "FAIL: localedef $LOCALE.UTF-8:"; cat "$work/localedef.log"; exit 1; }
WINE_LOCALE=(LOCPATH="$work/locale" LANG="$LOCALE.UTF-8" LC_ALL="$LOCALE.UTF-8")
wine_run() { env "${WINE_LOCALE[@]}" "$WINE_SH" "$@" >>"$work/program.log" 2>&1; }

# The profile's folders (the first Wine start makes the prefix). Wine reads them from the
# registry for SHGetKnownFolderPath and for %APPDATA% and %LOCALAPPDATA% alike.
PROFILE='C:\users\Иван Петров'
PROFILE_DIR="$BARRIER_WINE_PREFIX/drive_c/users/Иван Петров"
SHELL_FOLDERS='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders'
wine_run reg add "$SHELL_FOLDERS" /v AppData /t REG_EXPAND_SZ /d "$PROFILE\\AppData\\Roaming" /f &&
  wine_run reg add "$SHELL_FOLDERS" /v 'Local AppData' /t REG_EXPAND_SZ /d "$PROFILE\\AppData\\Local" /f ||
  { echo "FAIL: cannot set the profile's folders"; cat "$work/program.log"; exit 1; }

FOLDER="$work/Барьер тест"
cp -r "$PORTABLE" "$FOLDER"
SETTINGS_DIR="$PROFILE_DIR/Испытания"
SETTINGS="$SETTINGS_DIR/полоса 1.ini"
mkdir -p "$SETTINGS_DIR"
printf 'PORT=SIM\r\nRTS=1\r\nDTR=0\r\nAuthor=\xC2\xE8\xF0\xE5\xEB\xE0\xED\r\n' >"$SETTINGS"

start_display
echo "== code page $CODE_PAGE, the program in '$FOLDER'"
(cd "$FOLDER" && exec env "${WINE_LOCALE[@]}" BARRIER_WINE_DISPLAY="$DISPLAY" "$WINE_SH" ./barrier-emulator.exe \
   --settings "$PROFILE\\Испытания\\полоса 1.ini") >>"$work/program.log" 2>&1 &
prog=$!
pids+=("$prog")
pass_first_start
no_box() { ! has_box; }
check "no box after the start-up box (a picture or the settings not read)" no_box
check "the settings' port opened: RTS lit" wait_pixel 01-started $((wx + RTS_X)) $((wy + RTS_Y)) $LIME
check "the barrier's picture drawn" [ "$(pixel $((wx + CABINET_X)) $((wy + CABINET_Y)))" != $BLACK ]
check "the connector's picture drawn" [ "$(pixel $((wx + WIRE_X)) $((wy + WIRE_Y)))" = $GREY ]

xdotool mousemove --sync $((wx + CABINET_X)) $((wy + CABINET_Y)) click 3
wait_for "$WAIT_SECONDS" has_other_window || fail "menu did not open on the barrier"
xdotool key Down Down Return
check "menu Close ends the program" wait_for "$WAIT_SECONDS" ended
wait "$prog"; check "exit status 0" [ $? = 0 ]
check "the settings at the Cyrillic path, in Windows-1251 with CR LF" settings_bytes_ok "$SETTINGS"
check "the settings written back: RTS=1" grep -qx 'RTS=1' <(tr -d '\r' <"$SETTINGS")
journal_session_ended() {
  cat "$PROFILE_DIR"/AppData/Local/barrier-emulator/*/*.csv 2>/dev/null | grep -q session_end
}
check "the journal's records under the profile's %LOCALAPPDATA%" journal_session_ended
if [ "$failures" != 0 ]; then
  echo "the profile's files:"; (cd "$PROFILE_DIR" && find . -type f | head -20)
  echo "the program's output:"; tail -20 "$work/program.log"
fi

echo "$failures failure(s)"
[ "$failures" = 0 ]
