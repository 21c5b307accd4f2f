#!/usr/bin/env python3
"""Benchmarks of the programs at real scale.

    python3 bench/bench.py BIN_DIR

Environment: BENCH_SCALE (default 1: full size; 0.01 runs in seconds),
BENCH_RUNS (timed runs per program, default 5), BENCH_WORK (scratch
directory, default bench/work), BENCH_ONLY (for instance "S1,S4"; the large
scenarios' files are built only when one of S1 to S5 or S9 runs), BENCH_STRICT=1
(a missed target fails too), BENCH_PROFILE=1 (every program run under
`perf record`, and the hottest functions of each row's last program run shown
behind the table; the times of such a run are not the programs' own). The
column "processor s" is the median user and system time of the program runs:
against the wall time, what a run computes and what it waits for. BENCH_CORES=N (read by run.sh) runs it all on the
first N processors; the table then goes to results-cores-N.md.

Exit code 1 when a program gave a wrong result (or is missing), else 0.
"""

import os
import shutil
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import checks  # noqa: E402
import gen  # noqa: E402
import gen_case  # noqa: E402
import measure  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
MIB = 1024


def scan_limit():
    """S1's target by the processors this run may use: faster than counting the
    log's lines with three or more, at most twice that on two, three times on one."""
    usable = len(os.sched_getaffinity(0))
    return 1.0 if usable >= 3 else 2.0 if usable == 2 else 3.0


class Row:
    """One line of the table: a program's runs against its anchor's runs."""

    def __init__(self, key, program, anchor, limit, runs, anchors):
        self.key, self.program, self.anchor, self.limit = key, program, anchor, limit
        self.time = statistics.median(r.seconds for r in runs)
        self.anchor_time = statistics.median(r.seconds for r in anchors)
        self.ratio = self.time / self.anchor_time if self.anchor_time else float("inf")
        self.peak_mib = max(r.peak_kib for r in runs) / MIB
        # Processor time against wall time: what a run computes and what it waits.
        self.cpu = statistics.median(r.cpu for r in runs)
        self.misses = []
        if self.ratio > limit:
            self.misses.append("ratio %.2f > %.2f" % (self.ratio, limit))


class Manifest:
    """The counts of each generated scenario, its files built when first asked for."""

    def __init__(self, work, scale):
        self.work, self.scale, self.infos = work, scale, {}

    def __getitem__(self, name):
        if name not in self.infos:
            self.infos.update(gen.ensure(self.work, self.scale, [name]))
        return self.infos[name]


class Bench:
    def __init__(self, bin_dir, work, scale, runs):
        self.bin_dir, self.scale, self.runs = bin_dir, scale, runs
        self.work = os.path.join(work, "scale-%g" % scale)
        self._manifest = None
        self.faults = []
        self.rows = []

    @property
    def manifest(self):
        """The large scenarios' files, each built on first use."""
        if self._manifest is None:
            self._manifest = Manifest(self.work, self.scale)
        return self._manifest

    def program(self, name):
        return os.path.join(self.bin_dir, name)

    def fault(self, key, faults):
        self.faults.extend("%s: %s" % (key, f) for f in faults)

    # The download counter: a run reads live/c/TORVEL and the two drives.

    # A tree is live/ (host names as the generator wrote them) or, for the
    # letter-case scenario, lower/ with name giving each list's host name.

    def tordlc_env(self, root, tree="live"):
        env = dict(os.environ)
        env.pop("NO_COLOR", None)
        env["DOSDRIVE_C"] = os.path.join(root, tree, "c")
        env["DOSDRIVE_D"] = os.path.join(root, tree, "d")
        env.setdefault("TERM", "xterm")
        return env

    def restore_lists(self, root, info, tree="live", name=lambda rel: rel):
        """Puts the pristine lists back and forgets the last run."""
        for rel in info["lists"]:
            live = os.path.join(root, tree, name(rel))
            os.makedirs(os.path.dirname(live), exist_ok=True)
            shutil.copyfile(os.path.join(root, "pristine", rel), live)
            dlc = os.path.join(os.path.dirname(live), "FILES.DLC")
            if os.path.exists(dlc):
                os.remove(dlc)
        for own in ("TORDLC.DAT", "TORDLC.HNT"):
            path = os.path.join(root, tree, "c", "TORVEL", own)
            if os.path.exists(path):
                os.remove(path)

    def run_tordlc(self, key, root, info, tasks, pty=False, tree="live", name=lambda rel: rel,
                   fresh=True):
        """A checked run; fresh: over the pristine lists, without a notepad."""
        bbs = os.path.join(root, tree, "c", "TORVEL")
        if fresh:
            self.restore_lists(root, info, tree, name)
        subprocess.run(["sync"])
        cmd = [self.program("tordlc")] + tasks
        env = self.tordlc_env(root, tree)
        if pty:
            run = measure.run_pty(cmd, cwd=bbs, env=env)
        else:
            run = measure.run(cmd, cwd=bbs, env=env, stdout=os.path.join(root, "out.txt"))
        faults = checks.tordlc_output(run)
        faults += checks.file_lists(root, info["lists"], "expected-%d" % len(tasks), tree, name)
        faults += checks.notepad(os.path.join(bbs, "TORDLC.DAT"), len(tasks), info["last_date"])
        self.fault(key, faults)
        return run

    def scan(self):
        root = os.path.join(self.work, "tordlc-scan")
        info = self.manifest["tordlc-scan"]
        log = os.path.join(root, "live", "c", "TORVEL", "LOGS", "TORVEL.LOG")
        measure.shell("cat '%s' > /dev/null" % log)
        runs, anchors = [], []
        for _ in range(self.runs):
            anchors.append(measure.shell("wc -l '%s' > /dev/null" % log))
            runs.append(self.run_tordlc("S1", root, info, ["01"]))
        row = Row("S1", "tordlc 01 over the log", "wc -l", scan_limit(), runs, anchors)
        if row.peak_mib > 64:
            row.misses.append("peak %.1f MiB > 64 MiB" % row.peak_mib)
        self.rows.append(row)

        twice = [self.run_tordlc("S1m", root, info, ["01", "02"]) for _ in range(max(1, self.runs // 2))]
        anchors = [measure.shell("wc -l '%s' '%s' > /dev/null" % (log, log)) for _ in twice]
        grown = Row("S1m", "tordlc 01 02 (same log twice)", "wc -l twice", 2.0, twice, anchors)
        if grown.peak_mib > row.peak_mib + 4:
            grown.misses.append("peak grew from %.1f to %.1f MiB" % (row.peak_mib, grown.peak_mib))
        self.rows.append(grown)

    def growing_log(self, root):
        """Task 09's log: a copy of the S1 log that a daily run may cut and grow again."""
        bbs = os.path.join(root, "live", "c", "TORVEL")
        log, grown = os.path.join(bbs, "LOGS", "TORVEL.LOG"), os.path.join(bbs, "LOGS", "DAILY.LOG")
        if not os.path.exists(grown) or os.path.getsize(grown) != os.path.getsize(log):
            shutil.copyfile(log, grown)
        with open(os.path.join(bbs, "TORVEL01.CFG"), "rb") as f:
            rec = bytearray(f.read())
        path = b"C:\\TORVEL\\LOGS\\DAILY.LOG"
        rec[482:562] = bytes([len(path)]) + path + bytes(79 - len(path))
        with open(os.path.join(bbs, "TORVEL09.CFG"), "wb") as f:
            f.write(rec)
        return grown

    def daily(self):
        """A daily run over a log that only grows: with nothing new since the
        last run, and with 1 % of the log appended since, against a first run
        over the whole log. Each run's lists must be those of one run over
        the whole log: the counts of the first 99 % and of the 1 % add up."""
        root = os.path.join(self.work, "tordlc-scan")
        info = self.manifest["tordlc-scan"]
        log = self.growing_log(root)
        size = os.path.getsize(log)
        with open(log, "rb") as f:
            f.seek(size * 99 // 100)
            f.readline()
            cut = f.tell()
            tail = f.read()
        bbs = os.path.join(root, "live", "c", "TORVEL")
        env = self.tordlc_env(root)
        first, none, grown = [], [], []
        try:
            for _ in range(self.runs):
                first.append(self.run_tordlc("S9", root, info, ["09"]))
                run = self.run_tordlc("S9", root, info, ["09"], fresh=False)
                if b"No new downloads found" not in run.output:
                    self.fault("S9", ["a run with nothing new counted downloads"])
                none.append(run)
                self.restore_lists(root, info)
                os.truncate(log, cut)
                setup = measure.run([self.program("tordlc"), "09"], cwd=bbs, env=env,
                                    stdout=os.path.join(root, "out.txt"))
                self.fault("S9", checks.tordlc_output(setup))
                with open(log, "ab") as f:
                    f.write(tail)
                grown.append(self.run_tordlc("S9", root, info, ["09"], fresh=False))
        finally:
            if os.path.getsize(log) != size:
                with open(log, "r+b") as f:
                    f.truncate(cut)
                    f.seek(cut)
                    f.write(tail)
        self.rows.append(Row("S9", "tordlc 09, nothing new in the log", "a first run over it",
                             0.05, none, first))
        self.rows.append(Row("S9g", "tordlc 09, 1 % appended to the log", "a first run over it",
                             0.1, grown, first))

    def terminal(self):
        """S3 on the scan of S1 and on the rewriting of S2 (S3l): the same run
        on a terminal and redirected, in turns."""
        for key, scenario, what in [("S3", "tordlc-scan", "tordlc 01 on a terminal"),
                                    ("S3l", "tordlc-lists", "tordlc 01 on a terminal, S2's lists")]:
            root = os.path.join(self.work, scenario)
            info = self.manifest[scenario]
            runs, anchors = [], []
            for _ in range(self.runs):
                anchors.append(self.run_tordlc(key, root, info, ["01"]))
                run = self.run_tordlc(key, root, info, ["01"], pty=True)
                run.faults = checks.progress_moving(run, info["log_lines"])
                runs.append(run)
            row = Row(key, what, "tordlc 01 redirected", 1.05, runs, anchors)
            for run in runs:
                row.misses.extend(run.faults)
            row.updates = statistics.median(len(r.progress) / r.seconds for r in runs)
            row.note = self.terminal_cost(root, runs[-1].output)
            self.rows.append(row)

    def terminal_cost(self, root, shown):
        """What the terminal itself costs: the bytes a run showed, written by
        cat to the same kind of pseudo-terminal and to a file, in turns."""
        screen = os.path.join(root, "screen.bin")
        with open(screen, "wb") as f:
            f.write(shown)
        to_pty, to_file = [], []
        for _ in range(max(5, self.runs)):
            to_pty.append(measure.run_pty(["cat", screen]).seconds)
            to_file.append(measure.run(["cat", screen], stdout=screen + ".copy").seconds)
        return "the terminal: %d bytes shown, %.3f s through it by cat, %.3f s to a file" % (
            len(shown), statistics.median(to_pty), statistics.median(to_file))

    def lists(self):
        root = os.path.join(self.work, "tordlc-lists")
        info = self.manifest["tordlc-lists"]
        copy = os.path.join(root, "anchor-copy")
        runs, anchors = [], []
        for _ in range(self.runs):
            shutil.rmtree(copy, ignore_errors=True)
            subprocess.run(["sync"])
            anchors.append(measure.shell("cp -r '%s' '%s' && sync" % (
                os.path.join(root, "pristine"), copy)))
            shutil.rmtree(copy, ignore_errors=True)
            runs.append(self.run_tordlc("S2", root, info, ["01"]))
        self.rows.append(Row("S2", "tordlc 01 rewriting the lists", "cp -r + sync", 2.0,
                             runs, anchors))

    def letter_case(self):
        """Rounds that interleave a run over lower-case host names with one
        over host names spelled as the log spells them."""
        info = gen_case.ensure(self.work, self.scale)
        root = os.path.join(self.work, "tordlc-case")
        runs, anchors = [], []
        for _ in range(self.runs):
            anchors.append(self.run_tordlc("S6", root, info, ["01"]))
            runs.append(self.run_tordlc("S6", root, info, ["01"], tree="lower",
                                        name=gen_case.lower_name))
        row = Row("S6", "tordlc 01, %d areas in lower case" % info["dirs"],
                  "the same, case as logged", 1.5, runs, anchors)
        row.spread = "%.3f-%.3f s against %.3f-%.3f s" % (
            min(r.seconds for r in runs), max(r.seconds for r in runs),
            min(r.seconds for r in anchors), max(r.seconds for r in anchors))
        self.rows.append(row)

    def enlist(self):
        root = os.path.join(self.work, "reqenlist")
        info = self.manifest["reqenlist"]
        bbs = os.path.join(root, "live", "c", "TORVEL")
        okf = os.path.join(bbs, "TORVEL.OKF")
        before = checks.genlib.sha256_file(okf)
        env = dict(os.environ, DOSDRIVE_C=os.path.join(root, "live", "c"),
                   DOSDRIVE_D=os.path.join(root, "live", "d"))
        files = os.path.join(root, "live", "d", "FILES")
        runs, anchors = [], []
        for _ in range(self.runs):
            anchors.append(measure.shell(
                "find '%s' -mindepth 1 -maxdepth 1 -type d > /dev/null && cat '%s' > /dev/null"
                % (files, okf)))
            run = measure.run([self.program("reqenlist"), info["path"]], cwd=bbs, env=env,
                              stdout=os.path.join(root, "out.txt"))
            faults = [] if run.code == 0 else ["exit code %d" % run.code]
            if b"Add: " in run.output:
                faults.append("offered a directory that the list covers")
            if checks.genlib.sha256_file(okf) != before:
                faults.append("TORVEL.OKF changed")
            self.fault("S4", faults)
            runs.append(run)
        self.rows.append(Row("S4", "reqenlist D:\\FILES", "find + cat", 2.0, runs, anchors))

    def prompts(self):
        root = os.path.join(self.work, "reqenlist-prompts")
        info = self.manifest["reqenlist-prompts"]
        bbs = os.path.join(root, "live", "c", "TORVEL")
        okf = os.path.join(bbs, "TORVEL.OKF")
        env = dict(os.environ, DOSDRIVE_C=os.path.join(root, "live", "c"),
                   DOSDRIVE_D=os.path.join(root, "live", "d"))
        with open(os.path.join(root, "keys.txt"), "rb") as f:
            keys = f.read()
        files = os.path.join(root, "live", "d", "FILES")
        runs, anchors = [], []
        for _ in range(self.runs):
            shutil.copyfile(os.path.join(root, "pristine", "TORVEL.OKF"), okf)
            anchors.append(measure.shell(
                "find '%s' -mindepth 1 -maxdepth 1 -type d > /dev/null && cat '%s' > /dev/null"
                % (files, okf)))
            run = measure.run([self.program("reqenlist"), info["path"]], cwd=bbs, env=env,
                              stdout=os.path.join(root, "out.txt"), keys=keys)
            faults = [] if run.code == 0 else ["exit code %d" % run.code]
            offered = run.output.count(b"Add: ")
            if offered != info["offered"]:
                faults.append("offered %d directories, expected %d" % (offered, info["offered"]))
            faults += checks.same_file(okf, os.path.join(root, "expected", "TORVEL.OKF"),
                                       "TORVEL.OKF")
            self.fault("S4p", faults)
            runs.append(run)
        self.rows.append(Row("S4p", "reqenlist D:\\FILES, keys from a pipe", "find + cat", 2.0,
                             runs, anchors))

    def import_list(self):
        root = os.path.join(self.work, "reqimport")
        info = self.manifest["reqimport"]
        bbs = os.path.join(root, "live", "c", "TORVEL")
        okf = os.path.join(bbs, "TORVEL.OKF")
        env = dict(os.environ, DOSDRIVE_C=os.path.join(root, "live", "c"))
        runs, anchors = [], []
        for _ in range(self.runs):
            anchors.append(measure.shell(
                "cat BENCH.OK > anchor.out && head -c %d /dev/zero > anchor.zero"
                % info["list_bytes"], cwd=bbs))
            shutil.copyfile(os.path.join(root, "pristine", "TORVEL.OKF"), okf)
            subprocess.run(["sync"])
            run = measure.run([self.program("reqimport"), "BENCH.OK", str(info["status"])],
                              cwd=bbs, env=env, stdout=os.path.join(root, "out.txt"))
            faults = [] if run.code == 0 else ["exit code %d" % run.code]
            faults += checks.same_file(okf, os.path.join(root, "expected", "TORVEL.OKF"),
                                       "TORVEL.OKF")
            faults += checks.ends_with(run.output, os.path.join(root, "expected", "echo.txt"),
                                       "echo")
            self.fault("S5", faults)
            runs.append(run)
        self.rows.append(Row("S5", "reqimport BENCH.OK 1", "cat + head -c", 3.0, runs, anchors))

    def tic(self):
        root = os.path.join(self.work, "ticimport")
        info = self.manifest["ticimport"]
        bbs = os.path.join(root, "live", "c", "TORVEL")
        expected = os.path.join(root, "expected", "TORVEL.TIC")
        runs, anchors = [], []
        for _ in range(self.runs):
            anchors.append(measure.shell(
                "cat TIC.CFG > /dev/null && cat '%s' > anchor.tic && sync anchor.tic" % expected,
                cwd=bbs))
            run = measure.run([self.program("ticimport")], cwd=bbs,
                              stdout=os.path.join(root, "out.txt"))
            faults = [] if run.code == 0 else ["exit code %d" % run.code]
            faults += checks.same_file(os.path.join(bbs, "TORVEL.TIC"), expected, "TORVEL.TIC")
            self.fault("S7", faults)
            runs.append(run)
        self.rows.append(Row("S7", "ticimport, %d areas" % info["areas"],
                             "cat + cat > file + sync file", 2.0, runs, anchors))

    def pairs(self):
        """Peak memory over many distinct pairs against the same log over few."""
        many, few = self.manifest["tordlc-pairs"], self.manifest["tordlc-pairs0"]
        runs, anchors = [], []
        for _ in range(self.runs):
            anchors.append(self.run_tordlc("S8", os.path.join(self.work, "tordlc-pairs0"),
                                           few, ["01"]))
            runs.append(self.run_tordlc("S8", os.path.join(self.work, "tordlc-pairs"), many,
                                        ["01"]))
        row = Row("S8", "tordlc 01, %d pairs" % many["distinct_files"],
                  "tordlc 01, %d pairs" % few["distinct_files"], 100.0, runs, anchors)
        base = max(r.peak_kib for r in anchors) * 1024
        per_pair = (row.peak_mib * MIB * 1024 - base) / (many["distinct_files"] -
                                                         few["distinct_files"])
        row.note = "%.0f bytes per pair above %.1f MiB" % (per_pair, base / 1048576)
        if per_pair > 100:
            row.misses.append("%.0f bytes per pair > 100" % per_pair)
        self.rows.append(row)

    def table(self):
        lines = ["| | program run | median s | processor s | anchor | median s | ratio | target | peak RSS MiB | result |",
                 "|---|---|---:|---:|---|---:|---:|---:|---:|---|"]
        for r in self.rows:
            result = "met" if not r.misses else "MISSED: " + "; ".join(sorted(set(r.misses))[:3])
            if getattr(r, "updates", None) is not None:
                result += " (%.0f progress lines/s)" % r.updates
            if getattr(r, "note", None):
                result += " (%s)" % r.note
            if getattr(r, "spread", None) is not None:
                result += " (range %s)" % r.spread
            lines.append("| %s | %s | %.3f | %.3f | %s | %.3f | %.2f | %s | %.1f | %s |" % (
                r.key, r.program, r.time, r.cpu, r.anchor, r.anchor_time, r.ratio,
                "%g" % r.limit, r.peak_mib, result))
        return "\n".join(lines)


SCENARIOS = [("S1", "tordlc", Bench.scan), ("S2", "tordlc", Bench.lists),
             ("S3", "tordlc", Bench.terminal), ("S4", "reqenlist", Bench.enlist),
             ("S5", "reqimport", Bench.import_list), ("S6", "tordlc", Bench.letter_case),
             ("S4p", "reqenlist", Bench.prompts), ("S7", "ticimport", Bench.tic),
             ("S8", "tordlc", Bench.pairs), ("S9", "tordlc", Bench.daily)]


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: bench.py BIN_DIR")
    bin_dir = os.path.abspath(sys.argv[1])
    scale = float(os.environ.get("BENCH_SCALE", "1"))
    runs = max(1, int(os.environ.get("BENCH_RUNS", "5")))
    work = os.path.abspath(os.environ.get("BENCH_WORK", os.path.join(HERE, "work")))
    only = [s.strip() for s in os.environ.get("BENCH_ONLY", "").split(",") if s.strip()]
    bench = Bench(bin_dir, work, scale, runs)
    measure.build_launcher(bench.work)
    profiling = os.environ.get("BENCH_PROFILE") == "1"
    if profiling:
        measure.profile(bin_dir, os.path.join(bench.work, "profile"))
    cores = len(os.sched_getaffinity(0))
    print("scale %g, %d runs each, %d processors, files in %s" % (scale, runs, cores, bench.work),
          flush=True)
    missing = False
    for key, program, step in SCENARIOS:
        if only and key not in only:
            continue
        if not os.access(bench.program(program), os.X_OK):
            print("%s: %s not built in %s" % (key, program, bin_dir))
            missing = True
            continue
        print("running %s ..." % key, flush=True)
        done = len(bench.rows)
        step(bench)
        if profiling and len(bench.rows) > done:
            # The step's last program run belongs to its last row.
            for row in bench.rows[done:-1]:
                row.profile = [(0.0, "profiled with %s" % bench.rows[-1].key)]
            bench.rows[-1].profile = measure.profile_report()
    table = bench.table()
    if profiling:
        table += "\n\nProfiles (perf record of each row's last program run; share of its samples):\n"
        for r in bench.rows:
            shares = [p for p in r.profile if p[0] > 0] if r.profile[0][0] > 0 else r.profile[1:2] or r.profile
            table += "\n%s: %s" % (r.key, "; ".join(
                ("%.1f%% %s" % p) if p[0] > 0 else p[1] for p in (shares or r.profile)))
    print()
    print(table)
    pinned = os.environ.get("BENCH_CORES")
    name = "results-cores-%s.md" % pinned if pinned else "results.md"
    with open(os.path.join(bench.work, name), "w") as f:
        f.write(table + "\n")
    for fault in bench.faults[:20]:
        print("WRONG RESULT " + fault)
    missed = any(r.misses for r in bench.rows)
    if bench.faults or missing:
        sys.exit(1)
    if missed and os.environ.get("BENCH_STRICT") == "1":
        sys.exit(2)


if __name__ == "__main__":
    main()
