"""Record encoders, counter formatting and text pools shared by the BBS generators.

Everything here is deterministic: callers pass their own random.Random.
"""

import calendar
import hashlib
import os

CONFIG_SIZE = 10240
REQUEST_SIZE = 128
NOTEPAD_SIZE = 1024

MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun",
          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]


def counted(text, capacity):
    """A counted string field: length byte, text, zeros up to the capacity."""
    raw = text.encode("latin-1")[:capacity]
    return bytes([len(raw)]) + raw + bytes(capacity - len(raw))


def config_record(rng, log_path, excluded_path, counter_for_all=False,
                  left="[", right="]", width=3, zero_fill=False, style=0):
    """A version-4 task configuration of 10240 bytes.

    The bytes that the counter does not read carry seeded noise, so that a
    program reading a wrong offset gets garbage instead of a lucky zero.
    """
    rec = bytearray(rng.getrandbits(8) for _ in range(CONFIG_SIZE))
    rec[0] = 4
    rec[162:242] = counted(excluded_path, 79)
    rec[482:562] = counted(log_path, 79)
    rec[3107] = style
    rec[9021] = ord(left)
    rec[9022] = ord(right)
    rec[9024] = 1 if counter_for_all else 0
    rec[9028] = width
    rec[9029] = 1 if zero_fill else 0
    return bytes(rec)


def request_record(status, magic, file_spec, password):
    """A 128-byte request list record with every text already upper case."""
    rec = (bytes([status]) + counted(magic, 20) + counted(file_spec, 79) +
           counted(password, 10) + bytes(15))
    assert len(rec) == REQUEST_SIZE
    return rec


def epoch(year, month, day, hour, minute, second):
    """Seconds since 1970 of a local date and time, without any time zone."""
    return calendar.timegm((year, month, day, hour, minute, second, 0, 0, 0))


def counter_text(value, width=3, left="[", right="]"):
    """The counter field as the lists carry it: brackets around the padded number."""
    return left + str(value).rjust(width) + right


def normal_file_line(name, count, desc):
    """A file line in the counter's layout: name column of 13, counter, blank, text."""
    column = (name + " ").ljust(13)
    return column + counter_text(count) + " " + desc


def sha256_file(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        while True:
            block = f.read(1 << 20)
            if not block:
                break
            h.update(block)
    return h.hexdigest()


def write_file(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


TOPICS = ["UTIL", "GAME", "EDIT", "COMM", "DISK", "TEXT", "PROG", "ARC",
          "GFX", "SND", "NET", "BBS", "DOOR", "FONT", "VIR", "WIN", "OS2", "MISC"]
EXTENSIONS = [".ZIP"] * 6 + [".ARJ", ".LZH", ".TXT", ".EXE", ".RAR"]
WORDS = ("shareware utility game editor viewer terminal program archive "
         "disk manager text tool graphics sound driver network door font "
         "virus scanner update patch demo source docs for DOS Windows OS/2 "
         "fast small new improved version release freeware commercial "
         "registered full complete multi node mail reader tosser packer "
         "compiler library assembler debugger menu batch file list sorter").split()


def description_pool(rng, size=4096):
    """Descriptions of 3 to 9 words; none starts with a bracket or blank."""
    pool = []
    for _ in range(size):
        words = [rng.choice(WORDS) for _ in range(rng.randint(3, 9))]
        text = " ".join(words)
        pool.append(text[0].upper() + text[1:] + ", v" + str(rng.randint(1, 9)) +
                    "." + str(rng.randint(0, 99)).zfill(2))
    return pool


def file_names(rng, count):
    """count distinct 8.3 names such as UTIL17.ZIP, in a seeded order."""
    names = []
    seen = set()
    serial = 0
    while len(names) < count:
        serial += 1
        base = (rng.choice(TOPICS) + str(serial))[:8]
        name = base + rng.choice(EXTENSIONS)
        if name not in seen:
            seen.add(name)
            names.append(name)
    return names
