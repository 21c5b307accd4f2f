"""The BBS of the letter-case benchmark: thousands of file areas that the log
names in upper case (D:\\FILES\\AREA0001\\), as a DOS BBS writes them. The run
over host names of the same spelling (live/) is the measure for the run over
lower-case host names (lower/: files/area0001/files.bbs), the usual case for
lists kept on a Linux file system.

Kept apart from gen.py, with a stamp of its own, so that this small build
never makes the large scenarios be built again.
"""

import hashlib
import json
import os
import random
import shutil

import gen_tordlc

SOURCES = ["gen_case.py", "gen_tordlc.py", "genlib.py"]


def lower_name(rel):
    """The host name of a list in lower/: every component in lower case."""
    return rel.lower()


def _generator_id(scale):
    h = hashlib.sha256(repr(scale).encode())
    here = os.path.dirname(os.path.abspath(__file__))
    for name in SOURCES:
        with open(os.path.join(here, name), "rb") as f:
            h.update(f.read())
    return h.hexdigest()


def _build(root, scale):
    shutil.rmtree(root, ignore_errors=True)
    dirs = max(40, round(4000 * scale))
    info = gen_tordlc.generate(root, random.Random(6), dirs, 20, gen_tordlc.spread_plan(20),
                               dirs * 30, False, ["01"])
    # The same BBS directory (configurations and log) beside the lower-case areas.
    shutil.copytree(os.path.join(root, "live", "c", "TORVEL"),
                    os.path.join(root, "lower", "c", "TORVEL"))
    os.makedirs(os.path.join(root, "lower", "d"), exist_ok=True)
    return info


def ensure(work, scale, log=print):
    """The manifest of the case scenario under work/tordlc-case, built when needed."""
    root = os.path.join(work, "tordlc-case")
    stamp = os.path.join(work, "tordlc-case.json")
    wanted = _generator_id(scale)
    if os.path.exists(stamp):
        with open(stamp) as f:
            info = json.load(f)
        if info.get("generator") == wanted:
            return info
        os.remove(stamp)
    info = _build(root, scale)
    info["generator"] = wanted
    log("generated tordlc-case   (%d areas)" % info["dirs"])
    with open(stamp + ".tmp", "w") as f:
        json.dump(info, f, indent=1)
    os.replace(stamp + ".tmp", stamp)
    return info
