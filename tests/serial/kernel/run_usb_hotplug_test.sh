#!/usr/bin/env bash
# run_usb_hotplug_test.sh - runs the port's hot-plug test program (usb_hotplug_guest_test.cpp) in
# a small Linux guest under QEMU (TCG) with Debian's standard kernel and its real USB serial
# drivers, and reads the verdict from the guest's console.
#
#   usage: run_usb_hotplug_test.sh TEST_PROGRAM WORK_DIR ftdi|acm
#
#   ftdi: QEMU's emulated FTDI adapter (usb-serial on qemu-xhci, bound by usbserial + ftdi_sio,
#         /dev/ttyUSBn), unplugged and re-plugged by the host through QEMU's QMP monitor when the
#         guest program asks on the console ("@@HOST unplug s0", "@@HOST plug s1 SERIAL"); the
#         host end of every adapter echoes what it receives.
#   acm:  a CDC-ACM gadget on the guest kernel's dummy_hcd, bound by the real cdc-acm driver
#         (/dev/ttyACMn), plugged and unplugged inside the guest through configfs; the gadget's
#         end (ttyGS0) echoes.
#
# The test program is linked dynamically (libudev exists only as a shared library): it goes into
# the initramfs with the libraries ldd names and the loader. The kernel package is fetched once
# with `apt-get download` (never installed) and kept in WORK_DIR. Needs the packages of
# tools/apt-packages.txt (qemu-system-x86, busybox-static, cpio, kmod, python3).
# Exit code 0 only when the program printed "HOTPLUGTEST: ALL PASS". Never touches the host's
# serial ports; ends only the QEMU it started. Environment: GUEST_TIMEOUT (300 s);
# HOTPLUG_BENCH_CYCLES=N (ftdi) adds N timed returns with the port and N with a polling loop.
set -euo pipefail

PROGRAM=${1:?usage: $0 TEST_PROGRAM WORK_DIR ftdi|acm}
WORK=${2:?usage: $0 TEST_PROGRAM WORK_DIR ftdi|acm}
ADAPTER=${3:?usage: $0 TEST_PROGRAM WORK_DIR ftdi|acm}
GUEST_TIMEOUT=${GUEST_TIMEOUT:-300}
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

log() { printf '[%(%H:%M:%S)T] %s\n' -1 "$*"; }
die() { log "ERROR: $*"; exit 2; }
case $ADAPTER in
    ftdi) WANT_MODS="xhci-pci usbserial ftdi_sio"; PREFIX=ttyUSB ;;
    acm)  WANT_MODS="dummy_hcd cdc-acm usb_f_acm"; PREFIX=ttyACM ;;
    *) die "the adapter is ftdi or acm" ;;
esac
for tool in qemu-system-x86_64 cpio gzip dpkg-deb apt-get apt-cache ldd; do
    command -v "$tool" >/dev/null || die "missing '$tool': install tools/apt-packages.txt"
done
DEPMOD=$(command -v depmod || echo /usr/sbin/depmod)
[ -x "$DEPMOD" ] || die "missing depmod: install kmod"
PY=/usr/bin/python3; [ -x $PY ] || PY=python3
ldd /bin/busybox >/dev/null 2>&1 && die "/bin/busybox is not static: install busybox-static"
[ -x "$PROGRAM" ] || die "no test program at $PROGRAM"

mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)
RUN=$WORK/run-$ADAPTER
rm -rf "$RUN"
mkdir -p "$RUN"/root/{bin,dev,proc,sys,tmp,mods}

# ------------------------------------------------------------------ kernel (cached)
(
    flock 9  # the two adapters' runs share the cache
    if [ ! -e "$WORK/kernel/done" ]; then
        resolve() { apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-[0-9]/ {print $2; exit}'; }
        kpkg=$(resolve)
        if [ -z "$kpkg" ] && [ "$(id -u)" = 0 ]; then
            log "apt has no package lists yet: apt-get update"
            apt-get -o DPkg::Lock::Timeout=600 update -qq
            kpkg=$(resolve)
        fi
        [ -n "$kpkg" ] || die "cannot resolve linux-image-amd64 (run apt-get update)"
        mkdir -p "$WORK/debs"
        chmod 777 "$WORK/debs"  # apt's sandbox user writes there
        if ! ls "$WORK/debs/$kpkg"_*.deb >/dev/null 2>&1; then
            log "fetching $kpkg with apt-get download (vmlinuz and a few USB modules are used)"
            (cd "$WORK/debs" && apt-get download -qq "$kpkg")
        fi
        rm -rf "$WORK/kernel"
        mkdir -p "$WORK/kernel"
        dpkg-deb --fsys-tarfile "$WORK"/debs/"$kpkg"_*.deb |
            tar -x -C "$WORK/kernel" --wildcards './boot/vmlinuz-*' './boot/config-*' \
                './lib/modules/*/kernel/drivers/usb/*' './lib/modules/*/kernel/fs/configfs/*' \
                './lib/modules/*/modules.order' './lib/modules/*/modules.builtin*'
        kver=$(basename "$(ls "$WORK"/kernel/boot/vmlinuz-*)"); kver=${kver#vmlinuz-}
        "$DEPMOD" -b "$WORK/kernel" "$kver"  # the .deb ships no modules.dep
        touch "$WORK/kernel/done"
    fi
) 9>"$WORK/.kernel.lock"
VMLINUZ=$(ls "$WORK"/kernel/boot/vmlinuz-* | head -n 1)
KVER=${VMLINUZ##*/vmlinuz-}
MODDIR=$WORK/kernel/lib/modules/$KVER

order=()
add_mod() {  # each module after its dependencies
    local line self d
    line=$(grep -E "/$1\.ko:" "$MODDIR/modules.dep") || die "module $1 not found"
    self=${line%%:*}
    for d in $(echo ${line#*:} | tr ' ' '\n' | tac) "$self"; do
        [[ " ${order[*]-} " == *" $d "* ]] || order+=("$d")
    done
}
for m in $WANT_MODS; do add_mod "$m"; done
for f in "${order[@]}"; do cp "$MODDIR/$f" "$RUN/root/mods/"; basename "$f"; done > "$RUN/root/mods/order"

# ------------------------------------------------------------------ initramfs
cp /bin/busybox "$RUN/root/bin/busybox"
cp "$PROGRAM" "$RUN/root/hotplug_test"
for lib in $(ldd "$PROGRAM" | grep -o '/[^ ]*'); do
    mkdir -p "$RUN/root$(dirname "$lib")"
    cp -L "$lib" "$RUN/root$lib"
done
if [ "$ADAPTER" = ftdi ]; then
    RUN_TEST="HOTPLUG_BENCH_CYCLES=${HOTPLUG_BENCH_CYCLES:-} /hotplug_test ttyUSB"
else
    cat > "$RUN/root/gadget-action" <<'EOF'
#!/bin/sh
# gadget-action setup | plug SERIAL | unplug: a configfs CDC-ACM gadget on dummy_udc
G=/sys/kernel/config/usb_gadget/g1
case $1 in
    setup)
        mount -t configfs none /sys/kernel/config
        mkdir $G && cd $G || exit 1
        echo 0x1d6b > idVendor; echo 0x0104 > idProduct
        mkdir strings/0x409; echo Test > strings/0x409/manufacturer
        echo "ACM test gadget" > strings/0x409/product
        mkdir configs/c.1 functions/acm.usb0
        ln -s functions/acm.usb0 configs/c.1/ ;;
    plug) echo "$2" > $G/strings/0x409/serialnumber; ls /sys/class/udc | head -1 > $G/UDC ;;
    unplug) echo "" > $G/UDC ;;
esac
EOF
    cat > "$RUN/root/gadget-echo" <<'EOF'
#!/bin/sh
while :; do
    if [ -e /dev/ttyGS0 ]; then
        stty -F /dev/ttyGS0 raw -echo 2>/dev/null; cat /dev/ttyGS0 > /dev/ttyGS0 2>/dev/null
    fi
    sleep 0.2
done
EOF
    chmod +x "$RUN/root/gadget-action" "$RUN/root/gadget-echo"
    RUN_TEST="/gadget-action setup; /gadget-action plug A0000000; /gadget-echo & /hotplug_test ttyACM /gadget-action"
fi
cat > "$RUN/root/init" <<EOF
#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
echo "GUEST: init started, kernel \$(uname -r)"
for m in \$(cat /mods/order); do insmod /mods/\$m || echo "GUEST: insmod \$m failed"; done
$RUN_TEST
echo "GUEST: test exit=\$?"
echo "GUEST: done"
sleep 1   # let the serial console drain: poweroff -f does not wait for it
poweroff -f
EOF
chmod +x "$RUN/root/init"
(cd "$RUN/root" && find . | cpio -o -H newc --quiet) | gzip -1 > "$RUN/initrd.gz"

# ------------------------------------------------------------------ boot, drive, read the verdict
USB_ARGS=()
if [ "$ADAPTER" = ftdi ]; then
    USB_ARGS=(-device qemu-xhci,id=usbhc
              -chardev socket,id=c0,path="$RUN"/ser-c0.sock,server=on,wait=off
              -device usb-serial,chardev=c0,id=s0,serial=A0000000)
fi
# Boot options that keep a loaded host from failing the boot: under TCG the guest's clock follows
# the host's, and a busy host makes the kernel's IO-APIC timer check give up ("IO-APIC + timer
# doesn't work", a panic); no_timer_check skips it, and lpj skips the delay-loop calibration, which
# a loaded host also skews. The kernel is whatever Debian serves: its version is printed, and a
# boot that never reaches our init (a panic before it) is tried once more.
CMDLINE="console=ttyS0,115200 rdinit=/init panic=-1 quiet no_timer_check lpj=4000000"
log "kernel $KVER"
for attempt in 1 2; do
    log "booting $(basename "$VMLINUZ") under QEMU (TCG), adapter $ADAPTER, attempt $attempt"
    rc=0
    (cd "$RUN" && "$PY" "$HERE/usb_hotplug_host.py" "$RUN" "$GUEST_TIMEOUT" -- \
        qemu-system-x86_64 -nodefaults -no-user-config -display none \
        -machine pc,accel=tcg -m 512 -smp 1 \
        -kernel "$VMLINUZ" -initrd "$RUN/initrd.gz" -append "$CMDLINE" \
        -serial file:"$RUN"/console.log -no-reboot \
        -qmp unix:"$RUN"/qmp.sock,server=on,wait=off \
        "${USB_ARGS[@]}") || rc=$?
    grep -qa 'GUEST: init started' "$RUN/console.log" && break
    log "the guest did not reach its init; its console's end:"
    tail -n 15 "$RUN/console.log" | sed 's/^/    /'
done
if grep -qa 'HOTPLUGTEST: ALL PASS' "$RUN/console.log"; then
    log "PASS"
    exit 0
fi
log "FAIL (host driver exit $rc; see $RUN/console.log)"
exit 1
