# Helpers of the scripts that drive the Windows program under Wine on a private Xvfb server;
# sourced after tests/shell/xvfb_lib.sh, whose helpers they redefine where Wine differs.

# The pins' sample points, off the middle where Tahoma's digits fall (Windows' own font, in the
# prefix's fonts folder): 4 pixels left of and 2 below each pin's middle, clear of the 4 and the 7.
DTR_X=$((DTR_X - 4)) DTR_Y=$((DTR_Y + 2)) RTS_X=$((RTS_X - 4)) RTS_Y=$((RTS_Y + 2))

# The program's X windows are Wine's, named by the executable (WM_CLASS), not by the PID started.
windows() {
  local w X Y WIDTH HEIGHT
  for w in $(xdotool search --onlyvisible --classname '^barrier-emulator\.exe$' 2>/dev/null); do
    X= Y= WIDTH= HEIGHT=
    eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)" || continue
    [ -n "$WIDTH" ] || continue
    echo "$w $X $Y $WIDTH $HEIGHT $(xdotool getwindowname "$w" 2>/dev/null)"
  done
}
# Wine's tray icons are windows of its explorer.exe, docked into the tray; so are their balloons.
explorer_windows() {  # ID WIDTH HEIGHT of each
  local w WIDTH HEIGHT
  for w in $(xdotool search --onlyvisible --classname '^explorer\.exe$' 2>/dev/null); do
    WIDTH= HEIGHT=
    eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)" || continue
    [ -n "$WIDTH" ] && echo "$w $WIDTH $HEIGHT"
  done
}
tray_window() { explorer_windows | awk '$2 <= 40 && $3 <= 40 { print $1; exit }'; }
balloon_shown() { explorer_windows | awk '$2 > 100 && $3 > 40 { found = 1 } END { exit !found }'; }
# A tool-tip or balloon of Wine's has no window type of its own: the boxes are the windows with a
# caption.
box_windows() { other_windows | awk 'NF > 5'; }
pixel() { convert "$work/last.png" -format '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]' -crop "1x1+$1+$2" info: 2>/dev/null; }

main_or_box() { main_visible || has_box; }
# pass_startup_box [SECONDS]: answers the start-up box and prints its caption. Wine may unmap a box
# for a moment while it settles, which answer_box takes for its end: one still there (the main
# window comes only after it) is answered again.
pass_startup_box() {
  local caption try
  caption=$(WAIT_SECONDS=${1:-$WAIT_SECONDS} answer_box) || return 1
  for try in 1 2 3; do
    wait_for "$WAIT_SECONDS" main_or_box
    main_visible && break
    answer_box >/dev/null
  done
  echo "$caption"
}
# settings_bytes_ok FILE: every line ends in CR LF, and the author's name is Windows-1251.
settings_bytes_ok() {
  local file=$1
  [ -s "$file" ] || { echo "  no settings file at $file"; return 1; }
  [ "$(grep -c $'\r$' "$file")" = "$(wc -l <"$file")" ] || { echo "  a line without CR LF"; return 1; }
  grep -q $'^Author=\xC2\xE8\xF0\xE5\xEB\xE0\xED\r$' "$file" || { echo "  the author's line changed"; return 1; }
}
# pass_first_start: the first start's information box answered, then the main window at 436x232;
# sets main, wx and wy. Without that window there is nothing to test: shows the program's windows
# and output, and ends the test.
pass_first_start() {
  local first
  first=$(pass_startup_box $PREFIX_SECONDS)
  check "start-up information box comes first ('$first')" [ "$first" = "О программе..." ]
  check "main window mapped at 436x232" wait_for "$WAIT_SECONDS" main_visible
  main=$(main_window)
  if [ -z "$main" ]; then
    echo "program's windows:"; windows; cat "$work/program.log"
    exit 1
  fi
  read -r wx wy < <(window_xy "$main")
}
