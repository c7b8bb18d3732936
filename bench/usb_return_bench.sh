#!/usr/bin/env bash
# usb_return_bench.sh - how soon the port is back after a USB adapter is plugged in again: the time
# from the kernel's add event of the tty to the operator's DTR and RTS set on the re-opened
# adapter, measured in guest time inside the QEMU guest of the kernel test (real ftdi_sio driver),
# against a loop in the same run that tries to open the name once a second (the best a program
# without the device monitor does; an operator who notices the balloon and picks the port again
# needs seconds more).
#
#   usage: bench/usb_return_bench.sh [CYCLES]     (after tools/build.sh; default 5 cycles)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cycles=${1:-5}
program=$root/build/tests/serial/usb_hotplug_guest_test
[ -x "$program" ] || { echo "build first: tools/build.sh" >&2; exit 2; }
out=$(HOTPLUG_BENCH_CYCLES=$cycles GUEST_TIMEOUT=600 \
      "$root/tests/serial/kernel/run_usb_hotplug_test.sh" "$program" "$root/build/tests/serial/usb-guest" ftdi 2>&1) || {
    echo "$out" | tail -30
    exit 1
}
echo "$out" | tr -d '\r' | awk -v cycles="$cycles" '
  /FIGURE bench-monitor-return-to-lines-ms/ { m += $4; mn++; if ($4 > mmax) mmax = $4 }
  /FIGURE bench-polling-return-to-lines-ms/ { p += $4; pn++; if ($4 > pmax) pmax = $4 }
  END {
    if (mn == 0 || pn == 0) { print "no figures"; exit 1 }
    printf "device return to lines re-applied (guest time, %d cycles each)\n", cycles
    printf "  udev monitor (this program): mean %8.1f ms, max %8.1f ms\n", m / mn, mmax
    printf "  open retried once a second:  mean %8.1f ms, max %8.1f ms\n", p / pn, pmax
    printf "  ratio polling / monitor:     %8.1f\n", (p / pn) / (m / mn)
  }'
