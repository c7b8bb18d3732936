#!/usr/bin/env bash
# The Windows package under Wine, on a stand-in for the program (tests/windows/installer/), made by
# the same resources, package script and installer as the program's:
#   tests/windows/installer_test.sh [BUILD_FOLDER [PROGRAM_PACKAGE]]
# cross-builds the stand-in's package into BUILD_FOLDER (default: a temporary folder), then, in a
# Wine prefix of its own that it removes at the end:
#   - packing refuses an executable that needs a DLL found nowhere;
#   - the executable's version information, icon (each size decoded by Windows) and manifest;
#   - a silent install for the current user: every file of the portable folder in
#     %LOCALAPPDATA%\Programs\barrier-emulator, the Start-menu shortcut, whose target started in
#     its working folder finds pic\ there, the uninstall entry under HKCU with its values;
#   - a second install over the first keeps the user's settings; one into another folder (/D=)
#     uninstalls the first copy, leaving one entry; one without /D takes the installed copy's folder;
#   - while the program runs, neither the uninstaller nor the installer changes anything;
#   - the entry's QuietUninstallString run as Windows runs it: the files, shortcut and entry gone,
#     settings.ini and the journal kept; /RemoveUserData removes them and the folder too;
#   - /AllUsers: Program Files, the common Start menu, the entry under HKLM, and back;
#   - the zip unpacked: the same files, and the program starts from there; typed at a prompt,
#     "barrier-emulator" runs the console launcher, which passes on the program's output and status;
#   - with PROGRAM_PACKAGE (the real program's portable folder, its installer beside it as
#     PROGRAM_PACKAGE-setup.exe): its silent install, every file in place, the uninstall entry
#     with the package's version, and the entry's silent uninstall removing files and entry.
# Wine runs only inside a mount namespace in which /dev/ttyS0 (which Wine would link to COM1) is an
# empty regular file: the script starts itself again inside one. It needs root for that.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
if [ -c /dev/ttyS0 ]; then
  empty=$(mktemp)
  exec unshare -m sh -c 'mount --bind "$0" /dev/ttyS0 && rm -f "$0" && exec "$@"' "$empty" "$0" "$@"
fi

work=$(mktemp -d)
build=${1:-$work/build}
program_package=${2:+$(realpath "$2")}
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
export WINEPREFIX=$work/prefix WINEDEBUG=-all
# No Mono or Gecko download prompts, no menu entries made on this machine's desktop.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY  # nothing here needs a window; Wine must not reach a desktop
cleanup() {
  "$wineserver" -k 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

failed=0
check() {  # DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failed=1; fi
}
equal() {  # ACTUAL EXPECTED
  [ "$1" = "$2" ] || { printf '     got      "%s"\n     expected "%s"\n' "$1" "$2"; return 1; }
}
inspect() { "$wine" "$build/inspect.exe" "$@" 2>/dev/null | tr -d '\r'; }
unix_path() { "$wine" winepath -u "$1" 2>/dev/null | tr -d '\r'; }

echo "building the stand-in's package"
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
if ! { cmake -S "$root/tests/windows/installer" -B "$build" \
         -DCMAKE_TOOLCHAIN_FILE="$root/cmake/windows/mingw-w64-x86_64.cmake" "${launcher[@]}" >/dev/null &&
       cmake --build "$build" --target stand_in_package inspect needs_absent_library >/dev/null; }; then
  echo "FAIL building the stand-in's package"
  exit 1
fi
version=1.2.3  # tests/windows/installer/CMakeLists.txt
base=barrier-emulator-$version-windows-x64
setup=$build/$base-setup.exe
payload=$build/$base
name="Эмулятор шлагбаума"
key='Software\Microsoft\Windows\CurrentVersion\Uninstall\barrier-emulator'

echo "== packing an executable whose DLL is nowhere"
refusal=$(BARRIER_PRODUCT_NAME=x BARRIER_PUBLISHER=x BARRIER_HOMEPAGE=x BARRIER_ICON=x \
          "$root/packaging/windows/package.sh" "$build/needs_absent_library.exe" "$work/refused" 0 2>&1)
check "refused" equal "$?" 1
check "naming the DLL" grep -q 'needs libabsent_library.dll' <<<"$refusal"

echo "making a Wine prefix"
# One server for the whole test, started first and ended by cleanup: the prefix's services then
# run from its start to its end. Otherwise they stop whenever no program runs and start again with
# the next one, each time seconds, and inside that program's job, which they would never leave.
mkdir -p "$WINEPREFIX"
"$wineserver" -p
"$wine" wineboot -i >/dev/null 2>&1

# Every file of the portable folder, relative to it.
mapfile -t payload_files < <(cd "$payload" && find . -type f | sed 's|^\./||' | sort)
files_installed() {  # FOLDER: each payload file there, byte for byte
  local file
  for file in "${payload_files[@]}"; do
    cmp -s "$payload/$file" "$1/$file" || { echo "     missing or different: $file"; return 1; }
  done
}
no_file_left() {  # FOLDER: no payload file is left there
  local file
  for file in "${payload_files[@]}" uninstall.exe; do
    [ ! -e "$1/$file" ] || { echo "     left behind: $file"; return 1; }
  done
}
only_entries() {  # FOLDER NAME...: the folder holds exactly these entries
  local folder=$1
  shift
  equal "$(ls -A "$folder" | sort | tr '\n' ' ')" "$(printf '%s\n' "$@" | sort | tr '\n' ' ')"
}
key_present() { "$wine" reg query "$1\\$key" >/dev/null 2>&1; }
key_absent() { ! key_present "$1"; }
opaque_icons() {  # EXE: icon 1 decoded at each size, with visible pixels
  local size line result=0
  for size in 16 24 32 48 256; do
    line=$(inspect icons "$1" "$size")
    [[ "$line" =~ ^$size\ ${size}x$size\ [1-9][0-9]*$ ]] || { echo "     icon: \"$line\""; result=1; }
  done
  return $result
}
run_uninstall_entry() {  # HKCU|HKLM [OPTION...]: the entry's quiet command line, as Windows runs it
  local hive=$1 command
  shift
  command=$(inspect reg "$hive" "$key" QuietUninstallString)
  "$wine" "$build/inspect.exe" run "$command${*:+ $*}" >/dev/null
}

# What Windows reports for each known folder in this prefix.
local_data_windows=$(inspect folder LocalAppData)
start_menu=$(inspect folder Programs)
common_start_menu=$(inspect folder CommonPrograms)
program_files=$(inspect folder ProgramFiles)
local_data=$(unix_path "$local_data_windows")
roaming_data=$(unix_path "$(inspect folder RoamingAppData)")

echo "== the executable's resources"
exe=$payload/barrier-emulator.exe
versions=$(inspect version "$exe")
check "file version from the project's version" grep -qx 'FileVersion=1.2.3.0' <<<"$versions"
check "product version" grep -qx "ProductVersion=$version" <<<"$versions"
check "product name" grep -qx "ProductName=$name" <<<"$versions"
check "original file name" grep -qx 'OriginalFilename=barrier-emulator.exe' <<<"$versions"
check "icon at 16, 24, 32, 48 and 256 pixels" opaque_icons "$exe"
manifest=$(inspect manifest "$exe")
check "manifest: per-monitor DPI awareness v2" grep -q '<dpiAwareness[^>]*>PerMonitorV2' <<<"$manifest"
check "manifest: common controls 6" grep -q 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' <<<"$manifest"
check "manifest: runs as invoker" grep -q 'level="asInvoker"' <<<"$manifest"

echo "== silent install for the current user"
"$wine" "$setup" /S >/dev/null 2>&1
check "installer exits with 0" equal "$?" 0
location="$local_data_windows\\Programs\\barrier-emulator"
folder=$(unix_path "$location")
check "installed into the user's programs folder" files_installed "$folder"
check "uninstaller installed" test -f "$folder/uninstall.exe"
check "uninstall entry under HKCU" key_present HKCU
check "no entry under HKLM" key_absent HKLM
check "DisplayName" equal "$(inspect reg HKCU "$key" DisplayName)" "$name"
check "DisplayVersion" equal "$(inspect reg HKCU "$key" DisplayVersion)" "$version"
check "Publisher" equal "$(inspect reg HKCU "$key" Publisher)" "Barrier emulator developers"
check "DisplayIcon" equal "$(inspect reg HKCU "$key" DisplayIcon)" "$location\\barrier-emulator.exe,0"
check "InstallLocation" equal "$(inspect reg HKCU "$key" InstallLocation)" "$location"
check "UninstallString" equal "$(inspect reg HKCU "$key" UninstallString)" "\"$location\\uninstall.exe\""
check "QuietUninstallString" equal "$(inspect reg HKCU "$key" QuietUninstallString)" "\"$location\\uninstall.exe\" /S"
size=$(inspect reg HKCU "$key" EstimatedSize)
payload_kib=$(du -sk "$payload" | cut -f1)
check "EstimatedSize ($size KiB) near the payload's $payload_kib KiB" \
  test "${size:-0}" -ge $((payload_kib / 2)) -a "${size:-0}" -le $((payload_kib * 2))
shortcut="$start_menu\\$name.lnk"
check "shortcut's target and working folder" \
  equal "$(inspect shortcut "$shortcut")" "$location\\barrier-emulator.exe"$'\n'"$location"
inspect start "$shortcut"
check "started from the shortcut, it finds pic\\ in its working folder" equal "$?" 0
check "its settings beside it" test -f "$folder/settings.ini"
check "its journal" test -f "$local_data/barrier-emulator/journal.txt"

echo "== installing again over it"
"$wine" "$setup" /S >/dev/null 2>&1
check "installer exits with 0" equal "$?" 0
check "files in place" files_installed "$folder"
check "user's settings kept" test -f "$folder/settings.ini"
check "one entry" key_present HKCU

echo "== installing again into another folder, and again with the folder offered"
other_location='C:\BenchPrograms\barrier-emulator'
other_folder=$(unix_path "$other_location")
"$wine" "$setup" /S "/D=$other_location" >/dev/null 2>&1
check "installer exits with 0" equal "$?" 0
check "files in the new folder" files_installed "$other_folder"
check "the earlier copy uninstalled, the user's settings kept" only_entries "$folder" settings.ini
check "one entry, naming the new folder" equal "$(inspect reg HKCU "$key" InstallLocation)" "$other_location"
"$wine" "$setup" /S >/dev/null 2>&1
check "without /D the installed copy's folder is taken" files_installed "$other_folder"
check "and no copy goes into the default folder" only_entries "$folder" settings.ini
"$wine" "$setup" /S "/D=$location" >/dev/null 2>&1
check "back in the default folder" files_installed "$folder"
check "the other folder removed" test ! -e "$other_folder"

echo "== while the program runs"
# To a file: the held program may keep this command's output open.
"$wine" "$build/inspect.exe" hold "$location\\barrier-emulator.exe" >"$work/held" 2>/dev/null
held=$(tr -d '\r' <"$work/held")
check "the program runs" test -n "$held"
run_uninstall_entry HKCU
check "uninstall stops: files in place" files_installed "$folder"
check "uninstall stops: entry in place" key_present HKCU
"$wine" "$setup" /S >/dev/null 2>&1
check "installer stops with exit code 2" equal "$?" 2
check "installer stops: files in place" files_installed "$folder"
check "installer stops: entry in place" key_present HKCU
inspect release "$held" >/dev/null
check "the program ends" equal "$?" 0

echo "== silent uninstall from the entry"
run_uninstall_entry HKCU
check "program's files removed" no_file_left "$folder"
check "shortcut removed" test ! -e "$(unix_path "$shortcut")"
check "uninstall entry removed" key_absent HKCU
check "user's settings kept, alone in the folder" only_entries "$folder" settings.ini
check "journal kept" test -f "$local_data/barrier-emulator/journal.txt"

echo "== silent uninstall removing the user's data"
"$wine" "$setup" /S >/dev/null 2>&1
mkdir -p "$roaming_data/barrier-emulator"
echo SIM >"$roaming_data/barrier-emulator/settings.ini"  # where settings go when the folder is read-only
run_uninstall_entry HKCU /RemoveUserData
check "program's folder removed" test ! -e "$folder"
check "settings under %APPDATA% removed" test ! -e "$roaming_data/barrier-emulator"
check "journal under %LOCALAPPDATA% removed" test ! -e "$local_data/barrier-emulator"
check "uninstall entry removed" key_absent HKCU

echo "== silent install for all users"
"$wine" "$setup" /S /AllUsers >/dev/null 2>&1
check "installer exits with 0" equal "$?" 0
location="$program_files\\barrier-emulator"
folder=$(unix_path "$location")
check "installed into Program Files" files_installed "$folder"
check "uninstall entry under HKLM" key_present HKLM
check "no entry under HKCU" key_absent HKCU
check "InstallLocation" equal "$(inspect reg HKLM "$key" InstallLocation)" "$location"
shortcut="$common_start_menu\\$name.lnk"
inspect start "$shortcut"
check "started from the common Start menu's shortcut" equal "$?" 0
run_uninstall_entry HKLM
check "program's files removed" no_file_left "$folder"
check "shortcut removed" test ! -e "$(unix_path "$shortcut")"
check "uninstall entry removed" key_absent HKLM

echo "== the portable zip"
unpacked=$work/unpacked
mkdir -p "$unpacked"
unzip -q "$build/$base.zip" -d "$unpacked"
check "one folder named after the package" only_entries "$unpacked" "$base"
check "the portable folder's files" files_installed "$unpacked/$base"
check "the same files, no more" equal "$(cd "$unpacked/$base" && find . -type f | sort)" \
  "$(cd "$payload" && find . -type f | sort)"
check "read-me in CR LF" equal "$(grep -c $'\r$' "$unpacked/$base/readme.txt")" "$(wc -l <"$unpacked/$base/readme.txt")"
(cd "$unpacked/$base" && "$wine" ./barrier-emulator.exe >/dev/null 2>&1)
check "starts from the unpacked folder" equal "$?" 0
check "its settings beside it" test -f "$unpacked/$base/settings.ini"
# "barrier-emulator" typed at a prompt runs the console launcher (.com before .exe), which waits
# for the program and passes on its output and exit status.
(cd "$unpacked/$base" && "$wine" cmd /c barrier-emulator --say hello 7 >"$work/said" 2>/dev/null)
check "typed at a prompt: the program's exit status" equal "$?" 7
check "typed at a prompt: the program's output, before the prompt's end" equal "$(tr -d '\r' <"$work/said")" hello

if [ -n "$program_package" ]; then
  echo "== the program's own installer"
  payload=$program_package
  mapfile -t payload_files < <(cd "$payload" && find . -type f | sed 's|^\./||' | sort)
  program_version=$(basename "$payload")
  program_version=${program_version#barrier-emulator-}
  program_version=${program_version%-windows-x64}
  "$wine" "$payload-setup.exe" /S >/dev/null 2>&1
  check "installer exits with 0" equal "$?" 0
  location="$local_data_windows\\Programs\\barrier-emulator"
  folder=$(unix_path "$location")
  check "the program and its DLLs, plugins and pictures installed" files_installed "$folder"
  check "Qt's Windows platform plugin among them" test -f "$folder/platforms/qwindows.dll"
  check "Qt's Russian translation among them" test -f "$folder/translations/qtbase_ru.qm"
  check "uninstall entry under HKCU" key_present HKCU
  check "DisplayVersion" equal "$(inspect reg HKCU "$key" DisplayVersion)" "$program_version"
  run_uninstall_entry HKCU
  check "silent uninstall: program's files removed" no_file_left "$folder"
  check "silent uninstall: uninstall entry removed" key_absent HKCU
fi

[ $failed -eq 0 ] && echo "installer test passed" || echo "installer test FAILED"
exit $failed
