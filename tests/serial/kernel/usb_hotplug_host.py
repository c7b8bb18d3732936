# The host side of the USB hot-plug guest test: starts QEMU, echoes every adapter's bytes back and
# carries out the guest's "@@HOST unplug sN" / "@@HOST plug sN SERIAL" requests on QMP.
# argv: RUN_DIR TIMEOUT -- qemu-command...
import json, socket, subprocess, sys, threading, time

run, timeout = sys.argv[1], float(sys.argv[2])
qemu = sys.argv[4:]
T0 = time.time()

def log(msg):
    print("[host %7.2f] %s" % (time.time() - T0, msg), flush=True)

def connect(path, tries=200):
    for _ in range(tries):
        s = socket.socket(socket.AF_UNIX)
        try:
            s.connect(path)
            return s
        except OSError:
            s.close()
            time.sleep(0.05)
    raise RuntimeError("cannot connect to " + path)

class Echo(threading.Thread):
    """The adapter's far end: sends back what arrives. QEMU attaches usb-serial only while its
    character device has a client."""
    def __init__(self, cid):
        super().__init__(daemon=True)
        self.sock = connect("%s/ser-%s.sock" % (run, cid))
        self.start()
    def run(self):
        try:
            while True:
                data = self.sock.recv(4096)
                if not data:
                    break
                self.sock.sendall(data)
        except OSError:
            pass
    def close(self):
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()

class QMP:
    def __init__(self, path):
        self.s = connect(path)
        self.f = self.s.makefile("r")
        self.events = []
        self.f.readline()
        self.cmd("qmp_capabilities")
    def cmd(self, name, **args):
        msg = {"execute": name}
        if args:
            msg["arguments"] = args
        self.s.sendall((json.dumps(msg) + "\n").encode())
        while True:
            r = json.loads(self.f.readline())
            if "event" in r:
                self.events.append(r)
                continue
            if "error" in r:
                raise RuntimeError("%s: %s" % (name, r["error"].get("desc")))
            return r.get("return")
    def wait_event(self, name, device, tmo=10):
        end = time.time() + tmo
        self.s.settimeout(0.5)
        try:
            while time.time() < end:
                for e in self.events:
                    if e["event"] == name and e.get("data", {}).get("device") == device:
                        self.events.remove(e)
                        return True
                try:
                    line = self.f.readline()
                except (socket.timeout, OSError):
                    continue
                if line:
                    self.events.append(json.loads(line))
        finally:
            self.s.settimeout(None)
        return False

proc = subprocess.Popen(qemu, stdin=subprocess.DEVNULL, stdout=open(run + "/qemu.out", "w"),
                        stderr=subprocess.STDOUT)
log("QEMU started, pid %d" % proc.pid)
q = QMP(run + "/qmp.sock")
echo = {}
if any(a.startswith("usb-serial,") for a in qemu):
    echo["c0"] = Echo("c0")

def action(words):
    verb, dev = words[0], words[1]
    cid = "c" + dev[1:]
    if verb == "unplug":
        q.cmd("device_del", id=dev)
        ok = q.wait_event("DEVICE_DELETED", dev)
        if cid in echo:
            echo.pop(cid).close()
        q.cmd("chardev-remove", id=cid)
        log("device_del %s (%s)" % (dev, "deleted" if ok else "NOT deleted"))
    elif verb == "plug":
        q.cmd("chardev-add", id=cid, backend={"type": "socket", "data": {
            "addr": {"type": "unix", "data": {"path": "%s/ser-%s.sock" % (run, cid)}},
            "server": True, "wait": False}})
        q.cmd("device_add", driver="usb-serial", id=dev, chardev=cid, serial=words[2])
        echo[cid] = Echo(cid)
        log("device_add usb-serial id=%s serial=%s" % (dev, words[2]))

con = run + "/console.log"
pos, buf, done_at = 0, "", None
while time.time() - T0 < timeout:
    try:
        with open(con, "rb") as f:
            f.seek(pos)
            data = f.read()
    except FileNotFoundError:
        data = b""
    pos += len(data)
    buf += data.decode(errors="replace").replace("\r", "")
    while "\n" in buf:
        line, buf = buf.split("\n", 1)
        if line.startswith("@@HOST "):
            try:
                action(line[7:].split())
            except Exception as e:
                log("action '%s' failed: %s" % (line[7:], e))
            continue
        if not line.startswith("["):  # kernel messages left out
            print("  " + line, flush=True)
        if line.startswith("GUEST: done"):
            done_at = time.time()
    if proc.poll() is not None:
        break
    if done_at and time.time() - done_at > 10:
        break
    time.sleep(0.05)
else:
    log("TIMEOUT after %d s" % timeout)
if proc.poll() is None:
    proc.terminate()
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
log("QEMU ran %.1f s" % (time.time() - T0))
