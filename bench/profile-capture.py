#!/usr/bin/env python3
"""Where a capture's work goes: the program under callgrind, or sampled by perf.

--tool callgrind (the default) runs Tessaloro under valgrind's callgrind on a private desktop (bench/perf.py's:
Xvfb, openbox, trayer, a PulseAudio null sink), with its sound helper traced
too, and puts texts of one size on the clipboard with xclip, as perf.py does.
After a first text of that size (the main window is made then), the counters
are zeroed, N texts are put, and the counts are dumped; then the same wall time
passes with nothing new on the clipboard and is dumped as the idle share.
Prints instructions per capture, net of the idle share, per process and by
area of the program (inclusive counts of chosen functions). The dumps stay in the output folder for
callgrind_annotate or kcachegrind.

--tool perf runs the program as it is and samples its CPU time (user and
kernel, every process of its tree, the sound helper included) with perf's
cpu-clock while the N texts are captured, then prints the milliseconds per
capture by process and object and the symbols that take the most.

Usage: bench/profile-capture.py [--tool callgrind|perf] [--size 1k|1m] [--count N] [--out DIR] <tessaloro>

Instruction counts, unlike CPU time, are the same on a busy machine; they leave
out the kernel's share (page faults, the file system, the X server's socket),
which perf's samples hold.
"""

import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import perf  # noqa: E402  (the desktop, the program's folder, the texts)

SIZES = {"1k": 1024, "1m": perf.MIB}

# The areas of a capture, by the function whose inclusive count stands for it.
# Areas nest (the capture holds the window's work); each line is its own total.
AREAS = [
    ("watcher tick, all of it", r"tess::App::Tick\(\)"),
    ("  clipboard read on the event loop (hand-over, wait)", r"tess::X11Clipboard::ReadText\("),
    ("  capture, all of it", r"tess::CaptureClipText\(tess::HistoryState&, tess::ClipCache&, tess::CaptureHost&\)"),
    ("    slot 0 written (encoding, write, sync)", r"tess::WriteSlot\("),
    ("    duplicate search (sizes, content)", r"tess::SlotTextEquals\("),
    ("    Text1 set / held for the hidden window", r"tess::Tessaloro::SetText1\("),
    ("    pouch search (Text1's change handler)", r"tess::FollowClipTextInMars\("),
    ("    rotation of the slots", r"tess::RotateClipSlots\("),
    ("    grid refill", r"tess::Tessaloro::FillClipColumn\("),
    ("    event pumps inside the capture", r"tess::App::PumpEvents\(\)"),
    ("    busy pointer", r"tess::App::SetBusyPointer\("),
    ("    capture sound asked", r"tess::App::PlayCaptureSound\(\)"),
    ("  tray picture of the tick", r"tess::ClipTray::ShowFrame\("),
    ("  keeper told the text", r"tess::X11Clipboard::Keep\("),
    ("reader thread: the text's transfer", r"tess::SelectionRequestor::ReadText\("),
    ("    UTF-8 decoding of the pieces", r"tess::Utf8Pieces::Add\("),
    ("    the pieces joined at the end", r"tess::Utf8Pieces::Finish\("),
    ("  property pieces asked (round trips)", r"tess::SelectionRequestor::ReadPiece\("),
    ("  TARGETS and TIMESTAMP asked", r"tess::SelectionRequestor::(Offered|ReadStamp)\("),
    ("Qt's X11 event handling (xcb)", r"QXcbConnection::processXcbEvents\("),
    ("widget painting", r"QWidgetRepaintManager::paintAndFlush\(\)"),
    ("memory copies (memcpy/memmove)", r"__memcpy_avx_unaligned_erms|__memmove_avx_unaligned_erms"),
    ("the allocator (malloc, free, realloc)", r"^(malloc|free|realloc)$"),
]


def log(msg):
    perf.log(msg)


def annotate(path, inclusive):
    """{function: instructions} from callgrind_annotate."""
    flags = ["--inclusive=yes"] if inclusive else []
    out = subprocess.run(["callgrind_annotate", *flags, "--threshold=100", path],
                         capture_output=True, text=True).stdout
    counts, total = {}, 0
    for line in out.splitlines():
        m = re.match(r"^\s*([\d,]+)\s+\(\s*[\d.]+%\)\s+(.*?)\s*$", line)
        if not m:
            continue
        n = int(m.group(1).replace(",", ""))
        name = m.group(2)
        if name.endswith("PROGRAM TOTALS"):
            total = n
            continue
        # "file:function [object]", "(24x)" after it when call counts are shown
        name = re.sub(r"\s+\[[^\]]*\]$", "", name)
        name = re.sub(r"\s+\(\d+x\)$", "", name)
        if ":" in name and not name.startswith("?"):
            name = name.split(":", 1)[1] if not name.startswith("0x") else name
        elif name.startswith("???:"):
            name = name[4:]
        counts[name] = counts.get(name, 0) + n
    return total, counts


def control(action, pid):
    subprocess.run(["callgrind_control", action, str(pid)], capture_output=True, text=True, timeout=120)


def dump(folder, pids):
    """Dumps the counts of every process; {pid: the files written}."""
    before = set(glob.glob(os.path.join(folder, "callgrind.*")))
    for p in pids:
        control("--dump", p)
    time.sleep(1)
    new = set(glob.glob(os.path.join(folder, "callgrind.*"))) - before
    return {p: sorted(f for f in new if os.path.basename(f).startswith(f"callgrind.{p}.")) for p in pids}


def summed(files, inclusive):
    total, counts = 0, {}
    for f in files:
        t, c = annotate(f, inclusive)
        total += t
        for k, v in c.items():
            counts[k] = counts.get(k, 0) + v
    return total, counts


def make_texts(work, size_name, count):
    texts = []
    for i in range(count + 1):
        tag = f"perf-{size_name}-{i:04d}"
        path = os.path.join(work, tag)
        perf.write_file(path, perf.make_text(tag, SIZES[size_name]))
        texts.append(path)
    return texts


PERF_HZ = 4000


def perf_report(data, *sort):
    """(samples, [(samples, fields...)]) from perf report, no children."""
    out = subprocess.run(["perf", "report", "-i", data, "--stdio", "--no-children", "-g", "none",
                          "-F", "sample," + ",".join(sort), "--percent-limit", "0.3"],
                         capture_output=True, text=True).stdout
    total, rows = 0, []
    for line in out.splitlines():
        # cpu-clock counts nanoseconds; the sample count in the header is rounded.
        m = re.match(r"^# Event count \(approx\.\): (\d+)", line)
        if m:
            total = int(m.group(1)) * PERF_HZ / 1e9
        if not line.strip() or line.startswith("#"):
            continue
        parts = line.split(None, 1)
        if parts and parts[0].isdigit():
            rows.append((int(parts[0]), parts[1].strip()))
    return total, rows


def sample_captures(args, out):
    """The perf tool: the program as it runs, sampled while it captures."""
    for tool in ("perf", "Xvfb", "xclip"):
        if not shutil.which(tool):
            sys.exit(f"profile-capture: {tool} is missing")
    run_args = argparse.Namespace(settle=3.0, start_patience=60, idle_base=5)
    work = perf.tempfile.mkdtemp(prefix="tessaloro-profile-work-", dir="/var/tmp")
    texts = make_texts(work, args.size, args.count)
    run = perf.Run(perf.Tessaloro(args.binary, not args.no_capture_sound), run_args, work)
    data = os.path.join(out, "captures.perf")
    idle_data = os.path.join(out, "idle.perf")
    try:
        if run.launch() is None:
            sys.exit("no tray icon within 60 s")
        log("first text (the main window is made)")
        run.put(texts[0])
        run.quiet(args.pace, 60)
        pids = ",".join(str(p) for p in run.pids())
        log(f"{args.count} texts of {args.size}, sampled")
        rec = subprocess.Popen(["perf", "record", "-q", "-e", "cpu-clock", "-F", str(PERF_HZ), "-g",
                                "-p", pids, "-o", data], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1)
        t0 = time.monotonic()
        for path in texts[1:]:
            run.put(path)
            time.sleep(args.pace)
        time.sleep(2)
        wall = time.monotonic() - t0
        rec.send_signal(perf.signal.SIGINT)
        rec.wait(60)
        held = run.s.held_tags(run.folder, None)
        taken = sum(1 for path in texts[1:] if os.path.basename(path).encode() in held)
        log(f"idle for {wall:.0f} s, sampled")
        rec = subprocess.Popen(["perf", "record", "-q", "-e", "cpu-clock", "-F", str(PERF_HZ), "-g",
                                "-p", pids, "-o", idle_data], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        time.sleep(1 + wall)
        rec.send_signal(perf.signal.SIGINT)
        rec.wait(60)
    finally:
        run.stop()
        run.desktop.stop()
        shutil.rmtree(work, ignore_errors=True)

    print(f"Tessaloro sampled by perf: {taken}/{args.count} texts of {args.size} captured, "
          f"one per {args.pace:.1f} s, capture sound {'off' if args.no_capture_sound else 'on'}; "
          f"data in {out}")
    if not taken:
        return
    ms = 1000.0 / PERF_HZ / taken
    for label, sort in (("by process and object", ("comm", "dso")),
                        ("by symbol (kernel symbols marked [k])", ("comm", "dso", "sym"))):
        total, rows = perf_report(data, *sort)
        idle_total, idle_rows = perf_report(idle_data, *sort)
        idle = dict((r, n) for n, r in idle_rows)
        print()
        print(f"ms per capture {label}; total {total * ms:.2f} ms, of which idle {idle_total * ms:.2f} ms")
        for n, r in rows[:args.top]:
            print(f"{n * ms:8.3f} {(n - idle.get(r, 0)) * ms:8.3f}  {r[:160]}")
    print("(first column: all samples; second: less the same row's samples over as long idle)")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("binary")
    ap.add_argument("--tool", choices=("callgrind", "perf"), default="callgrind")
    ap.add_argument("--size", choices=sorted(SIZES), default="1m")
    ap.add_argument("--count", type=int, default=10)
    ap.add_argument("--pace", type=float, default=None,
                    help="seconds between two texts (default 4 under callgrind, which runs the "
                         "program some 50 times slower, 1.6 under perf)")
    ap.add_argument("--no-capture-sound", action="store_true")
    ap.add_argument("--out", default=None, help="folder for the data (default: a new one in /var/tmp)")
    ap.add_argument("--top", type=int, default=25)
    args = ap.parse_args()
    if args.pace is None:
        args.pace = 4.0 if args.tool == "callgrind" else perf.POLL_PACE_S
    out = os.path.abspath(args.out or perf.tempfile.mkdtemp(prefix="tessaloro-profile-", dir="/var/tmp"))
    os.makedirs(out, exist_ok=True)
    if args.tool == "perf":
        sample_captures(args, out)
        return
    for tool in ("valgrind", "callgrind_control", "callgrind_annotate", "Xvfb", "xclip"):
        if not shutil.which(tool):
            sys.exit(f"profile-capture: {tool} is missing")
    size = SIZES[args.size]

    class Profiled(perf.Tessaloro):
        def command(self, folder):
            argv, home = super().command(folder)
            return ["valgrind", "--tool=callgrind", "--trace-children=yes",
                    "--trace-children-skip=*pactl*,*xclip*",
                    f"--callgrind-out-file={out}/callgrind.%p"] + argv, home

    run_args = argparse.Namespace(settle=5.0, start_patience=300, idle_base=5)
    work = perf.tempfile.mkdtemp(prefix="tessaloro-callgrind-work-", dir="/var/tmp")
    texts = make_texts(work, args.size, args.count)
    run = perf.Run(Profiled(args.binary, not args.no_capture_sound), run_args, work)
    try:
        log("start under callgrind")
        if run.launch() is None:
            sys.exit("no tray icon within 300 s")
        log("first text (the main window is made)")
        run.put(texts[0])
        run.quiet(args.pace, 120)
        pids = run.pids()
        names = {p: (perf.read(f"/proc/{p}/comm") or "?").strip() for p in pids}
        for p in pids:
            control("--zero", p)
        log(f"{args.count} texts of {args.size}")
        t0 = time.monotonic()
        for path in texts[1:]:
            run.put(path)
            time.sleep(args.pace)
        run.quiet(2, 120)
        wall = time.monotonic() - t0
        captured = dump(out, pids)
        held = run.s.held_tags(run.folder, None)
        taken = sum(1 for path in texts[1:] if os.path.basename(path).encode() in held)
        log(f"idle for {wall:.0f} s")
        for p in pids:
            control("--zero", p)
        time.sleep(wall)
        idle = dump(out, pids)
    finally:
        run.stop()
        run.desktop.stop()
        shutil.rmtree(work, ignore_errors=True)

    print(f"Tessaloro under callgrind: {taken}/{args.count} texts of {args.size} captured, "
          f"one per {args.pace:.1f} s; dumps in {out}")
    if not taken:
        return
    main_pid = pids[0]
    print()
    print("instructions per capture, net of idle, by process:")
    grand = 0
    for p in pids:
        c_total = summed(captured.get(p, []), False)[0]
        i_total = summed(idle.get(p, []), False)[0]
        n = (c_total - i_total) / taken
        grand += n
        print(f"  {p} {names[p]}: {n / 1e6:10.2f} M (captures {c_total / 1e6:.1f} M, idle {i_total / 1e6:.1f} M)")
    print(f"  all: {grand / 1e6:.2f} M")

    total_c, inc_c = summed(captured.get(main_pid, []), True)
    total_i, inc_i = summed(idle.get(main_pid, []), True)

    def net(table_c, table_i, pattern):
        # A function shows once per source file its code came from: the
        # largest line is its whole inclusive count.
        rx = re.compile(pattern)
        c = max((v for k, v in table_c.items() if rx.search(k)), default=0)
        i = max((v for k, v in table_i.items() if rx.search(k)), default=0)
        return (c - i) / taken

    # Only calls that begin and end between the zeroing and the dump are counted
    # whole; the frames that span them (the event loop, the reader thread's
    # loop) and the program's total are not, so shares are of the tick and the
    # reader's transfers.
    whole = sum(net(inc_c, inc_i, pattern) for label, pattern in AREAS
                if label in ("watcher tick, all of it", "reader thread: the text's transfer",
                             "  TARGETS and TIMESTAMP asked"))
    print()
    print(f"main process, per capture net of idle: {whole / 1e6:.2f} M instructions in the tick "
          "and the reader's transfers")
    print(f"{'M instr':>10} {'share':>6}  area (inclusive)")
    for label, pattern in AREAS:
        n = net(inc_c, inc_i, pattern)
        print(f"{n / 1e6:10.2f} {100 * n / whole if whole else 0:5.1f}%  {label}")
    print()
    print("by function: callgrind_annotate --inclusive=yes on "
          f"{' '.join(captured.get(main_pid, []))} (the captures), "
          f"{' '.join(idle.get(main_pid, []))} (as long idle)")


if __name__ == "__main__":
    main()
