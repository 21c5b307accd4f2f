"""Builds the request list scenarios: a file area with many subdirectories and a
request list that covers every one of them (enlisting), and an OK-file of many
lines with the request list a correct import must leave (import)."""

import os

import genlib


def generate_enlist(root, rng, n_dirs, n_records):
    """live/d/FILES holds n_dirs subdirectories; live/c/TORVEL/TORVEL.OKF holds
    n_records records, among them one that covers each subdirectory."""
    files = os.path.join(root, "live", "d", "FILES")
    names = ["AREA%04d" % (i + 1) for i in range(n_dirs)]
    for name in names:
        os.makedirs(os.path.join(files, name), exist_ok=True)
    # A plain file beside the subdirectories is never a candidate.
    genlib.write_file(os.path.join(files, "FILES.BBS"), b"README.TXT  About these areas\r\n")
    records = []
    for name in names:
        base = "D:\\FILES\\%s\\" % name
        records.append(rng.choice([base + "*.*", base + "README.TXT",
                                   base + "NEW\\*.*", base + "%s.ZIP" % name]))
    while len(records) < n_records:
        area = rng.choice(names)
        records.append(rng.choice([
            "C:\\FILES\\%s\\*.*" % area,
            "D:\\FILES\\%s" % area,                # no backslash: covers nothing
            "d:\\files\\%s\\*.*" % area.lower(),  # small letters: covers nothing
            "D:\\FILES\\%sX\\*.*" % area,
            "C:\\NODELIST\\NODEDIFF.%03d" % rng.randint(1, 365),
        ]))
    rng.shuffle(records)
    data = b"".join(genlib.request_record(rng.randint(0, 2), "", path, "") for path in records)
    genlib.write_file(os.path.join(root, "live", "c", "TORVEL", "TORVEL.OKF"), data)
    return {"dirs": n_dirs, "records": len(records), "path": "D:\\FILES"}


def ok_line(rng, serial):
    """One OK-file line in one of the forms that mailers write."""
    area = "AREA%04d" % rng.randint(1, 9999)
    path = rng.choice(["C:\\FILES\\%s\\*.*" % area, "d:\\files\\%s\\*.zip" % area.lower(),
                       "C:\\FILES\\%s\\FILE%d.ZIP" % (area, serial),
                       "D:\\NODELIST\\NODELIST.*"])
    magic = rng.choice(["FILES", "NODELIST", "ALLFILES", "newfiles", "a" + area])
    password = rng.choice(["secret", "Pw%d" % serial, "averyverylongpassword"])
    roll = rng.random()
    if roll < 0.03:
        return ";" + rng.choice([" Requestable areas", " updated weekly", ""])
    if roll < 0.05:
        return ""
    if roll < 0.15:
        return "@" + magic + " " * rng.randint(1, 3) + path
    if roll < 0.22:
        return path + " !" + password
    if roll < 0.25:
        return "@" + magic + " " + path + " !" + password
    if roll < 0.26:
        return "  " + path
    if roll < 0.27:
        return "C:\\FILES\\" + "\\".join(["SUBDIRECTORY"] * 8) + "\\*.*"
    if roll < 0.28:
        return "@" + magic * 4 + " " + path
    return path


def import_line(line, status):
    """The record and the screen echo that one OK-file line gives, or (None, None)."""
    if not line or line[0] == ";":
        return None, None
    bang = line.find("!")
    echo = line if bang < 0 else line[:bang + 1] + "*" * (len(line) - bang - 1)
    text, magic, password = line, "", ""
    if text[0] == "@":
        p = text.find(" ")
        magic = text[1:p].upper()
        text = text[p + 1:].lstrip(" ")
    q = text.find("!")
    if q >= 0:
        password = text[q + 1:].upper()
        text = text[:q - 1] if q >= 2 else ""
    return genlib.request_record(status, magic, text.upper(), password), echo


def generate_import(root, rng, n_lines, n_existing, status):
    """live/c/TORVEL holds BENCH.OK and a request list of n_existing records;
    expected/ holds the list and the echo a correct import leaves."""
    bbs = os.path.join(root, "live", "c", "TORVEL")
    existing = b"".join(genlib.request_record(0, "", "C:\\OLD\\AREA%d\\*.*" % i, "")
                        for i in range(n_existing))
    genlib.write_file(os.path.join(root, "pristine", "TORVEL.OKF"), existing)
    os.makedirs(os.path.join(root, "expected"), exist_ok=True)
    os.makedirs(bbs, exist_ok=True)
    n_records = 0
    with open(os.path.join(bbs, "BENCH.OK"), "wb") as ok, \
            open(os.path.join(root, "expected", "TORVEL.OKF"), "wb") as okf, \
            open(os.path.join(root, "expected", "echo.txt"), "wb") as echo:
        okf.write(existing)
        for serial in range(n_lines):
            line = ok_line(rng, serial)
            ok.write(line.encode("latin-1") + b"\r\n")
            record, shown = import_line(line, status)
            if record:
                okf.write(record)
                echo.write(shown.encode("latin-1") + b"\n")
                n_records += 1
    return {"lines": n_lines, "records": n_records, "existing": n_existing,
            "status": status, "ok_bytes": os.path.getsize(os.path.join(bbs, "BENCH.OK")),
            "list_bytes": (n_existing + n_records) * genlib.REQUEST_SIZE}


def generate_prompts(root, rng, n_dirs, n_records):
    """As generate_enlist, but only every second subdirectory is covered; the
    keys answer the other half at random Y or N (some in small letters), and
    expected/TORVEL.OKF is the list with a record behind it for each yes."""
    info = generate_enlist(root, rng, n_dirs, n_records)
    okf = os.path.join(root, "live", "c", "TORVEL", "TORVEL.OKF")
    with open(okf, "rb") as f:
        data = f.read()
    # Drop the covering records of the odd areas, keep everything else.
    kept = []
    for at in range(0, len(data), genlib.REQUEST_SIZE):
        rec = data[at:at + genlib.REQUEST_SIZE]
        file_spec = rec[23:23 + rec[22]].decode("latin-1")
        parts = file_spec.split("\\")
        if (len(parts) > 3 and parts[0] == "D:" and parts[1] == "FILES" and parts[2][4:].isdigit()
                and int(parts[2][4:]) % 2 == 1 and parts[2] == parts[2].upper()):
            continue
        kept.append(rec)
    pristine = b"".join(kept)
    genlib.write_file(os.path.join(root, "pristine", "TORVEL.OKF"), pristine)
    genlib.write_file(okf, pristine)
    keys, added = [], []
    for i in range(1, n_dirs + 1, 2):
        key = rng.choice("YYNNyn")
        keys.append(key)
        if key in "Yy":
            added.append(genlib.request_record(0, "", "D:\\FILES\\AREA%04d\\*.*" % i, ""))
    genlib.write_file(os.path.join(root, "keys.txt"), "".join(keys).encode())
    genlib.write_file(os.path.join(root, "expected", "TORVEL.OKF"), pristine + b"".join(added))
    info.update({"offered": len(keys), "added": len(added), "records": len(kept)})
    return info
