"""Runs a command once and measures it: wall time, exit code, peak resident
memory (through the small launcher peak.c, which forks the command from
itself: a child forked straight from Python would carry Python's own
high-water mark across exec), and for runs on a pseudo-terminal the times at
which progress lines arrived."""

import fcntl
import os
import re
import resource
import struct
import subprocess
import termios
import time
from dataclasses import dataclass, field


LAUNCHER = None  # path of the compiled peak.c; set by build_launcher()
# When set (profile()), each run of a program from PROFILE_BIN runs under
# `perf record`, its samples kept in PROFILE_DIR/perf.data (the last run's).
PROFILE_BIN = None
PROFILE_DIR = None


def build_launcher(work):
    """Compiles peak.c into work (once) and uses it for every run."""
    global LAUNCHER
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "peak.c")
    target = os.path.join(work, "peak")
    if not os.path.exists(target) or os.path.getmtime(target) < os.path.getmtime(source):
        os.makedirs(work, exist_ok=True)
        subprocess.run(["cc", "-O2", "-o", target, source], check=True)
    LAUNCHER = target


@dataclass
class Run:
    seconds: float
    code: int
    peak_kib: int
    output: bytes = b""
    progress: list = field(default_factory=list)  # (arrival time, count shown)
    cpu: float = 0.0  # user and system time of the command and its children


def profile(bin_dir, work):
    """Runs the programs of bin_dir under `perf record` from now on."""
    global PROFILE_BIN, PROFILE_DIR
    PROFILE_BIN, PROFILE_DIR = os.path.join(bin_dir, ""), work
    os.makedirs(work, exist_ok=True)


def profile_report(top=8):
    """The hottest functions of the last profiled run, as (share %, name) with
    the kernel's share of the samples in front; empty when nothing ran."""
    data = os.path.join(PROFILE_DIR, "perf.data")
    if not os.path.exists(data):
        return []
    out = subprocess.run(["perf", "report", "-i", data, "--no-children", "--sort", "sym",
                          "--stdio", "-q"], capture_output=True, text=True).stdout
    os.remove(data)
    rows = []
    for line in out.splitlines():
        m = re.match(r"\s*([\d.]+)%\s+\[([.k])\]\s+(.*)", line)
        if m:
            name = re.sub(r"<.*>", "<>", m.group(3).strip())  # no template arguments
            rows.append((float(m.group(1)), m.group(2) == "k", name))
    kernel = sum(share for share, in_kernel, _ in rows if in_kernel)
    return [(kernel, "the kernel, all functions")] + [
        (share, ("[k] " if in_kernel else "") + name) for share, in_kernel, name in rows[:top]]


def _launch(cmd):
    """The command line through the launcher, and the file it reports to."""
    report = os.path.join(os.path.dirname(LAUNCHER), "peak.%d" % os.getpid())
    cmd = list(cmd)
    if PROFILE_BIN and any(c.startswith(PROFILE_BIN) for c in cmd[:1]):
        cmd = ["perf", "record", "-q", "-o", os.path.join(PROFILE_DIR, "perf.data"), "--"] + cmd
    return [LAUNCHER, report] + cmd, report


def _children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def _finish(proc, started, report, cpu_before):
    proc.wait()
    seconds = time.monotonic() - started
    with open(report) as f:
        peak = int(f.read())
    os.remove(report)
    return seconds, proc.returncode, peak, _children_cpu() - cpu_before


def run(cmd, cwd=None, env=None, stdout=None, keys=None):
    """Runs cmd with standard input from /dev/null (or a pipe that carries the
    bytes keys) and standard output to the file named by stdout (or /dev/null)."""
    with open(stdout or os.devnull, "wb") as out, open(os.devnull, "rb") as inp:
        cmd, report = _launch(cmd)
        cpu = _children_cpu()
        started = time.monotonic()
        proc = subprocess.Popen(cmd, cwd=cwd, env=env,
                                stdin=inp if keys is None else subprocess.PIPE, stdout=out,
                                stderr=subprocess.STDOUT)
        if keys is not None:
            proc.stdin.write(keys)
            proc.stdin.close()
        seconds, code, peak, cpu = _finish(proc, started, report, cpu)
    output = b""
    if stdout:
        with open(stdout, "rb") as f:
            output = f.read()
    return Run(seconds, code, peak, output, cpu=cpu)


def shell(script, cwd=None):
    """Runs a shell script (an anchor command line)."""
    return run(["bash", "-c", script], cwd=cwd)


PROGRESS = re.compile(rb"[+-] *(\d+)\r")


def run_pty(cmd, cwd=None, env=None, columns=80, rows=25):
    """Runs cmd with all three standard streams on a pseudo-terminal and reads
    everything it shows, noting when each progress line arrives."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
    cmd, report = _launch(cmd)
    cpu = _children_cpu()
    started = time.monotonic()
    proc = subprocess.Popen(cmd, cwd=cwd, env=env, stdin=slave, stdout=slave,
                            stderr=slave, start_new_session=True)
    os.close(slave)
    chunks, progress = [], []
    while True:
        try:
            data = os.read(master, 1 << 16)
        except OSError:
            break
        if not data:
            break
        now = time.monotonic() - started
        chunks.append(data)
        for match in PROGRESS.finditer(data):
            progress.append((now, int(match.group(1))))
    os.close(master)
    seconds, code, peak, cpu = _finish(proc, started, report, cpu)
    return Run(seconds, code, peak, b"".join(chunks), progress, cpu)
