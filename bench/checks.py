"""Correctness checks of one benchmark run. Each returns a list of faults
(empty when the run did what a correct program does)."""

import os
import time

import genlib
import measure


def first_difference(actual_path, expected_path):
    """None when the files are equal, else a short description of the first difference."""
    with open(actual_path, "rb") as f:
        actual = f.read()
    with open(expected_path, "rb") as f:
        expected = f.read()
    if actual == expected:
        return None
    got, want = actual.split(b"\r\n"), expected.split(b"\r\n")
    for number, (a, e) in enumerate(zip(got, want), 1):
        if a != e:
            return "line %d is %r, expected %r" % (number, a[:100], e[:100])
    return "%d lines (%d bytes), expected %d lines (%d bytes)" % (
        len(got), len(actual), len(want), len(expected))


def file_lists(root, lists, expected_dir, tree="live", name=lambda rel: rel):
    """Every FILES.BBS of the tree (named there by name(rel)) equals the
    expected one; no FILES.DLC is left."""
    faults = []
    for rel in lists:
        live = os.path.join(root, tree, name(rel))
        if not os.path.exists(live):
            faults.append("%s: missing" % rel)
            continue
        diff = first_difference(live, os.path.join(root, expected_dir, rel))
        if diff:
            faults.append("%s: %s" % (rel, diff))
        if os.path.exists(os.path.join(os.path.dirname(live), "FILES.DLC")):
            faults.append("%s: FILES.DLC left behind" % rel)
        if len(faults) >= 5:
            faults.append("(further lists not checked)")
            break
    return faults


def notepad(path, slots, last_date):
    """TORDLC.DAT holds this run's start and, in the first slots, the stamp of
    the log's last line (a January date, so of the current year)."""
    if not os.path.exists(path):
        return ["TORDLC.DAT not written"]
    with open(path, "rb") as f:
        data = f.read()
    if len(data) != genlib.NOTEPAD_SIZE:
        return ["TORDLC.DAT has %d bytes" % len(data)]
    faults = []
    now = time.localtime()
    local_now = genlib.epoch(*now[:6])
    last_run = int.from_bytes(data[0:4], "little")
    if abs(last_run - local_now) > 3600:
        faults.append("last run stamp %d is not the time of the run (%d)" % (last_run, local_now))
    _, day, h, m, s = last_date
    want = genlib.epoch(now.tm_year, 1, day, h, m, s)
    for slot in range(1, 11):
        got = int.from_bytes(data[84 * slot:84 * slot + 4], "little")
        expected = want if slot <= slots else 0
        if got != expected:
            faults.append("resume stamp of slot %d is %d, expected %d" % (slot, got, expected))
    return faults


def tordlc_output(run):
    faults = []
    if run.code != 0:
        faults.append("exit code %d" % run.code)
    text = run.output.decode("utf-8", "replace")
    if "Done!" not in text:
        faults.append("no \"Done!\" in the output")
    for bad in ("Can't write", "No FILES.BBS found", "does not exist", "not found"):
        if bad in text:
            faults.append("output says %r" % bad)
    return faults


def progress_moving(run, scan_lines):
    """On a terminal the line count must move while the log is read: updates
    at least every half second, and the last one shows the last line."""
    faults = []
    if not run.progress:
        return ["no progress line reached the terminal"]
    times = [t for t, _ in run.progress]
    gaps = [b - a for a, b in zip(times, times[1:])]
    if gaps and max(gaps) > 0.5:
        faults.append("progress stood still for %.2f s" % max(gaps))
    shown = [int(m.group(1)) for m in measure.PROGRESS.finditer(run.output)]
    if shown[-1] != scan_lines:
        faults.append("last progress count %d, the log has %d lines" % (shown[-1], scan_lines))
    return faults


def same_file(actual, expected, what):
    diff = first_difference(actual, expected)
    return ["%s: %s" % (what, diff)] if diff else []


def ends_with(data, expected_path, what):
    with open(expected_path, "rb") as f:
        want = f.read()
    if data.endswith(want):
        return []
    return ["%s: the output does not end with the expected %d bytes" % (what, len(want))]
