#!/usr/bin/env python3
"""Seeded generator of the benchmark BBS.

    python3 bench/gen.py --scale 0.01 --out bench/work/scale-0.01

builds one directory per scenario (tordlc-scan, tordlc-lists, tordlc-pairs,
tordlc-pairs0, reqenlist, reqenlist-prompts, reqimport, ticimport) and
manifest.json with the counts a correct run must produce. The same scale
gives the same files every time. An existing, complete build of a scenario by
the same generator and scale is kept as it is; only the scenarios asked for
are built.
"""

import argparse
import hashlib
import json
import os
import random
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import gen_req  # noqa: E402
import gen_tic  # noqa: E402
import gen_tordlc  # noqa: E402

SOURCES = ["genlib.py", "gen_tordlc.py", "gen_req.py", "gen_tic.py"]


def sizes(scale):
    """The scenario sizes at a scale; 1 is the full size of the benchmark."""
    def n(full, least):
        return max(least, round(full * scale))
    return {
        "scan_dirs": n(100, 2), "scan_lines": n(20_000_000, 20_000),
        "scan_downloads": n(1_000_000, 1_000),
        "lists": n(10_000, 10), "list_files": 1000,
        "enlist_dirs": n(10_000, 10), "enlist_records": n(100_000, 100),
        "import_lines": n(1_000_000, 1_000),
        "pair_dirs": n(1000, 2), "pair_dirs0": n(10, 1), "pair_downloads": n(1_500_000, 1_500),
        "pair_lines": n(2_000_000, 2_000), "tic_areas": n(100_000, 100),
    }


def generator_id(scale, name):
    """Changes with the generator's modules, the scale and the sizes."""
    h = hashlib.sha256(repr((scale, name, steps(scale)[name][0], sizes(scale))).encode())
    here = os.path.dirname(os.path.abspath(__file__))
    for source in SOURCES:
        with open(os.path.join(here, source), "rb") as f:
            h.update(f.read())
    return h.hexdigest()


def steps(scale):
    """Each scenario's directory, seed and builder."""
    size = sizes(scale)
    pairs = size["pair_dirs"] * 1000
    return {
        "tordlc-scan": (1, lambda root, rng: gen_tordlc.generate(
            root, rng, size["scan_dirs"], 1000, gen_tordlc.skewed_plan(size["scan_downloads"]),
            size["scan_lines"], False, ["01", "02"])),
        "tordlc-lists": (2, lambda root, rng: gen_tordlc.generate(
            root, rng, size["lists"], size["list_files"],
            gen_tordlc.spread_plan(size["list_files"]), size["lists"] * 30, True, ["01"])),
        "reqenlist": (3, lambda root, rng: gen_req.generate_enlist(
            root, rng, size["enlist_dirs"], size["enlist_records"])),
        "reqimport": (4, lambda root, rng: gen_req.generate_import(
            root, rng, size["import_lines"], 100, 1)),
        # pair_dirs * 1000 distinct (directory, file) pairs, and the same log
        # over a hundredth of the directories as the baseline of its memory.
        "tordlc-pairs": (5, lambda root, rng: gen_tordlc.generate(
            root, rng, size["pair_dirs"], 1000,
            gen_tordlc.skewed_plan(max(size["pair_downloads"], pairs)),
            size["pair_lines"], False, ["01"])),
        "tordlc-pairs0": (6, lambda root, rng: gen_tordlc.generate(
            root, rng, size["pair_dirs0"], 1000, gen_tordlc.skewed_plan(max(size["pair_downloads"], pairs)),
            size["pair_lines"], False, ["01"])),
        "reqenlist-prompts": (7, lambda root, rng: gen_req.generate_prompts(
            root, rng, size["enlist_dirs"], size["enlist_records"])),
        "ticimport": (8, lambda root, rng: gen_tic.generate(root, rng, size["tic_areas"])),
    }


def ensure(out, scale, names=None, log=print):
    """The manifest of the scenarios named (all by default), building those
    that are missing or were built by another generator or at another scale."""
    plan = steps(scale)
    manifest = {"scale": scale, "sizes": sizes(scale)}
    for name in names or list(plan):
        root = os.path.join(out, name)
        stamp = os.path.join(root, "manifest.json")
        wanted = generator_id(scale, name)
        if os.path.exists(stamp):
            with open(stamp) as f:
                built = json.load(f)
            if built.get("generator") == wanted:
                manifest[name] = built["info"]
                continue
        started = time.monotonic()
        shutil.rmtree(root, ignore_errors=True)
        seed, make = plan[name]
        info = make(root, random.Random(seed))
        with open(stamp + ".tmp", "w") as f:
            json.dump({"generator": wanted, "info": info}, f, indent=1)
        os.replace(stamp + ".tmp", stamp)
        manifest[name] = info
        log("generated %-17s in %6.1f s" % (name, time.monotonic() - started))
    return manifest


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--scale", type=float, default=1.0)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    print(json.dumps(ensure(args.out, args.scale), indent=1))


if __name__ == "__main__":
    main()
