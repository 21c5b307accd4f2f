"""Builds a BBS for the download counter: task configurations, one activity
log mixing the Torvel, Opus and Maximus line forms, and file areas on drives
C and D with their FILES.BBS lists, plus the lists a correct run must leave.

Layout under root:
  live/c/TORVEL/      the BBS directory (current directory of a run): configs, LOGS/
  pristine/{c,d}/...  the lists as the BBS left them (copied to live/ before each run)
  expected-N/{c,d}/   the lists after one correct run over the first N tasks
"""

import os
from array import array

import genlib

# Log dates run from 1 November to 31 January. A log line has no year; the
# counter takes January as the current year whatever the date of the run, so
# the stamp of the last line is known in advance, and with an empty notepad
# every dated line is new whatever the year given to November and December.
WINDOW = [("Nov", 30), ("Dec", 31), ("Jan", 31)]
WINDOW_SECONDS = sum(days for _, days in WINDOW) * 86400

KIND_COUNTED, KIND_EXCLUDED, KIND_DECOY = 0, 1, 2
PRIVATE_FILES = 50
EXCLUDED_PATH = "D:\\PRIVATE"

USERS = ["John Smith", "Mary Jones", "Bob Miller", "Lisa Brown", "Tom Baker",
         "Anna Wolf", "Kurt Vogel", "Ida Lund", "Piet de Vries", "Sam Cole"]


def log_date(t):
    """'dd Mon hh:mm:ss' of second t of the window, and its (month, day, h, m, s)."""
    day_index, rest = divmod(t, 86400)
    for name, days in WINDOW:
        if day_index < days:
            break
        day_index -= days
    day = day_index + 1
    h, rest = divmod(rest, 3600)
    m, s = divmod(rest, 60)
    return "%02d %s %02d:%02d:%02d" % (day, name, h, m, s), (name, day, h, m, s)


def filler_pool(rng):
    """Ordinary log lines (marker, blank-separated tag and message) of all three styles."""
    pool = []
    for _ in range(3000):
        user = rng.choice(USERS)
        node = "%d:%d/%d" % (rng.randint(1, 4), rng.randint(100, 999), rng.randint(1, 400))
        pool.append(rng.choice([
            "+ TORVEL Connect %d/ARQ/V42BIS/LAPM, node %d" % (rng.choice([2400, 9600, 14400, 28800]),
                                                             rng.randint(1, 8)),
            "  TORVEL Caller: %s, %d calls, level %d" % (user, rng.randint(1, 900),
                                                          rng.choice([10, 20, 50, 100])),
            "# TORVEL Read messages in area %d" % rng.randint(1, 60),
            ": TORVEL Time left %d of %d min today" % (rng.randint(1, 90), rng.choice([60, 90, 120])),
            "+ TORVEL Logoff %s, %d min online, %d KB down" % (user, rng.randint(1, 90),
                                                               rng.randint(0, 9000)),
            "= TORVEL Event %d started, errorlevel %d" % (rng.randint(1, 9), rng.randint(10, 99)),
            "= OPUS Session with %s (%s)" % (node, rng.choice(["Mail only", "Point", "BBS"])),
            "+ OPUS Connected at %d baud" % rng.choice([9600, 14400, 28800]),
            "  OPUS Dialing %s" % node,
            ": OPUS Sent-Z C:\\OUTBOUND\\%08X.PKT" % rng.getrandbits(32),
            "= OPUS UL-Z C:\\INBOUND\\%08X.MO%d" % (rng.getrandbits(32), rng.randint(0, 9)),
            "+ MAX  Node %d begin, %s, baud %d" % (rng.randint(1, 8), user,
                                                  rng.choice([9600, 14400, 28800])),
            "= MAX  Given %d minutes" % rng.randint(10, 90),
            "  MAX  Menu %s, %d min left" % (rng.choice(["MAIN", "FILE", "MSG", "CHANGE"]),
                                              rng.randint(1, 90)),
            ": MAX  %s off-line, %d min" % (user, rng.randint(1, 90)),
        ]))
    return pool


def download_message(rng, kind, path):
    """A download line's marker, tag and message; decoys look like downloads but are not."""
    proto = rng.choice("ZXYK")
    if rng.random() < 0.02:
        path = path.lower()
    if kind == KIND_EXCLUDED:
        return "+ TORVEL Sent-%s %s" % (proto, path)
    if kind == KIND_DECOY:
        return rng.choice([
            "+ OPUS DL-%s %s", "= TORVEL Sent-%s %s", "= opus DL-%s %s",
            "= OPUS UL-%s %s", "+ TORVEL Recv-%s %s", "= MAX  UL-%s %s"]) % (proto, path)
    if path.upper().startswith(EXCLUDED_PATH + "\\"):
        style = rng.choice(["= OPUS DL-%s %s", "= MAX  DL-%s %s"])
    else:
        style = rng.choice(["= OPUS DL-%s %s", "= MAX  DL-%s %s", "+ TORVEL Sent-%s %s",
                            "+ TORVEL Sent-%s %s"])
    return style % (proto, path)


def write_log(path, rng, n_lines, events, file_path):
    """Writes n_lines log lines, the events spread over them in order.

    Returns the date fields of the last line, which is always a dated one.
    """
    pool = filler_pool(rng)
    step = (WINDOW_SECONDS - 1) / max(1, n_lines - 1)
    next_event = 0
    last = None
    cached_t, prefix = -1, ""
    chunk = []
    with open(path, "wb") as out:
        for i in range(n_lines):
            t = int(i * step)
            if t != cached_t:
                cached_t = t
                prefix, last = log_date(t)
            left = len(events) - next_event
            if left and (left >= n_lines - i or rng.random() * (n_lines - i) < left):
                code = events[next_event]
                next_event += 1
                body = download_message(rng, code >> 28, file_path[code & 0xFFFFFFF])
            elif i < n_lines - 1 and rng.random() < 0.004:
                chunk.append(rng.choice(["", "----------  Session of node %d" % rng.randint(1, 8)]))
                continue
            else:
                body = rng.choice(pool)
            chunk.append(body[:2] + prefix + " " + body[2:])
            if len(chunk) >= 65536:
                out.write(("\r\n".join(chunk) + "\r\n").encode("latin-1"))
                chunk = []
        if chunk:
            out.write(("\r\n".join(chunk) + "\r\n").encode("latin-1"))
    return last


def area_lines(rng, pool, names, counts, counter_for_all, multiples):
    """The pristine lines of one FILES.BBS and, per multiple m, the lines after
    the log was counted m times; counts[i] belongs to names[i]."""
    pristine = ["-" * 60, "; Files of this area, uploaded by our users", "-" * 60]
    expected = [list(pristine) for _ in multiples]
    for name, count in zip(names, counts):
        desc = rng.choice(pool)
        roll = rng.random()
        if roll < 0.05:
            listed, start = name.lower(), rng.randint(0, 300)
            line = genlib.normal_file_line(listed, start, desc)
        elif roll < 0.25:
            listed, start = name, 0
            line = listed + " " * rng.randint(1, 4) + desc
        else:
            listed, start = name, min(int(rng.expovariate(1 / 80)), 4000)
            line = genlib.normal_file_line(listed, start, desc)
        pristine.append(line)
        for m, lines in zip(multiples, expected):
            if count or counter_for_all:
                lines.append(genlib.normal_file_line(listed, start + m * count, desc))
            else:
                lines.append(line)
        if rng.random() < 0.05:
            more = " " * 31 + "| " + rng.choice(pool)
            pristine.append(more)
            for lines in expected:
                lines.append(more)
    return pristine, expected


def write_list(root, rel, lines):
    genlib.write_file(os.path.join(root, rel), ("\r\n".join(lines) + "\r\n").encode("latin-1"))


def generate(root, rng, n_dirs, files_per_dir, plan, n_lines, counter_for_all, tasks):
    """Builds the whole BBS. plan(rng, n_files, counts) returns the counted
    download events (file ids) and fills counts. Every task names the same log;
    expected-N/ holds the lists after a run over the first N tasks.
    Returns the manifest."""
    n_files = n_dirs * files_per_dir
    counts = array("i", bytes(4 * (n_files + PRIVATE_FILES)))
    events = plan(rng, n_files, counts)
    private = range(n_files, n_files + PRIVATE_FILES)
    n_side = max(5, len(events) // 200)
    for _ in range(n_side):
        fid = rng.choice(private)
        counts[fid] += 1
        events.append(fid)
        events.append(KIND_EXCLUDED << 28 | rng.choice(private))
    for _ in range(max(5, len(events) // 100)):
        events.append(KIND_DECOY << 28 | rng.randrange(n_files + PRIVATE_FILES))
    rng.shuffle(events)
    wanted = {code & 0xFFFFFFF for code in events}

    pool = genlib.description_pool(rng)
    file_path = {}
    lists = []
    for area in range(n_dirs + 1):
        if area < n_dirs:
            drive = "CD"[area % 2]
            dos_dir = "%s:\\FILES\\AREA%04d\\" % (drive, area + 1)
            first, size = area * files_per_dir, files_per_dir
        else:
            drive, dos_dir, first, size = "D", EXCLUDED_PATH + "\\", n_files, PRIVATE_FILES
        names = genlib.file_names(rng, size)
        for i in range(size):
            if first + i in wanted:
                file_path[first + i] = dos_dir + names[i]
        multiples = range(1, len(tasks) + 1)
        pristine, expected = area_lines(rng, pool, names, counts[first:first + size],
                                        counter_for_all, multiples)
        rel = os.path.join(drive.lower(), *dos_dir[3:].rstrip("\\").split("\\"), "FILES.BBS")
        write_list(os.path.join(root, "pristine"), rel, pristine)
        for m, lines in zip(multiples, expected):
            write_list(os.path.join(root, "expected-%d" % m), rel, lines)
        lists.append(rel)

    bbs = os.path.join(root, "live", "c", "TORVEL")
    os.makedirs(os.path.join(bbs, "LOGS"), exist_ok=True)
    os.makedirs(os.path.join(root, "live", "d"), exist_ok=True)
    log_dos = "C:\\TORVEL\\LOGS\\TORVEL.LOG"
    for task in tasks:
        genlib.write_file(os.path.join(bbs, "TORVEL%s.CFG" % task),
                          genlib.config_record(rng, log_dos, EXCLUDED_PATH, counter_for_all))
    last = write_log(os.path.join(bbs, "LOGS", "TORVEL.LOG"), rng, n_lines, events, file_path)
    counted = sum(counts)
    return {"lists": lists, "tasks": tasks, "log_lines": n_lines,
            "log_bytes": os.path.getsize(os.path.join(bbs, "LOGS", "TORVEL.LOG")),
            "counted_downloads": counted, "download_lines": len(events),
            "distinct_files": n_files, "dirs": n_dirs, "last_date": last}


def skewed_plan(n_downloads):
    """Every file downloaded once (as far as the downloads reach), the rest
    going to a few popular files, as on a real board."""
    def plan(rng, n_files, counts):
        events = array("i", range(min(n_downloads, n_files)))
        order = list(range(n_files))
        rng.shuffle(order)
        for _ in range(n_downloads - len(events)):
            events.append(order[int(n_files * rng.random() ** 3)])
        for fid in events:
            counts[fid] += 1
        return events
    return plan


def spread_plan(files_per_dir):
    """A few files of every directory downloaded a few times each."""
    def plan(rng, n_files, counts):
        events = array("i")
        for first in range(0, n_files, files_per_dir):
            for index in rng.sample(range(files_per_dir), rng.randint(1, 4)):
                times = rng.randint(1, 5)
                counts[first + index] += times
                events.extend([first + index] * times)
        return events
    return plan
