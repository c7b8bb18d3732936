#!/bin/bash
# The version the build takes from the repository (cmake/version.cmake), on throw-away
# repositories: every later commit sorts higher for dpkg, a tag gives its own number, a source
# tarball made by `git archive` carries the version of its commit, and a build tree notices a new
# commit by itself.
#   version_test.sh SOURCE_DIR
set -u
if [ $# -ne 1 ]; then echo "usage: $0 SOURCE_DIR" >&2; exit 2; fi
SOURCE=$(realpath "$1")
for tool in git dpkg cmake tar; do
  command -v "$tool" >/dev/null || { echo "skip: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok:   $*"; }
check() { local what=$1; shift; if "$@"; then pass "$what"; else fail "$what"; fi; }

# The user's git settings play no part.
export HOME=$work/home GIT_CONFIG_NOSYSTEM=1 GIT_AUTHOR_NAME=test GIT_AUTHOR_EMAIL=test@example.org
export GIT_COMMITTER_NAME=test GIT_COMMITTER_EMAIL=test@example.org
mkdir -p "$HOME"

version_of() { cmake -DSOURCE_DIR="$1" -DFALLBACK=1.0.0 -P "$SOURCE/cmake/version.cmake"; }
later() { dpkg --compare-versions "$2" gt "$1"; }  # later OLD NEW
commit() { git -C "$repo" commit -q --allow-empty -m "$1"; }
short() { git -C "$repo" rev-parse --short=7 HEAD; }

# A repository holding the project's version files (the archive's placeholder and its attribute).
repo=$work/repo
mkdir -p "$repo/cmake"
cp "$SOURCE/cmake/archive_version.txt" "$repo/cmake/"
cp "$SOURCE/.gitattributes" "$repo/"
git -C "$repo" init -q
git -C "$repo" add -A
commit "first"
commit "second"
commit "third"

# ---- versions from a checkout -------------------------------------------------------------------
got=$(version_of "$repo")
check "no tag: the fallback, the commit count and the commit ($got)" [ "$got" = "1.0.0+3.g$(short)" ]
git -C "$repo" tag -a v1.2.0 -m "1.2.0"
got=$(version_of "$repo")
check "on the tag v1.2.0: 1.2.0 ($got)" [ "$got" = 1.2.0 ]
before=$got ordered=1
for n in $(seq 1 12); do  # past 9: dpkg must compare the count as a number
  commit "change $n"
  got=$(version_of "$repo")
  [ "$got" = "1.2.0+$n.g$(short)" ] || { fail "commit $n after the tag: $got"; ordered=; }
  later "$before" "$got" || { fail "$got does not sort after $before"; ordered=; }
  before=$got
done
[ -n "$ordered" ] && pass "each commit after the tag sorts after the one before (up to $got)"
last_of_1_2=$got
git -C "$repo" tag v1.3.0-rc1  # a lightweight tag counts too
got=$(version_of "$repo")
check "a release candidate's tag: 1.3.0~rc1 ($got)" [ "$got" = "1.3.0~rc1" ]
check "the candidate sorts after 1.2.0's last build and before 1.3.0" \
  eval 'later "$last_of_1_2" "$got" && later "$got" 1.3.0'
git -C "$repo" tag not-a-version
commit "after a tag that is no version"
got=$(version_of "$repo")
check "tags not of the form vN... are passed over ($got)" [ "$got" = "1.3.0~rc1+1.g$(short)" ]
checkout_version=$got

# ---- versions without a checkout ------------------------------------------------------------------
mkdir -p "$work/plain"
cp -r "$repo/cmake" "$work/plain/"
got=$(version_of "$work/plain")
check "a copy without git: the fallback ($got)" [ "$got" = 1.0.0 ]
mkdir -p "$work/tarball"
git -C "$repo" archive --format=tar HEAD | tar -x -C "$work/tarball"
got=$(version_of "$work/tarball")
check "a tarball made by git archive: its commit's version ($got)" [ "$got" = "$checkout_version" ]
# Unpacked inside another checkout (untracked there), it keeps its own version.
mkdir -p "$repo/unpacked"
git -C "$repo" archive --format=tar v1.2.0 | tar -x -C "$repo/unpacked"
got=$(version_of "$repo/unpacked")
check "a tarball of v1.2.0 unpacked inside a later checkout: 1.2.0 ($got)" [ "$got" = 1.2.0 ]
rm -rf "$repo/unpacked"

# ---- a build tree follows the commits by itself ----------------------------------------------------
cat >"$repo/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(version_probe VERSION 1.0.0 LANGUAGES NONE)
include("$SOURCE/cmake/version.cmake")
barrier_version(\${PROJECT_SOURCE_DIR} \${PROJECT_VERSION} version watched)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS \${watched})
file(WRITE \${PROJECT_BINARY_DIR}/version.txt "\${version}")
add_custom_target(probe ALL)
CMAKE
git -C "$repo" add CMakeLists.txt
commit "a project"
build=$work/build
cmake -S "$repo" -B "$build" >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "configure"; }
check "configured: the version of HEAD ($(cat "$build/version.txt"))" [ "$(cat "$build/version.txt")" = "1.3.0~rc1+2.g$(short)" ]
commit "one more"
cmake --build "$build" >"$work/build.log" 2>&1
check "after a commit, a build re-reads the version ($(cat "$build/version.txt"))" \
  [ "$(cat "$build/version.txt")" = "1.3.0~rc1+3.g$(short)" ]
git -C "$repo" tag -a v2.0.0 -m "2.0.0"
cmake --build "$build" >"$work/build.log" 2>&1
check "after a new tag, a build re-reads the version ($(cat "$build/version.txt"))" \
  [ "$(cat "$build/version.txt")" = 2.0.0 ]
git -C "$repo" checkout -q HEAD~1
cmake --build "$build" >"$work/build.log" 2>&1
check "after checking out the commit before, a build re-reads the version ($(cat "$build/version.txt"))" \
  [ "$(cat "$build/version.txt")" = "1.3.0~rc1+2.g$(short)" ]

echo "$failures failure(s)"
[ "$failures" = 0 ]
