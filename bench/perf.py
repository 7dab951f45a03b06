#!/usr/bin/env python3
"""What Tessaloro costs on a desktop, beside the clipboard managers installed.

Runs each program on a private desktop of its own (Xvfb, openbox, the trayer
notification area and a PulseAudio null sink, so the start sound has a device),
from fresh folders, with a history length of 100, and puts texts on the
clipboard with xclip as any program would. Prints one plain-text table:
resident memory after start (empty and full history), after 100 x 1 KB
captures and after one 10 MB text (with the peak), CPU per captured text over
batches of 1 KB and 1 MB texts, idle CPU with 10 MB on the clipboard, bytes
written per 1 MB capture, and the time from exec to the tray icon shown with an
empty and a full history.

Usage: bench/perf.py [--quick] [--versus] [--peers LIST] [--smaps FILE] <path to tessaloro>

--versus measures Tessaloro and parcellite alone, on the figures that compare
them, and adds a column with the ratio of each figure to parcellite's
(bench/versus-parcellite.sh installs parcellite and runs it).

Peers (Debian packages parcellite and copyq) are measured when installed.
Figures only; nothing here passes or fails on them. CPU figures are CPU time
(utime + stime of the process tree) less the idle cost over the same wall
time, so a busy machine disturbs them less than it disturbs wall times.
"""

import argparse
import ctypes
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HZ = os.sysconf("SC_CLK_TCK")
MIB = 1024 * 1024
POLL_PACE_S = 1.6      # one text per poll interval (1500 ms) and a little more
RSS_AFTER_START_S = 4.0  # resident memory "after start" is taken this long after exec
SCREEN = "1280x800x24"
LIBC = ctypes.CDLL(None, use_errno=True)


def log(msg):
    print(f"[perf {time.strftime('%H:%M:%S')}] {msg}", file=sys.stderr, flush=True)


def end_with_parent():
    # A perf run killed midway must not leave its desktop or programs behind.
    LIBC.prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


# ---------------------------------------------------------------- X11, through libX11

class _WindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int),
                ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("c_class", ctypes.c_int),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long),
                ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class _ClassHint(ctypes.Structure):
    _fields_ = [("res_name", ctypes.c_void_p), ("res_class", ctypes.c_void_p)]


_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
IS_VIEWABLE = 2


class XConnection:
    """Just enough of Xlib to watch the tray host's window tree without
    starting a tool per look, which would slow the start being timed."""

    def __init__(self, display):
        x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                 ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                 ctypes.POINTER(ctypes.c_uint)]
        x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                           ctypes.POINTER(_WindowAttributes)]
        x.XGetClassHint.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                    ctypes.POINTER(_ClassHint)]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        # Windows vanish between two requests; Xlib's default handler would exit.
        self._handler = _ERROR_HANDLER(lambda d, e: 0)
        x.XSetErrorHandler(self._handler)
        self.x = x
        self.d = x.XOpenDisplay(display.encode())
        if not self.d:
            raise RuntimeError(f"cannot open display {display}")
        self.root = x.XDefaultRootWindow(self.d)

    def close(self):
        if self.d:
            self.x.XCloseDisplay(self.d)
            self.d = None

    def children(self, window):
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        kids, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.x.XQueryTree(self.d, window, ctypes.byref(root), ctypes.byref(parent),
                                 ctypes.byref(kids), ctypes.byref(count)):
            return []
        result = [kids[i] for i in range(count.value)]
        if kids:
            self.x.XFree(kids)
        return result

    def shown(self, window):
        """Mapped with all its ancestors, and bigger than a placeholder."""
        a = _WindowAttributes()
        if not self.x.XGetWindowAttributes(self.d, window, ctypes.byref(a)):
            return False
        return a.map_state == IS_VIEWABLE and a.width > 1 and a.height > 1

    def class_names(self, window):
        """WM_CLASS: (instance name, class name)."""
        hint = _ClassHint()
        if not self.x.XGetClassHint(self.d, window, ctypes.byref(hint)):
            return ("", "")
        names = tuple(ctypes.string_at(p).decode(errors="replace") if p else ""
                      for p in (hint.res_name, hint.res_class))
        for p in (hint.res_name, hint.res_class):
            if p:
                self.x.XFree(p)
        return names

    def tree(self, window):
        out, todo = [], [window]
        while todo:
            w = todo.pop()
            out.append(w)
            todo.extend(self.children(w))
        return out

    def find_class(self, name):
        """Windows whose instance or class name is name (any case)."""
        return [w for w in self.tree(self.root)
                if name.lower() in (n.lower() for n in self.class_names(w))]

    def subtree(self, tops):
        return {w for top in tops for w in self.tree(top)}

    def docked_icon(self, tops, known):
        """A program's window docked in the notification area since `known`
        was taken and shown there: one that is new, mapped, and carries a
        WM_CLASS that is not the tray host's own (its sockets have none)."""
        for w in self.subtree(tops) - known:
            names = self.class_names(w)
            if any(names) and "trayer" not in (n.lower() for n in names) and self.shown(w):
                return w
        return None


# ---------------------------------------------------------------- /proc

def read(path, mode="r"):
    try:
        with open(path, mode) as f:
            return f.read()
    except OSError:
        return None


def stat_fields(pid):
    text = read(f"/proc/{pid}/stat")
    if not text:
        return None
    # The command name may hold spaces; the fields after it are fixed.
    return text[text.rindex(")") + 2:].split()


def process_tree(pid):
    """The process and its live descendants (copyq runs helpers of its own)."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            f = stat_fields(entry)
            if f:
                parents.setdefault(int(f[1]), []).append(int(entry))
    tree, todo = [], [pid]
    while todo:
        p = todo.pop()
        tree.append(p)
        todo.extend(parents.get(p, []))
    return tree


def cpu_ticks(pids):
    """utime + stime, with the children already reaped (cutime + cstime)."""
    total = 0
    for p in pids:
        f = stat_fields(p)
        if f:
            total += int(f[11]) + int(f[12]) + int(f[13]) + int(f[14])
    return total


def status_kib(pids, key):
    total = 0
    for p in pids:
        m = re.search(rf"^{key}:\s+(\d+) kB", read(f"/proc/{p}/status") or "", re.M)
        if m:
            total += int(m.group(1))
    return total


def io_bytes(pids):
    write_bytes = wchar = 0
    for p in pids:
        text = read(f"/proc/{p}/io") or ""
        m = re.search(r"^write_bytes: (\d+)", text, re.M)
        c = re.search(r"^wchar: (\d+)", text, re.M)
        write_bytes += int(m.group(1)) if m else 0
        wchar += int(c.group(1)) if c else 0
    return write_bytes, wchar


def reset_peak(pids):
    for p in pids:
        try:
            with open(f"/proc/{p}/clear_refs", "w") as f:
                f.write("5")  # resets VmHWM to the current RSS
        except OSError:
            pass


def smaps_breakdown(pid, top=15):
    """Rss, Pss and private dirty memory per mapped object, largest first."""
    groups = {}
    name = None
    for line in (read(f"/proc/{pid}/smaps") or "").splitlines():
        head = line.split()
        if head and re.match(r"^[0-9a-f]+-[0-9a-f]+$", head[0]):
            name = " ".join(head[5:]) if len(head) > 5 else "[anonymous]"
            groups.setdefault(name, [0, 0, 0])
        elif name and head and head[0] in ("Rss:", "Pss:", "Private_Dirty:"):
            groups[name][("Rss:", "Pss:", "Private_Dirty:").index(head[0])] += int(head[1])
    ordered = sorted(groups.items(), key=lambda kv: -kv[1][0])
    total = [sum(v[i] for v in groups.values()) for i in range(3)]
    # Most of a Qt program's resident memory is clean pages of shared libraries,
    # which every process using them shares: the split tells them from its own.
    status = read(f"/proc/{pid}/status") or ""
    split = [f"{k} {m.group(1)} KiB" for k in ("RssAnon", "RssFile", "RssShmem")
             for m in [re.search(rf"^{k}:\s+(\d+) kB", status, re.M)] if m]
    lines = ["resident: " + ", ".join(split), ""] if split else []
    lines.append(f"{'Rss KiB':>9} {'Pss KiB':>9} {'PrivDirty':>9}  mapping")
    for n, (rss, pss, dirty) in ordered[:top]:
        lines.append(f"{rss:9d} {pss:9d} {dirty:9d}  {n}")
    lines.append(f"{total[0]:9d} {total[1]:9d} {total[2]:9d}  total of {len(groups)} mappings")
    # Where the libraries beyond Qt's own Core, Gui and Widgets go.
    families = [
        ("Qt Core, Gui, Widgets", r"libQt6(Core|Gui|Widgets)\.so"),
        ("sound: Qt Multimedia, PulseAudio, codecs, media plug-ins",
         r"libQt6Multimedia|pulse|libsndfile|libvorbis|libogg|libFLAC|libopus|libmp3lame|"
         r"libmpg123|libasound|gstreamer|libgst|libav|libsw|plugins/multimedia"),
        ("network: Qt Network, Kerberos, TLS", r"libQt6Network|krb5|gssapi|k5crypto|libssl|"
         r"libcrypto|libkeyutils|libcom_err|libproxy"),
        ("D-Bus", r"libQt6DBus|libdbus"),
        ("fonts and text", r"libfreetype|libfontconfig|libharfbuzz|\.ttf|\.otf|\.pcf|"
         r"fontconfig/|libicu|libgraphite|libbrotli"),
    ]
    lines.append("")
    lines.append("Rss KiB by family of mappings:")
    for label, pattern in families:
        rss = sum(v[0] for n, v in groups.items() if re.search(pattern, n))
        lines.append(f"{rss:9d}  {label}")
    for n in ("[heap]", "[anonymous]", "[stack]"):
        lines.append(f"{groups.get(n, [0])[0]:9d}  {n}")
    lines.append("")
    lines.append("every mapped file with resident pages, by Rss KiB:")
    lines.extend(f"{v[0]:9d}  {n}" for n, v in ordered if n.startswith("/") and v[0] > 0)
    return "\n".join(lines)


# ---------------------------------------------------------------- texts

FILLER = b"the quick brown fox jumps over the lazy dog while the clipboard fills up\n"


def make_text(tag, size):
    head = f"{tag}: ".encode()
    body = FILLER * (size // len(FILLER) + 1)
    return (head + body)[:size]


def write_file(path, data):
    with open(path, "wb") as f:
        f.write(data)


TAG = re.compile(rb"perf-[a-z0-9]+-\d{4}")


# ---------------------------------------------------------------- the desktop

class Desktop:
    """Xvfb, openbox, trayer and a null audio sink; ends all of them, by pid."""

    def __init__(self, work):
        self.work = work
        self.procs = []
        self.display = None
        self.x = None
        self.tray = []
        self.pulse = None

    def spawn(self, argv, env=None, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
              track=True):
        p = subprocess.Popen(argv, env=env or self.env(), stdin=stdin, stdout=stdout,
                             stderr=subprocess.DEVNULL, preexec_fn=end_with_parent)
        if track:
            self.procs.append(p)
        return p

    def env(self, home=None):
        home = home or os.path.join(self.work, "session-home")
        os.makedirs(home, exist_ok=True)
        runtime = os.path.join(home, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local/share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_RUNTIME_DIR": runtime,
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
            "QT_QPA_PLATFORM": "xcb",
        }
        if self.display:
            env["DISPLAY"] = self.display
        if self.pulse:
            env["PULSE_SERVER"] = f"unix:{self.pulse}"
        return env

    def start(self):
        r, w = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", SCREEN,
                                 "-nolisten", "tcp", "-noreset"],
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, pass_fds=(w,),
                                preexec_fn=end_with_parent)
        self.procs.append(xvfb)
        os.close(w)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            chunk = os.read(r, 16)
            if not chunk:
                break
            number += chunk
        os.close(r)
        if not number.strip():
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number.decode().strip()
        self.x = XConnection(self.display)

        self.spawn(["openbox", "--sm-disable"])
        wait_for(lambda: subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                        env=self.env(), capture_output=True, text=True)
                 .stdout.find("window id") >= 0, 20, "openbox")
        self.spawn(["trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel",
                    "--width", "120", "--height", "28", "--transparent", "false"])
        wait_for(lambda: self.x.find_class("trayer"), 20, "trayer")
        self.tray = self.x.find_class("trayer")

        if shutil.which("pulseaudio"):
            home = os.path.join(self.work, "pulse")
            os.makedirs(home, mode=0o700, exist_ok=True)
            socket = os.path.join(home, "native")
            env = self.env(home)
            self.spawn(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                        "--use-pid-file=no", "--disable-shm=no",
                        "-L", f"module-native-protocol-unix auth-anonymous=1 socket={socket}",
                        "-L", "module-null-sink sink_name=perf"], env=env)
            if wait_for(lambda: os.path.exists(socket), 10, None):
                self.pulse = socket
        return self

    def tray_windows(self):
        self.tray = self.x.find_class("trayer")
        return self.x.subtree(self.tray)

    def icon_since(self, known):
        # Looked up again each time: trayer makes its panel after its first
        # window, and a list taken in between would never hold the icon.
        self.tray = self.x.find_class("trayer")
        return self.x.docked_icon(self.tray, known)

    def stop(self):
        if self.x:
            self.x.close()
        for p in reversed(self.procs):
            stop_process(p)
        self.procs = []


def wait_for(predicate, seconds, what, step=0.05):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(step)
    if what:
        raise RuntimeError(f"{what} did not come up within {seconds} s")
    return False


def stop_process(p, grace=5):
    if p.poll() is not None:
        return
    p.terminate()
    try:
        p.wait(grace)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait(5)


# ---------------------------------------------------------------- the programs

class Subject:
    """A program under measurement: how to make its folders, start it, and
    find which of our texts its history holds."""
    name = ""
    prefills = False   # writes a full history itself instead of capturing one

    def version(self):
        return ""

    def setup(self, folder):
        """Makes a fresh folder for one start."""
        os.makedirs(os.path.join(folder, "home"))

    def command(self, folder):
        """(argv, home) of a start from the folder."""
        raise NotImplementedError

    def prefill(self, folder, texts):
        raise NotImplementedError

    def held_tags(self, folder, env):
        """Tags of the texts the history holds; None when it cannot be told."""
        return None


class Tessaloro(Subject):
    name = "Tessaloro"
    prefills = True

    def __init__(self, binary, capture_sound=True):
        self.binary = os.path.realpath(binary)
        self.capture_sound = capture_sound

    def version(self):
        out = subprocess.run([self.binary, "--version"], capture_output=True, text=True,
                             env={"PATH": os.environ.get("PATH", ""),
                                  "QT_QPA_PLATFORM": "offscreen"})
        return out.stdout.strip().split("\n")[0] if out.returncode == 0 else ""

    def setup(self, folder):
        # A portable folder: the program, its sound, the helper that plays
        # it, the marker that keeps the data there, and a history length of 100.
        super().setup(folder)
        shutil.copy2(self.binary, os.path.join(folder, "tessaloro"))
        for name in ("Clip.wav", "tessaloro-sound", "portable"):
            path = os.path.join(os.path.dirname(self.binary), name)
            if os.path.exists(path):
                shutil.copy2(path, folder)
        ini = b"[Generali]\r\nNumero di memorizzazioni=100\r\n"
        if not self.capture_sound:
            ini += b"Suono=0\r\n"   # the start sound plays all the same
        write_file(os.path.join(folder, "Clip.ini"), ini)

    def command(self, folder):
        return [os.path.join(folder, "tessaloro")], os.path.join(folder, "home")

    def prefill(self, folder, texts):
        # Both lists full, 100 different texts each; slot 0 holds the newest
        # entry (slot 1) again, as after a capture.
        data = os.path.join(folder, "Dati")
        os.makedirs(data, mode=0o700, exist_ok=True)
        for n in range(0, 101):
            for ext, offset in (("tox", 0), ("mox", 100)):
                if n == 0 and ext == "mox":
                    body = b""
                else:
                    body = texts[(max(n, 1) - 1 + offset) % len(texts)]
                path = os.path.join(data, f"Testo {n}.{ext}")
                write_file(path, body + b"\r\n")
                os.chmod(path, 0o600)

    def held_tags(self, folder, env):
        tags = set()
        for n in range(1, 101):
            head = read(os.path.join(folder, "Dati", f"Testo {n}.tox"), "rb")
            m = TAG.match(head[:32]) if head else None
            if m:
                tags.add(m.group(0))
        return tags


class Parcellite(Subject):
    name = "parcellite"

    def version(self):
        return "parcellite " + dpkg_version("parcellite")

    def setup(self, folder):
        super().setup(folder)
        config = os.path.join(folder, "home", ".config", "parcellite")
        os.makedirs(config)
        # 100 entries, as ours; no limit on an item's or the history's size.
        write_file(os.path.join(config, "parcelliterc"),
                   b"[rc]\nhistory_limit=100\nsave_history=true\ndata_size=0\nitem_size=0\n")

    def command(self, folder):
        return ["parcellite"], os.path.join(folder, "home")

    def held_tags(self, folder, env):
        history = read(os.path.join(folder, "home", ".local", "share", "parcellite", "history"),
                       "rb")
        return set(TAG.findall(history)) if history is not None else None


class CopyQ(Subject):
    name = "copyq"

    def version(self):
        return "copyq " + dpkg_version("copyq")

    def setup(self, folder):
        super().setup(folder)
        config = os.path.join(folder, "home", ".config", "copyq")
        os.makedirs(config)
        write_file(os.path.join(config, "copyq.conf"), b"[Options]\nmaxitems=100\n")

    def command(self, folder):
        return ["copyq"], os.path.join(folder, "home")

    def held_tags(self, folder, env):
        # Asked after the figures are taken: the client's work lands in the server.
        script = ("var s=''; for (var i = 0; i < size(); ++i) "
                  "s += str(read(i)).substring(0, 24) + '\\n'; s")
        try:
            out = subprocess.run(["copyq", "eval", "--", script], env=env, capture_output=True,
                                 timeout=60)
        except subprocess.TimeoutExpired:
            return None
        return set(TAG.findall(out.stdout)) if out.returncode == 0 else None


def dpkg_version(package):
    out = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package],
                         capture_output=True, text=True)
    return out.stdout.strip()


# ---------------------------------------------------------------- measuring one program

class Run:
    """One program on its own desktop."""

    def __init__(self, subject, args, work):
        self.s = subject
        self.args = args
        self.work = os.path.join(work, subject.name)
        os.makedirs(self.work)
        self.desktop = Desktop(self.work).start()
        self.clip_owners = []
        self.proc = None
        self.home = None
        self.folder = None
        self.count = 0
        self.sound = None
        self.rss_started = None

    # -- program life

    def launch(self, template=None):
        """Starts the program from a fresh folder (a copy of the template, if
        given); returns ms from exec to the tray icon shown, or None."""
        self.count += 1
        self.folder = os.path.join(self.work, f"run{self.count}")
        if template:
            copy_folder(template, self.folder)
        else:
            self.s.setup(self.folder)
        argv, self.home = self.s.command(self.folder)
        env = self.desktop.env(self.home)
        before = self.desktop.tray_windows()
        events = watcher = None
        if self.desktop.pulse:
            # Streams opened on the sound server tell whether the start sound played.
            events = os.path.join(self.work, f"pulse-events{self.count}.txt")
            with open(events, "w") as out:
                watcher = self.desktop.spawn(["stdbuf", "-oL", "pactl", "subscribe"], env=env,
                                             stdout=out)
            time.sleep(0.3)
        with open(os.path.join(self.work, f"program{self.count}.log"), "w") as out:
            start = time.monotonic()
            self.proc = subprocess.Popen(argv, cwd=self.folder, env=env, stdin=subprocess.DEVNULL,
                                         stdout=out, stderr=out, preexec_fn=end_with_parent)
        shown = None
        deadline = start + self.args.start_patience
        while time.monotonic() < deadline and self.proc.poll() is None:
            if self.desktop.icon_since(before):
                shown = (time.monotonic() - start) * 1000
                break
            time.sleep(0.005)
        # Start-up goes on a little after the icon (the start sound plays). The
        # memory after start is taken at a fixed time from exec, the same for
        # every program, and the settling wait ends no sooner than before.
        settled = time.monotonic() + self.args.settle
        time.sleep(max(0.0, start + RSS_AFTER_START_S - time.monotonic()))
        self.rss_started = self.rss()
        time.sleep(max(0.0, settled - time.monotonic()))
        self.sound = None
        if watcher:
            stop_process(watcher, 2)
            self.sound = "'new' on sink-input" in (read(events) or "")
        return shown

    def check(self, phase):
        """A program that ended midway leaves no figures after that point."""
        how = self.ended()
        if how:
            raise RuntimeError(f"the program ended ({how}) during {phase}")

    def pids(self):
        return process_tree(self.proc.pid) if self.proc and self.proc.poll() is None else []

    def stop(self):
        if self.proc:
            tree = self.pids()
            stop_process(self.proc, 10)
            for pid in tree[1:]:
                try:
                    os.kill(pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
            self.proc = None
        for p in self.clip_owners:
            stop_process(p, 2)
        self.clip_owners = []

    def rss(self):
        """VmRSS of the program's own process, MiB."""
        return status_kib(self.pids()[:1], "VmRSS") / 1024

    def tree_pss(self):
        """(processes, sum of their Pss in MiB): what the whole tree holds,
        shared pages counted once."""
        pids = self.pids()
        total = 0
        for p in pids:
            m = re.search(r"^Pss:\s+(\d+) kB", read(f"/proc/{p}/smaps_rollup") or "", re.M)
            total += int(m.group(1)) if m else 0
        return len(pids), total / 1024

    def quiet(self, least=2.5, most=30):
        """Waits until the program has used less than a quarter of a core over
        a second, at least `least` seconds: the capture of a big text is over."""
        time.sleep(least)
        deadline = time.monotonic() + most
        while time.monotonic() < deadline:
            c0 = cpu_ticks(self.pids())
            time.sleep(1)
            if cpu_ticks(self.pids()) - c0 < HZ / 4:
                break

    # -- clipboard

    def put(self, path):
        self.clip_owners = [p for p in self.clip_owners if p.poll() is None]
        with open(path, "rb") as f:
            self.clip_owners.append(self.desktop.spawn(
                ["xclip", "-selection", "clipboard", "-i", "-quiet"], stdin=f, track=False))

    def idle_rate(self, seconds):
        """CPU ticks per second while nothing changes; the ticks of each ten
        seconds go to the log, where a slow end of the last work shows."""
        t0, c0 = time.monotonic(), cpu_ticks(self.pids())
        slices, last = [], c0
        while time.monotonic() - t0 < seconds - 0.01:
            time.sleep(min(10, seconds - (time.monotonic() - t0)))
            now = cpu_ticks(self.pids())
            slices.append(now - last)
            last = now
        self.check("an idle wait")
        log(f"{self.s.name}: idle ticks per 10 s: {slices}")
        return (last - c0) / (time.monotonic() - t0)

    def batch(self, files, groups, pace):
        """Puts the texts one per pace, after a first one of the size that is
        not counted. Returns the groups as (tags, CPU ticks less the idle
        cost over the same wall time), and write_bytes and wchar over all.
        The idle cost is the lower of two rates, taken before and after the
        batch: a stray tick of start-up work in one of them would otherwise
        be taken off every capture (at 1 KB that made the figure negative)."""
        self.put(files[0][1])
        time.sleep(pace + 1)
        idle = self.idle_rate(self.args.idle_base)
        size = len(files) - 1
        bounds = [1 + round(i * size / groups) for i in range(groups + 1)]
        result = []
        io0 = io_bytes(self.pids())
        t_next = time.monotonic()
        for g in range(groups):
            t0, c0 = time.monotonic(), cpu_ticks(self.pids())
            for i in range(bounds[g], bounds[g + 1]):
                delay = t_next - time.monotonic()
                if delay > 0:
                    time.sleep(delay)
                self.put(files[i][1])
                t_next += pace
            delay = t_next - time.monotonic()
            if delay > 0:
                time.sleep(delay)
            if g == groups - 1:
                time.sleep(self.args.settle)   # the last capture finishes
            ticks = cpu_ticks(self.pids()) - c0
            wall = time.monotonic() - t0
            result.append(([t for t, _ in files[bounds[g]:bounds[g + 1]]], ticks, wall))
        io1 = io_bytes(self.pids())
        idle = min(idle, self.idle_rate(self.args.idle_base))
        result = [(tags, ticks - idle * wall) for tags, ticks, wall in result]
        return result, io1[0] - io0[0], io1[1] - io0[1]

    def per_capture(self, groups, digits):
        """CPU ms per text the history took, per group and over all, as
        "min-max (mean)"; and "held/put". A text the program missed is not
        a capture: only the texts its history holds afterwards count."""
        time.sleep(1)
        held = self.s.held_tags(self.folder, self.desktop.env(self.home))
        counts = [len(tags) if held is None else len({t.encode() for t in tags} & held)
                  for tags, _ in groups]
        put = sum(len(tags) for tags, _ in groups)
        taken = sum(counts)
        if not taken:
            return "-", f"0/{put}", 0, None
        ms = [ticks * 1000 / HZ / n for (_, ticks), n in zip(groups, counts) if n]
        mean = sum(ticks for _, ticks in groups) * 1000 / HZ / taken
        text = f"{mean:.{digits}f}" if len(ms) == 1 else \
            f"{min(ms):.{digits}f}-{max(ms):.{digits}f} ({mean:.{digits}f})"
        return text, ("?" if held is None else f"{taken}/{put}"), taken, mean

    def ended(self):
        """How the program ended, if it did."""
        if self.proc is None or self.proc.poll() is None:
            return None
        rc = self.proc.returncode
        return f"signal {-rc}" if rc < 0 else f"exit code {rc}"

    def count_held(self, tags):
        """"k/n": how many of the tags the history holds."""
        time.sleep(1)
        held = self.s.held_tags(self.folder, self.desktop.env(self.home))
        if held is None:
            return "?"
        wanted = {t.encode() for t in tags}
        return f"{len(held & wanted)}/{len(wanted)}"


def copy_folder(source, target):
    """Copies a program's folder without its sockets and pipes (peers keep
    their instance channels there), nor the runtime folder."""
    def skip(folder, names):
        return [n for n in names if n == "runtime" or not (
            os.path.isdir(os.path.join(folder, n)) or os.path.isfile(os.path.join(folder, n)))]
    shutil.copytree(source, target, symlinks=True, ignore=skip)


def measure(subject, args, work, texts, f):
    """Fills f with the figures of one program; what fails leaves the rest."""
    log(f"{subject.name}: desktop")
    try:
        run = Run(subject, args, work)
    except (RuntimeError, OSError, subprocess.SubprocessError) as e:
        f["error"] = f"no desktop: {e}"
        return
    try:
        # Start, empty history: memory, the mappings, whether the sound played.
        log(f"{subject.name}: start")
        shown = run.launch()
        if shown is None or run.proc.poll() is not None:
            f["error"] = "no tray icon within 30 s" if run.proc.poll() is None else "exited at start"
            return
        f["start_ms"] = [shown]
        f["rss_start"] = [run.rss_started]
        f["tree_start"] = run.tree_pss()
        f["sound"] = run.sound
        if args.smaps and isinstance(subject, Tessaloro):
            f["smaps"] = smaps_breakdown(run.proc.pid)

        log(f"{subject.name}: {len(texts['1k']) - 1} x 1 KB")
        groups, _, _ = run.batch(texts["1k"], args.groups, POLL_PACE_S)
        f["cpu_1k"], f["held_1k"], _, f["cpu_1k_mean"] = run.per_capture(groups, 2)
        f["rss_1k"] = run.rss()
        if args.smaps and isinstance(subject, Tessaloro):
            f["smaps_1k"] = smaps_breakdown(run.proc.pid)
        run.check("the 1 KB texts")

        log(f"{subject.name}: {len(texts['1m']) - 1} x 1 MB")
        groups, wbytes, wchar = run.batch(texts["1m"], args.groups, POLL_PACE_S)
        f["cpu_1m"], f["held_1m"], taken, f["cpu_1m_mean"] = run.per_capture(groups, 1)
        if taken:
            f["write_1m"] = (wbytes / taken / MIB, wchar / taken / MIB)
        run.check("the 1 MB texts")

        log(f"{subject.name}: 10 MB")
        reset_peak(run.pids())
        run.put(texts["10m"])
        run.quiet(POLL_PACE_S + 1)
        time.sleep(2)
        f["rss_10m"], f["hwm_10m"] = run.rss(), status_kib(run.pids()[:1], "VmHWM") / 1024
        if args.smaps and isinstance(subject, Tessaloro):
            f["smaps_10m"] = smaps_breakdown(run.proc.pid)
        run.check("the 10 MB text")
        log(f"{subject.name}: idle {args.idle} s with 10 MB on the clipboard")
        f["idle_10m"] = run.idle_rate(args.idle) / HZ * 100
        run.check("the idle minute")
        tags = subject.held_tags(run.folder, run.desktop.env(run.home))
        f["held_10m"] = "?" if tags is None else ("yes" if b"perf-big-0000" in tags else "no")
        run.stop()

        if args.versus:
            # More starts from an empty folder, for the median of the memory after start.
            for rep in range(1, args.reps):
                log(f"{subject.name}: start-up {rep + 1}/{args.reps}")
                f["start_ms"].append(run.launch())
                f["rss_start"].append(run.rss_started)
                run.stop()
            return
        # Start-up with an empty and with a full history, alternating.
        template = os.path.join(run.work, "full")
        if subject.prefills:
            subject.setup(template)
            subject.prefill(template, texts["full"])
        else:
            log(f"{subject.name}: filling the history through {len(texts['fill'])} captures")
            run.launch()
            for _, path in texts["fill"]:
                run.put(path)
                time.sleep(args.fill_pace)
            time.sleep(args.settle)
            f["held_full"] = run.count_held([t for t, _ in texts["fill"]])
            run.stop()
            copy_folder(run.folder, template)
        f["start_full_ms"], f["rss_full"] = [], []
        for rep in range(args.reps):
            log(f"{subject.name}: start-up {rep + 1}/{args.reps}")
            if rep > 0:
                shown = run.launch()
                f["start_ms"].append(shown)
                f["rss_start"].append(run.rss_started)
                run.stop()
            shown = run.launch(template)
            f["start_full_ms"].append(shown)
            f["rss_full"].append(run.rss_started)
            run.stop()
    except (RuntimeError, OSError, subprocess.SubprocessError) as e:
        f["failed"] = str(e)
    finally:
        run.stop()
        run.desktop.stop()


# ---------------------------------------------------------------- the table

def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def table(columns, args, batches):
    n1k, n1m = batches
    # (label, cell text, the figure as a number for the ratio to parcellite or None)
    rows = [
        (f"resident memory {RSS_AFTER_START_S:.0f} s after start, MiB",
         lambda f: mib(median(f.get("rss_start", []))), lambda f: median(f.get("rss_start", []))),
        ("  processes at start: count, sum of Pss MiB",
         lambda f: f"{f['tree_start'][0]}, {f['tree_start'][1]:.1f}" if "tree_start" in f else "-",
         None),
        ("resident memory after start, full history (1), MiB",
         lambda f: mib(median(f.get("rss_full", []))), None),
        (f"resident memory after {n1k} x 1 KB, MiB", lambda f: mib(f.get("rss_1k")), None),
        ("resident memory after one 10 MB text (peak), MiB",
         lambda f: f"{f['rss_10m']:.1f} ({f['hwm_10m']:.1f})" if "rss_10m" in f else "-",
         lambda f: f.get("rss_10m")),
        (f"CPU per captured 1 KB text, ms (2)", lambda f: f.get("cpu_1k", "-"),
         lambda f: f.get("cpu_1k_mean")),
        (f"CPU per captured 1 MB text, ms (2)", lambda f: f.get("cpu_1m", "-"),
         lambda f: f.get("cpu_1m_mean")),
        (f"idle CPU, 10 MB on the clipboard, s per 30 s ({args.idle} s measured)",
         lambda f: f"{f['idle_10m'] * 0.3:.3f}" if "idle_10m" in f else "-",
         lambda f: f.get("idle_10m")),
        ("written per 1 MB capture, MiB: write_bytes / wchar",
         lambda f: f"{f['write_1m'][0]:.2f} / {f['write_1m'][1]:.2f}" if "write_1m" in f else "-",
         lambda f: f["write_1m"][0] if "write_1m" in f else None),
        (f"start to tray icon, empty history, ms (3)",
         lambda f: ms_list(f.get("start_ms", [])), None),
        (f"start to tray icon, full history (1), ms (3)",
         lambda f: ms_list(f.get("start_full_ms", [])), None),
        ("  ratio full / empty (medians)", ratio, None),
        (f"texts held: 1 KB / 1 MB / 10 MB / fill",
         lambda f: " / ".join(str(f.get(k, "-")) for k in ("held_1k", "held_1m", "held_10m", "held_full")),
         None),
        ("start sound played (a PulseAudio stream opened)",
         lambda f: {True: "yes", False: "no", None: "no server"}.get(f.get("sound"), "-"), None),
    ]
    if args.versus:
        # Only what the comparison with parcellite is about.
        rows = [r for r in rows if r[2] is not None or r[0].startswith("texts held")]
    ours = next((f for label, f in columns if label.startswith("Tessaloro") and "error" not in f), None)
    peer = next((f for label, f in columns if label.startswith("parcellite") and "error" not in f), None)
    header = ["figure"] + [c[0] for c in columns]
    if ours is not None and peer is not None:
        header.append("Tessaloro / parcellite")
    body = []
    for label, get, number in rows:
        line = [label]
        for _, f in columns:
            line.append(f["error"] if "error" in f else get(f))
        if len(header) > len(columns) + 1:
            a = number(ours) if number else None
            b = number(peer) if number else None
            line.append(f"{a / b:.2f}x" if a is not None and b else "")
        body.append(line)
    widths = [max(len(r[i]) for r in [header] + body) for i in range(len(header))]
    out = []
    for r in [header] + body:
        out.append(" | ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip())
        if r is header:
            out.append("-+-".join("-" * w for w in widths))
    return "\n".join(out)


def mib(v):
    return "-" if v is None else f"{v:.1f}"


def ms_list(values):
    m = median(values)
    if m is None:
        return "-"
    return f"{m:.0f} (" + ", ".join("-" if v is None else f"{v:.0f}" for v in values) + ")"


def ratio(f):
    a, b = median(f.get("start_ms", [])), median(f.get("start_full_ms", []))
    return f"{b / a:.2f}" if a and b else "-"


def uptime():
    return (read("/proc/loadavg") or "").split()[:3]


# ---------------------------------------------------------------- main

def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("binary", help="the built tessaloro program")
    ap.add_argument("--quick", action="store_true",
                    help="a short smoke run: small batches, one start-up each, 10 s idle")
    ap.add_argument("--peers", default="parcellite,copyq",
                    help="comma-separated peers to measure when installed; 'none' for none")
    ap.add_argument("--no-capture-sound", action="store_true",
                    help="turn Tessaloro's capture sound off, as the peers have none")
    ap.add_argument("--smaps", metavar="FILE",
                    help="also write Tessaloro's memory per mapping at start to FILE")
    ap.add_argument("--versus", action="store_true",
                    help="the comparison with parcellite alone: its figures and their ratios, "
                         "without the full-history start-ups (bench/versus-parcellite.sh)")
    args = ap.parse_args()
    args.start_patience = 30
    if args.versus:
        args.peers = "parcellite"
    if args.quick:
        args.n1k, args.n1m, args.groups, args.reps = 10, 5, 1, 1
        args.idle, args.idle_base, args.nfull, args.fill_pace = 10, 4, 10, 1.0
    else:
        args.n1k, args.n1m, args.groups, args.reps = 100, 40, 4, 3
        args.idle, args.idle_base, args.nfull, args.fill_pace = 60, 15, 100, 1.0
    if args.versus and not args.quick:
        args.n1k, args.n1m, args.groups, args.reps, args.idle = 60, 30, 3, 3, 30
    if args.versus:
        args.nfull = 0
    args.settle = 3.0

    for tool in ("Xvfb", "openbox", "trayer", "xclip", "xprop"):
        if not shutil.which(tool):
            sys.exit(f"perf: {tool} is missing (scripts/deps.sh installs it)")
    if not os.access(args.binary, os.X_OK):
        sys.exit(f"perf: {args.binary} is not a program")

    subjects = [Tessaloro(args.binary, not args.no_capture_sound)]
    skipped = []
    wanted = [] if args.peers == "none" else [p for p in args.peers.split(",") if p]
    for name, cls in (("parcellite", Parcellite), ("copyq", CopyQ)):
        if name in wanted:
            if shutil.which(name):
                subjects.append(cls())
            else:
                skipped.append(name)

    # A folder on the disk, not a RAM file system, so that writes are counted.
    base = os.environ.get("TESSALORO_BENCH_DIR", "/var/tmp")
    work = tempfile.mkdtemp(prefix="tessaloro-perf-", dir=base)
    started = time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime())
    load_before = uptime()

    def end(*_):
        raise SystemExit(1)
    signal.signal(signal.SIGTERM, end)
    try:
        log(f"texts in {work}")
        texts = {}
        for key, size, n in (("1k", 1024, args.n1k), ("1m", MIB, args.n1m)):
            files = []
            for i in range(n + 1):
                tag = f"perf-{key}-{i:04d}"
                path = os.path.join(work, tag)
                write_file(path, make_text(tag, size))
                files.append((tag, path))
            texts[key] = files
        texts["10m"] = os.path.join(work, "perf-big-0000")
        write_file(texts["10m"], make_text("perf-big-0000", 10 * 1000 * 1000))
        texts["full"] = [] if args.versus else [make_text(f"perf-full-{i:04d}", MIB) for i in range(200)]
        texts["fill"] = []
        for i in range(args.nfull):
            tag = f"perf-fill-{i:04d}"
            path = os.path.join(work, tag)
            write_file(path, make_text(tag, MIB))
            texts["fill"].append((tag, path))

        columns = []
        for s in subjects:
            f = {}
            measure(s, args, work, texts, f)
            label = s.version() or s.name
            columns.append((label, f))
            if "smaps" in f:
                with open(args.smaps, "w") as out:
                    out.write(f"Tessaloro after start, tray icon shown, {started}\n\n{f['smaps']}\n")
                    for key, what in (("smaps_1k", f"after the {args.n1k} x 1 KB texts "
                                                   "(the first capture created the main window)"),
                                      ("smaps_10m", "after the 10 MB text")):
                        if key in f:
                            out.write(f"\n\n==== Tessaloro {what}\n\n{f[key]}\n")

        kind = "quick run" if args.quick else "full run"
        if args.versus:
            kind += " against parcellite"
        print(f"Tessaloro performance, {started}, {kind}, "
              f"capture sound {'off' if args.no_capture_sound else 'on (the default)'}")
        print(f"machine: {os.cpu_count()} cores, {os.uname().release}; "
              f"load average before {' '.join(load_before)}, after {' '.join(uptime())}")
        print()
        print(table(columns, args, (args.n1k, args.n1m)))
        print()
        if not args.versus:
            print("(1) Tessaloro: 100 x 1 MB in both lists, slot files written beforehand; "
                  f"peers: {args.nfull} x 1 MB put on the clipboard one per {args.fill_pace:.1f} s, "
                  "then restarted.")
        print(f"(2) {args.n1k} x 1 KB and {args.n1m} x 1 MB texts put by xclip, one per "
              f"{POLL_PACE_S} s, in {args.groups} groups: min-max over the groups (mean); "
              "CPU time of the process tree less its idle cost over the same wall time.")
        print(f"(3) median of {args.reps} (each start in the list); each start from a fresh folder.")
        print("Resident memory (VmRSS, peak VmHWM) is the program's own process; CPU time and "
              "written bytes (/proc/<pid>/io over the 1 MB batch) are summed over its process "
              "tree (copyq runs its clipboard monitor as a process of its own).")
        for label, f in columns:
            if "failed" in f:
                print(f"{label}: the run stopped early: {f['failed']}")
        if skipped:
            print(f"not installed, skipped: {', '.join(skipped)}")
    finally:
        if not os.environ.get("TESSALORO_PERF_KEEP"):
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
