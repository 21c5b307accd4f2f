"""Builds the TIC scenario: a TIC.CFG of many AREA definitions with their
links, and the TORVEL.TIC that a correct conversion writes."""

import os

import genlib

TIC_RECORD = 512


def tic_record(tag, directory, links):
    rec = bytearray(TIC_RECORD)
    for offset, text, capacity in ((0, tag, 20), (73, directory, 79), (235, links, 50)):
        field = genlib.counted(text, capacity)
        rec[offset:offset + len(field)] = field
    return bytes(rec)


def generate(root, rng, n_areas):
    """live/c/TORVEL holds TIC.CFG and an old TORVEL.TIC; expected/TORVEL.TIC
    is the list of n_areas records that the configuration gives."""
    bbs = os.path.join(root, "live", "c", "TORVEL")
    lines, records = ["; Tick configuration", "LOG C:\\TICK\\TICK.LOG", ""], []
    for i in range(n_areas):
        drive = rng.choice("cCdD")
        directory = "%s:\\Files\\Area%05d" % (drive, i) + rng.choice(["", "\\"])
        tag = "Area%05d" % i
        lines.append(rng.choice(["AREA", "Area", "area"]) + " " + directory + " " + tag)
        links = ""
        for _ in range(rng.randint(0, 4)):
            node = "2:50%02d/%d" % (rng.randint(0, 99), rng.randint(1, 999))
            lines.append(" " * rng.randint(1, 3) + node + rng.choice(["", " passive"]))
            links = (links + node + " ")[:50]
        if rng.random() < 0.05:
            lines.append("; " + tag + " is fed by the hub")
        upper = directory.upper()
        records.append(tic_record(tag.upper(), upper if upper.endswith("\\") else upper + "\\",
                                  links))
    genlib.write_file(os.path.join(bbs, "TIC.CFG"), ("\r\n".join(lines) + "\r\n").encode())
    genlib.write_file(os.path.join(bbs, "TORVEL.TIC"), b"\x55" * 3 * TIC_RECORD)
    genlib.write_file(os.path.join(root, "expected", "TORVEL.TIC"), b"".join(records))
    return {"areas": n_areas, "config_bytes": os.path.getsize(os.path.join(bbs, "TIC.CFG")),
            "list_bytes": n_areas * TIC_RECORD}
