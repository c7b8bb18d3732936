#!/usr/bin/env bash
# run_kernel_serial_test.sh - runs the serial layer's guest test program against the real Linux
# 8250 driver: boots Debian's cloud kernel with a busybox initramfs under the Bochs PC emulator,
# whose 16550 UART model raises modem-status interrupts in loopback mode, runs the program on
# the guest's second UART (/dev/ttyS1) and reads the verdict from the guest's console.
#
#   usage: run_kernel_serial_test.sh STATIC_TEST_PROGRAM WORK_DIR
#
# Needs the Debian packages listed in tools/apt-packages.txt (bochs, bochs-term, bochsbios,
# vgabios, isolinux, syslinux-common, genisoimage, busybox-static, cpio) and apt's package
# lists: the kernel package is fetched with `apt-get download` (only its vmlinuz is used; it is
# never installed) and kept in WORK_DIR/kernel for later runs.
# Exit code 0 only when the program printed "SERIALTEST: ALL PASS".
# Never touches the host's serial ports; ends only the processes it started.
#
# Environment: KERNEL_FLAVOUR (cloud-amd64), BOCHS_TIMEOUT (420 seconds for the boot and run).
#
# Pitfalls handled: Debian's bochs has no display-less mode, so its 'term' display runs under
# script(1) for a pseudo-terminal; its built-in debugger stops at start, so '-rc' feeds it 'c';
# the guest's poweroff ends bochs with a "PANIC" and exit code 1 (the console decides, not the
# exit code); the guest sleeps before poweroff so that the serial console drains.
set -euo pipefail

PROGRAM=${1:?usage: $0 STATIC_TEST_PROGRAM WORK_DIR}
WORK=${2:?usage: $0 STATIC_TEST_PROGRAM WORK_DIR}
KERNEL_FLAVOUR=${KERNEL_FLAVOUR:-cloud-amd64}
BOCHS_TIMEOUT=${BOCHS_TIMEOUT:-420}
ISOLINUX_BIN=/usr/lib/ISOLINUX/isolinux.bin
LDLINUX_C32=/usr/lib/syslinux/modules/bios/ldlinux.c32
BOCHS_BIOS=/usr/share/bochs/BIOS-bochs-latest
BOCHS_VGABIOS=/usr/share/bochs/VGABIOS-lgpl-latest

log() { printf '[%(%H:%M:%S)T] %s\n' -1 "$*"; }
die() { log "ERROR: $*"; exit 2; }

# ------------------------------------------------------------------ tools
for tool in bochs genisoimage cpio gzip script dpkg-deb apt-get apt-cache; do
    command -v "$tool" >/dev/null || die "missing '$tool': install tools/apt-packages.txt"
done
for file in "$ISOLINUX_BIN" "$LDLINUX_C32" "$BOCHS_BIOS" "$BOCHS_VGABIOS" /bin/busybox; do
    [ -e "$file" ] || die "missing $file: install tools/apt-packages.txt"
done
ldd /bin/busybox >/dev/null 2>&1 && die "/bin/busybox is not static: install busybox-static"
ldd "$PROGRAM" >/dev/null 2>&1 && die "$PROGRAM is not statically linked"
[ -x "$PROGRAM" ] || die "no test program at $PROGRAM"

mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)
SCRATCH=$WORK/run
rm -rf "$SCRATCH"
mkdir -p "$SCRATCH"/root/{bin,dev,proc,sys,tmp} "$WORK/kernel"

# ------------------------------------------------------------------ kernel (cached)
VMLINUZ=$(ls "$WORK"/kernel/boot/vmlinuz-* 2>/dev/null | head -n 1 || true)
if [ -z "$VMLINUZ" ]; then
    resolve() { apt-cache depends "linux-image-$KERNEL_FLAVOUR" 2>/dev/null | awk '/Depends: linux-image-[0-9]/ {print $2; exit}'; }
    kpkg=$(resolve)
    if [ -z "$kpkg" ] && [ "$(id -u)" = 0 ]; then
        log "apt has no package lists yet: apt-get update"
        apt-get -o DPkg::Lock::Timeout=600 update -qq
        kpkg=$(resolve)
    fi
    [ -n "$kpkg" ] || die "cannot resolve linux-image-$KERNEL_FLAVOUR (run apt-get update)"
    log "fetching $kpkg with apt-get download (only vmlinuz is used)"
    mkdir -p "$WORK/debs"
    chmod 777 "$WORK/debs"  # apt's sandbox user writes there
    (cd "$WORK/debs" && apt-get download -qq "$kpkg")
    dpkg-deb --fsys-tarfile "$WORK"/debs/"$kpkg"_*.deb |
        tar -x -C "$WORK/kernel" --wildcards './boot/vmlinuz-*' './boot/config-*'
    rm -rf "$WORK/debs"
    VMLINUZ=$(ls "$WORK"/kernel/boot/vmlinuz-* | head -n 1)
fi
CONFIG=$(ls "$WORK"/kernel/boot/config-* | head -n 1)
grep -q '^CONFIG_SERIAL_8250=y' "$CONFIG" || die "the kernel's 8250 driver is not built in"
grep -q '^CONFIG_DEVTMPFS=y' "$CONFIG" || die "the kernel has no devtmpfs"

# ------------------------------------------------------------------ initramfs
cp /bin/busybox "$SCRATCH/root/bin/busybox"
cp "$PROGRAM" "$SCRATCH/root/serial_guest_test"
cat > "$SCRATCH/root/init" <<'EOF'
#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
echo "GUEST: init started, kernel $(uname -r)"
grep -E '^[01]:' /proc/tty/driver/serial
/serial_guest_test /dev/ttyS1
echo "GUEST: test exit=$?"
echo "GUEST: done"
sleep 1   # let the serial console drain: poweroff -f does not wait for it
poweroff -f
EOF
chmod +x "$SCRATCH/root/init"
(cd "$SCRATCH/root" && find . | cpio -o -H newc --quiet) | gzip -1 > "$SCRATCH/initrd.gz"

# ------------------------------------------------------------------ boot image and Bochs setup
CMDLINE="console=ttyS0,115200 rdinit=/init panic=-1 quiet"
mkdir -p "$SCRATCH/iso/isolinux"
cp "$ISOLINUX_BIN" "$LDLINUX_C32" "$SCRATCH/iso/isolinux/"
cp "$VMLINUZ" "$SCRATCH/iso/vmlinuz"
cp "$SCRATCH/initrd.gz" "$SCRATCH/iso/initrd.gz"
printf 'DEFAULT linux\nPROMPT 0\nTIMEOUT 0\nLABEL linux\n  KERNEL /vmlinuz\n  APPEND initrd=/initrd.gz %s\n' \
    "$CMDLINE" > "$SCRATCH/iso/isolinux/isolinux.cfg"
genisoimage -quiet -o "$SCRATCH/boot.iso" -b isolinux/isolinux.bin -c isolinux/boot.cat \
    -no-emul-boot -boot-load-size 4 -boot-info-table -J -R "$SCRATCH/iso/"
# com1 is the guest's console (a file here); com2 is the UART under test, connected to nothing.
cat > "$SCRATCH/bochsrc" <<EOF
megs: 256
cpu: model=corei7_sandy_bridge_2600k, count=1, ips=50000000
romimage: file=$BOCHS_BIOS
vgaromimage: file=$BOCHS_VGABIOS
ata0-master: type=cdrom, path=boot.iso, status=inserted
boot: cdrom
com1: enabled=1, mode=file, dev=console.log
com2: enabled=1, mode=null
display_library: term
clock: sync=none, time0=local
mouse: enabled=0
log: bochs.log
panic: action=fatal
error: action=report
info: action=report
debug: action=ignore
EOF
echo c > "$SCRATCH/debugger.rc"

# ------------------------------------------------------------------ boot and watch the console
log "booting $(basename "$VMLINUZ") under Bochs (full software emulation, about a minute)"
cd "$SCRATCH"
: > console.log
env TERM=xterm script -qfec "bochs -q -f bochsrc -rc debugger.rc" /dev/null > bochs-terminal.out 2>&1 < /dev/null &
pid=$!
start=$(date +%s)
while kill -0 "$pid" 2>/dev/null; do
    grep -qa 'GUEST: done' console.log && break
    if [ $(( $(date +%s) - start )) -gt "$BOCHS_TIMEOUT" ]; then
        log "TIMEOUT after $BOCHS_TIMEOUT s"
        break
    fi
    sleep 0.5
done
sleep 1
if kill -0 "$pid" 2>/dev/null; then
    # bochs itself first (script(1)'s child), so that its parent can reap it; then script(1)
    kids=$(cat /proc/"$pid"/task/*/children 2>/dev/null || true)
    [ -n "$kids" ] && { kill $kids 2>/dev/null || true; sleep 1; }
    kill "$pid" 2>/dev/null || true
    sleep 1
    kill -9 "$pid" $kids 2>/dev/null || true
fi
wait "$pid" 2>/dev/null || true
log "guest ran for $(( $(date +%s) - start )) s"

echo "----- guest console (kernel messages left out) -----"
grep -av '^\[' console.log | tr -d '\r' | sed -n '/GUEST: init started/,$p' || true
echo "----- end of guest console -----"
if grep -qa 'SERIALTEST: ALL PASS' console.log; then
    log "PASS"
    exit 0
fi
log "FAIL (see $SCRATCH/console.log and $SCRATCH/bochs.log)"
exit 1
