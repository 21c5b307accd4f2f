#!/usr/bin/env python3
"""Seeded generator of the benchmark BBS.

    python3 bench/gen.py --scale 0.01 --out bench/work/scale-0.01

builds one directory per scenario (tordlc-scan, tordlc-lists, reqenlist,
reqimport) and manifest.json with the counts a correct run must produce.
The same scale gives the same files every time. An existing, complete build
of the same generator and scale is kept as it is.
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
import gen_tordlc  # noqa: E402

SOURCES = ["gen.py", "genlib.py", "gen_tordlc.py", "gen_req.py"]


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
    }


def generator_id(scale):
    h = hashlib.sha256(repr(scale).encode())
    here = os.path.dirname(os.path.abspath(__file__))
    for name in SOURCES:
        with open(os.path.join(here, name), "rb") as f:
            h.update(f.read())
    return h.hexdigest()


def build(out, scale, log=print):
    """Builds every scenario into out and returns the manifest."""
    size = sizes(scale)
    manifest = {"scale": scale, "sizes": size}
    steps = [
        ("tordlc-scan", 1, lambda root, rng: gen_tordlc.generate(
            root, rng, size["scan_dirs"], 1000, gen_tordlc.skewed_plan(size["scan_downloads"]),
            size["scan_lines"], False, ["01", "02"])),
        ("tordlc-lists", 2, lambda root, rng: gen_tordlc.generate(
            root, rng, size["lists"], size["list_files"],
            gen_tordlc.spread_plan(size["list_files"]), size["lists"] * 30, True, ["01"])),
        ("reqenlist", 3, lambda root, rng: gen_req.generate_enlist(
            root, rng, size["enlist_dirs"], size["enlist_records"])),
        ("reqimport", 4, lambda root, rng: gen_req.generate_import(
            root, rng, size["import_lines"], 100, 1)),
    ]
    for name, seed, make in steps:
        started = time.monotonic()
        root = os.path.join(out, name)
        shutil.rmtree(root, ignore_errors=True)
        manifest[name] = make(root, random.Random(seed))
        log("generated %-13s in %6.1f s" % (name, time.monotonic() - started))
    return manifest


def ensure(out, scale, log=print):
    """The manifest of a complete build at out, building it first when needed."""
    stamp = os.path.join(out, "manifest.json")
    wanted = generator_id(scale)
    if os.path.exists(stamp):
        with open(stamp) as f:
            manifest = json.load(f)
        if manifest.get("generator") == wanted:
            return manifest
    os.makedirs(out, exist_ok=True)
    if os.path.exists(stamp):
        os.remove(stamp)
    manifest = build(out, scale, log)
    manifest["generator"] = wanted
    with open(stamp + ".tmp", "w") as f:
        json.dump(manifest, f, indent=1)
    os.replace(stamp + ".tmp", stamp)
    return manifest


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--scale", type=float, default=1.0)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    manifest = ensure(args.out, args.scale)
    print(json.dumps({k: v for k, v in manifest.items() if k != "generator"}, indent=1))


if __name__ == "__main__":
    main()
