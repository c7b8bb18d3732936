#!/usr/bin/env bash
# Makes what a Windows user downloads from one cross-built executable:
#   packaging/windows/package.sh EXE OUTPUT_FOLDER VERSION [QT_PREFIX]
# with BARRIER_PRODUCT_NAME, BARRIER_PUBLISHER, BARRIER_HOMEPAGE and BARRIER_ICON (the .ico) in the
# environment (windows_package.cmake sets them; BARRIER_CONSOLE_LAUNCHER, the console launcher that
# goes beside the executable as barrier-emulator.com, too), writes into OUTPUT_FOLDER:
#   barrier-emulator-VERSION-windows-x64/            the portable folder
#   barrier-emulator-VERSION-windows-x64.zip         the same folder zipped
#   barrier-emulator-VERSION-windows-x64-setup.exe   the installer (installer.nsi)
# The portable folder holds the executable, the DLLs it needs, Qt's Windows platform plugin and
# styles and Russian translation when it uses Qt, pic/, readme.txt and licences/ (text files in CR LF).
# The DLLs are found by following the imports of the executable, then of each DLL and plugin
# copied, through Qt's bin/ and MinGW-w64's runtime folders. MinGW's runtime is shipped as DLLs
# rather than linked statically because Qt's own DLLs import it: one copy of the C++ runtime serves
# the whole process. Executables and DLLs are stripped. A DLL found in none of those folders must be part of Windows, which MinGW-w64
# tells by having an import library of that name; any other stops the packaging, so a package
# never lacks a DLL.
set -euo pipefail
[ $# -ge 3 ] || { sed -n '2,4p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
exe=$1 out=$2 version=$3 qt=${4:-}
: "${BARRIER_PRODUCT_NAME:?}" "${BARRIER_PUBLISHER:?}" "${BARRIER_HOMEPAGE:?}" "${BARRIER_ICON:?}"
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
cxx=x86_64-w64-mingw32-g++-posix
objdump=x86_64-w64-mingw32-objdump
base=barrier-emulator-$version-windows-x64
mkdir -p "$out"
out=$(cd "$out" && pwd)
folder=$out/$base

runtime_dir() { dirname "$(realpath "$($cxx -print-file-name="$1")")"; }
search=("$(runtime_dir libstdc++-6.dll)" "$(runtime_dir libwinpthread-1.dll)")
[ -z "$qt" ] || search=("$qt/bin" "${search[@]}")

is_part_of_windows() {
  local name=${1,,}
  case "$name" in api-ms-win-* | ext-ms-win-*) return 0 ;; esac
  local library
  library=$($cxx -print-file-name="lib${name%.dll}.a")
  [[ "$library" == /* ]]
}

declare -A copied=()
copy_imports() {  # FILE: copies the DLLs it imports that Windows does not have, and theirs
  local dll found folder_searched
  for dll in $($objdump -p "$1" | sed -n 's/^\tDLL Name: //p'); do
    [ -z "${copied[${dll,,}]:-}" ] || continue
    found=""
    for folder_searched in "${search[@]}"; do
      [ -d "$folder_searched" ] || continue
      found=$(find "$folder_searched" -maxdepth 1 -iname "$dll" -print -quit)
      [ -z "$found" ] || break
    done
    if [ -n "$found" ]; then
      copied[${dll,,}]=1
      cp "$found" "$folder/"
      copy_imports "$found"
    elif ! is_part_of_windows "$dll"; then
      echo "package.sh: $(basename "$1") needs $dll, found neither in ${search[*]} nor as part of Windows" >&2
      exit 1
    fi
  done
}

crlf() { sed 's/\r*$/\r/'; }

rm -rf "$folder"
mkdir -p "$folder/licences"
cp "$exe" "$folder/"
copy_imports "$exe"
[ -z "${BARRIER_CONSOLE_LAUNCHER:-}" ] || cp "$BARRIER_CONSOLE_LAUNCHER" "$folder/barrier-emulator.com"
if [ -n "${copied[qt6gui.dll]:-}" ]; then
  # Qt finds its plugins in these folders beside the executable.
  mkdir -p "$folder/platforms" "$folder/styles"
  cp "$qt/plugins/platforms/qwindows.dll" "$folder/platforms/"
  copy_imports "$folder/platforms/qwindows.dll"
  for style in "$qt"/plugins/styles/*.dll; do
    [ -e "$style" ] || continue
    cp "$style" "$folder/styles/"
    copy_imports "$style"
  done
  # Qt's own words (the buttons of boxes and dialogs, the file dialog) in the desktop's language:
  # the program loads translations/qtbase_<language>.qm beside itself. Debian's translations of
  # the same Qt version; Russian, the language of the program's own texts.
  mkdir -p "$folder/translations"
  cp /usr/share/qt6/translations/qtbase_ru.qm "$folder/translations/"
fi
# Debian's MinGW-w64 runtime DLLs carry their debugging information (libstdc++-6.dll: 24 MB,
# 2 MB without), and so may the executable; a user's copy needs none of it.
find "$folder" \( -iname '*.exe' -o -iname '*.com' -o -iname '*.dll' \) -exec x86_64-w64-mingw32-strip --strip-unneeded {} +
cp -r "$root/pic" "$folder/pic"

{ printf '\xef\xbb\xbf'  # UTF-8 with a byte order mark, so any Windows editor reads it as UTF-8
  sed -e "s|@VERSION@|$version|g" -e "s|@HOMEPAGE@|$BARRIER_HOMEPAGE|g" "$here/readme.txt"
} | crlf >"$folder/readme.txt"

crlf <"$root/packaging/copyright" >"$folder/licences/barrier-emulator.txt"
gpl_needed=""
if [ -n "${copied[qt6core.dll]:-}" ]; then
  qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
  modules=()
  for module in Core Gui Widgets Network; do
    [ -z "${copied[qt6${module,,}.dll]:-}" ] || modules+=("$module")
  done
  { cat <<EOF
Qt ${qt_version%%+*} (${modules[*]}, the Windows platform plugin and styles), built without
changes from Debian's qt6-base $qt_version source package:
https://sources.debian.org/src/qt6-base/$qt_version/
Qt is used under the GNU Lesser General Public License version 3 (LGPL-3.txt, which adds its
permissions to GPL-3.txt). Its DLLs sit beside the program and may be replaced by other builds of
the same Qt version.

Debian's copyright statement for that source follows.

EOF
    cat /usr/share/doc/libqt6core6/copyright
    printf '\n\nQt translations (translations/qtbase_ru.qm), from Debian qt6-translations-l10n:\n\n'
    cat /usr/share/doc/qt6-translations-l10n/copyright
  } | crlf >"$folder/licences/qt.txt"
  crlf </usr/share/common-licenses/LGPL-3 >"$folder/licences/LGPL-3.txt"
  gpl_needed=1
fi
if [ -n "${copied[libstdc++-6.dll]:-}${copied[libgcc_s_seh-1.dll]:-}${copied[libwinpthread-1.dll]:-}" ]; then
  { cat <<EOF
MinGW-w64's runtime DLLs: libstdc++-6.dll and libgcc_s_seh-1.dll from GCC (GPL-3.txt with the GCC
Runtime Library Exception, below), libwinpthread-1.dll from MinGW-w64's winpthreads (MIT and BSD
terms, below). Debian's copyright statements for GCC for MinGW-w64 and for MinGW-w64 follow.

EOF
    cat /usr/share/doc/gcc-mingw-w64-base/copyright
    printf '\n\n'
    cat /usr/share/doc/mingw-w64-x86-64-dev/copyright
  } | crlf >"$folder/licences/mingw-w64-runtime.txt"
  gpl_needed=1
fi
[ -z "$gpl_needed" ] || crlf </usr/share/common-licenses/GPL-3 >"$folder/licences/GPL-3.txt"

rm -f "$out/$base.zip"
(cd "$out" && zip -q -r -X "$base.zip" "$base")

# What the installer installs and its uninstaller removes, file by file, folder by folder.
nsis_text() { sed -e 's/\$/$$/g' -e 's/"/$\\"/g' -e 's|/|\\|g'; }
install_list=$out/$base-install.nsh
uninstall_list=$out/$base-uninstall.nsh
defines=$out/$base-defines.nsh
(
  cd "$folder"
  printf '\xef\xbb\xbf'
  find . -type d | sort | while read -r dir; do
    echo "SetOutPath \"\$INSTDIR$(printf '%s' "${dir#.}" | nsis_text)\""
    find "$dir" -maxdepth 1 -type f | sort | while read -r file; do
      echo "File \"$(printf '%s' "$folder/${file#./}" | sed -e 's/\$/$$/g' -e 's/"/$\\"/g')\""
    done
  done
) >"$install_list"
(
  cd "$folder"
  printf '\xef\xbb\xbf'
  find . -type f | sort | while read -r file; do
    echo "Delete \"\$INSTDIR\\$(printf '%s' "${file#./}" | nsis_text)\""
  done
  find . -mindepth 1 -type d | sort -r | while read -r dir; do
    echo "RMDir \"\$INSTDIR\\$(printf '%s' "${dir#./}" | nsis_text)\""
  done
) >"$uninstall_list"
IFS=. read -r major minor patch tweak <<<"$version"
{ printf '\xef\xbb\xbf'
  cat <<EOF
!define PRODUCT_NAME "$BARRIER_PRODUCT_NAME"
!define PUBLISHER "$BARRIER_PUBLISHER"
!define VERSION "$version"
!define VERSION_QUAD "${major:-0}.${minor:-0}.${patch:-0}.${tweak:-0}"
!define EXE "$(basename "$exe")"
!define ICON "$BARRIER_ICON"
!define INSTALL_LIST "$install_list"
!define UNINSTALL_LIST "$uninstall_list"
!define OUTFILE "$out/$base-setup.exe"
EOF
} >"$defines"
makensis -V2 -WX -INPUTCHARSET UTF8 -DDEFINES="$defines" "$here/installer.nsi" >&2
