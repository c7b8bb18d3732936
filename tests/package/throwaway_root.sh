#!/bin/bash
# Runs a command in a throw-away copy of the system: a private mount namespace in which /usr, /etc
# and /var are overlays over the machine's own, their changes kept in memory (a tmpfs). Packages
# can be installed and removed there with dpkg and apt-get as usual; when the command ends the
# namespace goes, and with it every change. The machine's directories are only ever read, so a
# copy of the program that a user has installed stays exactly as it is.
#   throwaway_root.sh COMMAND [ARG...]
# Needs root (CAP_SYS_ADMIN for the mounts). Everything else (/tmp, /home, /dev, /proc) is the
# machine's own: give the command its files in a folder of its own.
set -u
if [ $# -lt 1 ]; then echo "usage: $0 COMMAND [ARG...]" >&2; exit 2; fi

if [ -z "${THROWAWAY_ROOT_CHANGES:-}" ]; then
  # Outside: a mount point for the changes, the namespace, and the mount point removed after.
  changes=$(mktemp -d) || exit 1
  THROWAWAY_ROOT_CHANGES=$changes unshare --mount --propagation private bash "$0" "$@"
  status=$?
  rmdir "$changes"
  exit "$status"
fi

# Inside the namespace: nothing mounted here is seen outside it.
changes=$THROWAWAY_ROOT_CHANGES
unset THROWAWAY_ROOT_CHANGES
mount -t tmpfs -o mode=0755 throwaway-root "$changes" || exit 1
for dir in usr etc var; do
  mkdir "$changes/$dir" "$changes/$dir.work"
  if ! mount -t overlay "throwaway-$dir" \
      -o "lowerdir=/$dir,upperdir=$changes/$dir,workdir=$changes/$dir.work" "/$dir"; then
    echo "throwaway_root: cannot lay an overlay over /$dir" >&2
    exit 1
  fi
done
"$@"
