"""Runs a command once and measures it: wall time, exit code, peak resident
memory (through the small launcher peak.c, which forks the command from
itself: a child forked straight from Python would carry Python's own
high-water mark across exec), and for runs on a pseudo-terminal the times at
which progress lines arrived."""

import fcntl
import os
import re
import struct
import subprocess
import termios
import time
from dataclasses import dataclass, field


LAUNCHER = None  # path of the compiled peak.c; set by build_launcher()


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


def _launch(cmd):
    """The command line through the launcher, and the file it reports to."""
    report = os.path.join(os.path.dirname(LAUNCHER), "peak.%d" % os.getpid())
    return [LAUNCHER, report] + list(cmd), report


def _finish(proc, started, report):
    proc.wait()
    seconds = time.monotonic() - started
    with open(report) as f:
        peak = int(f.read())
    os.remove(report)
    return seconds, proc.returncode, peak


def run(cmd, cwd=None, env=None, stdout=None, keys=None):
    """Runs cmd with standard input from /dev/null (or a pipe that carries the
    bytes keys) and standard output to the file named by stdout (or /dev/null)."""
    with open(stdout or os.devnull, "wb") as out, open(os.devnull, "rb") as inp:
        cmd, report = _launch(cmd)
        started = time.monotonic()
        proc = subprocess.Popen(cmd, cwd=cwd, env=env,
                                stdin=inp if keys is None else subprocess.PIPE, stdout=out,
                                stderr=subprocess.STDOUT)
        if keys is not None:
            proc.stdin.write(keys)
            proc.stdin.close()
        seconds, code, peak = _finish(proc, started, report)
    output = b""
    if stdout:
        with open(stdout, "rb") as f:
            output = f.read()
    return Run(seconds, code, peak, output)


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
    seconds, code, peak = _finish(proc, started, report)
    return Run(seconds, code, peak, b"".join(chunks), progress)
