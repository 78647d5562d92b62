#!/usr/bin/env python3
"""Checks the program's database loading and file lookups against an independent model.

The model here parses the database text with Python's own splitting and computes file
signatures with zlib's CRC-32; the program's side is database_probe.exe (run under Wine), which
goes through the same code as the scanner. Databases and files are made afresh for every run
from fixed seeds, in a temporary folder.

  reference_check.py --runner build/win64/wine-run.sh --probe build/win64/bin/database_probe.exe \\
      [--make-samples build/win64/bin/make_samples.exe --shipped data/HVX.EVD] [--seed N --rounds N]

With --database FILE [--files F ...] it compares one given database and set of files instead.
"""
import argparse
import os
import random
import subprocess
import sys
import tempfile
import zlib

POSITIONS = [512, 1024, 2048, 3000, 4096, 5000, 6000, 7000, 8192, 9000, 10000, 11000,
             12288, 13000, 14000, 15000, 16384, 17000, 18000, 19000, 20480, 21000, 22000, 23000]


def file_signature(path):
    """The file signature, or b'' when the file cannot be read (missing, a folder)."""
    try:
        with open(path, "rb") as f:
            head = f.read(23000)
    except OSError:
        return b""
    values = [head[p - 1] if p <= len(head) else 0 for p in POSITIONS]
    return ("%X" % zlib.crc32("".join(str(v) for v in values).encode())).encode()


def parse_database(text):
    entries = []
    for line in text.split(b"\r\n")[1:]:
        fields = line.split(b";")
        if len(fields) >= 2:
            entries.append((fields[0], fields[1]))
    return entries


def model(database, paths):
    entries = parse_database(database)
    last, results = b"", []
    for path in paths:
        signature = file_signature(path)
        found = False
        for name, listed in entries:
            if listed == signature:
                last, found = name, True
                break
        results.append((found, last, signature))
    return entries, results


def unhex(text):
    return b"" if text == "-" else bytes.fromhex(text)


def run_probe(args, database_arg, paths, cwd):
    """Runs the probe on a database and files; returns (load result, entries, lookups)."""
    list_path = os.path.join(cwd, "probe-list.txt")
    with open(list_path, "wb") as f:
        f.write(b"".join(p.encode() + b"\r\n" for p in paths))
    done = subprocess.run([args.runner, args.probe, "check", database_arg, "probe-list.txt"], cwd=cwd,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
    if done.returncode != 0:
        raise RuntimeError("probe failed (%d): %s" % (done.returncode, done.stderr.decode(errors="replace")))
    load, entries, lookups = None, [], []
    for line in done.stdout.decode("ascii").splitlines():
        parts = line.strip().split(" ")
        if parts[0] == "LOAD":
            load = parts[1]
        elif parts[0] == "E":
            entries.append((unhex(parts[1]), unhex(parts[2])))
        elif parts[0] == "F":
            lookups.append((parts[1] == "1", unhex(parts[2]), unhex(parts[3])))
    return load, entries, lookups


def compare(label, args, database, database_arg, paths, cwd, local_paths=None):
    """Compares probe and model; returns a list of differences (empty when they agree)."""
    load, entries, lookups = run_probe(args, database_arg, paths, cwd)
    want_entries, want_lookups = model(database, local_paths or [os.path.join(cwd, p) for p in paths])
    problems = []
    if load != "Loaded":
        problems.append("%s: load result %s" % (label, load))
    if entries != want_entries:
        first = next((i for i, (a, b) in enumerate(zip(entries, want_entries)) if a != b),
                     min(len(entries), len(want_entries)))
        problems.append("%s: %d entries, model %d; first difference at %d: %r / %r" % (
            label, len(entries), len(want_entries), first,
            entries[first] if first < len(entries) else None,
            want_entries[first] if first < len(want_entries) else None))
    for i, (got, want) in enumerate(zip(lookups, want_lookups)):
        if got != want:
            problems.append("%s: lookup %d (%s): program %r, model %r" % (label, i, paths[i], got, want))
    if len(lookups) != len(want_lookups):
        problems.append("%s: %d lookups, model %d" % (label, len(lookups), len(want_lookups)))
    return problems, len(entries), len(lookups)


# --- generated rounds -------------------------------------------------------------------------

SIZES = [0, 1, 511, 512, 513, 1024, 2500, 2999, 3000, 22999, 23000, 23001, 40000]


def make_files(rng, folder, count):
    """Files of assorted sizes; their sampled bytes come from small sets so that joined digit
    texts collide now and then. Returns relative paths, with a missing file and a folder."""
    os.makedirs(os.path.join(folder, "sub"), exist_ok=True)
    paths = []
    for i in range(count):
        size = rng.choice(SIZES) if rng.random() < 0.6 else rng.randrange(0, 30000)
        data = bytearray(rng.getrandbits(8) for _ in range(min(size, 600)))
        data += bytes(max(0, size - len(data)))
        palette = rng.choice([[0], [1, 12, 23, 3], [255, 0, 77], list(range(256))])
        for p in POSITIONS:
            if p <= size:
                data[p - 1] = rng.choice(palette)
        name = "file %03d.bin" % i if i % 5 == 0 else "f%03d.dat" % i
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        paths.append(name)
    paths += ["missing.bin", "sub", "sub\\nothing.bin"]
    rng.shuffle(paths)
    return paths


NAME_PARTS = [b"WORM", b"TH", b"VGEN", b"W32", b"BDS", b"DROP", b"A", b"1", b"X y", b"\xc4\xe9", b""]
NOISE = b"ABCDEF0123456789abcdef;; \t\r\n\x00\xe9x"


def make_lines(rng, signatures, entries):
    """Database lines around known signatures, with every kind of line the format allows."""
    lines = []
    for i in range(entries):
        name = b".".join(rng.choice(NAME_PARTS) for _ in range(rng.randrange(1, 4))) + b"%d" % i
        signature = rng.choice(signatures) if signatures and rng.random() < 0.7 else b"%X" % rng.getrandbits(32)
        kind = rng.random()
        if kind < 0.55:
            lines.append(name + b";" + signature)
        elif kind < 0.62:
            lines.append(name + b";" + signature.lower())
        elif kind < 0.66:
            lines.append(name + b";0" + signature)
        elif kind < 0.70:
            lines.append(name + b";" + signature + b" ")
        elif kind < 0.74:
            lines.append(name + b";" + signature + b";extra;" + name)
        elif kind < 0.77:
            lines.append(name + b";")
        elif kind < 0.82:
            lines.append(b"")
        elif kind < 0.87:
            lines.append(name)
        else:
            lines.append(bytes(rng.choice(NOISE) for _ in range(rng.randrange(0, 24))))
    return lines


def make_database(rng, lines, lf_only_allowed=True):
    title = rng.choice([b"Halvex - External Virus Database", b"", b"TITLE;LOOKS;LIKE;AN;ENTRY", b"t\rx\ny"])
    separator = b"\n" if lf_only_allowed and rng.random() < 0.08 else b"\r\n"
    text = separator.join([title] + lines)
    if rng.random() < 0.5:
        text += separator
    return text


def generated_rounds(args):
    problems, rounds, total_entries, total_lookups = [], 0, 0, 0
    for r in range(args.rounds):
        seed = args.seed + r
        rng = random.Random(seed)
        # The last round is large: entries far past 32767, the matching ones at the end.
        big = r == args.rounds - 1
        with tempfile.TemporaryDirectory(prefix="ova-dbref-") as folder:
            paths = make_files(rng, folder, 60 if not big else 25)
            signatures = [file_signature(os.path.join(folder, p)) for p in paths]
            if big:
                lines = [b"FILL.%d;%X" % (i, rng.getrandbits(32)) for i in range(40000)]
                lines += make_lines(rng, signatures, 300)
            else:
                lines = make_lines(rng, signatures, rng.randrange(0, 400))
            database = make_database(rng, lines, lf_only_allowed=not big)
            with open(os.path.join(folder, "HVX.EVD"), "wb") as f:
                f.write(database)
            found, entries, lookups = compare("seed %d" % seed, args, database, "HVX.EVD", paths, folder)
            problems += found
            rounds += 1
            total_entries += entries
            total_lookups += lookups
    print("generated: %d rounds, %d entries, %d lookups" % (rounds, total_entries, total_lookups))
    return problems


def shipped_samples(args):
    """The samples the generator writes, against the shipped database lines."""
    problems = []
    with open(args.shipped, "rb") as f:
        shipped = f.read()
    shipped_lines = set(shipped.split(b"\r\n")[1:])
    with tempfile.TemporaryDirectory(prefix="ova-samples-") as folder:
        done = subprocess.run([args.runner, args.make_samples, "samples"], cwd=folder, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=300)
        if done.returncode != 0:
            return ["make_samples failed: %s" % done.stderr.decode(errors="replace")]
        files = []
        for line in done.stdout.decode().splitlines():
            file_name, entry = line.split()
            files.append(os.path.join("samples", file_name))
            name, signature = entry.encode().split(b";")
            computed = file_signature(os.path.join(folder, "samples", file_name))
            if computed != signature:
                problems.append("sample %s: generator says %s, zlib %s" % (file_name, signature, computed))
            if name + b";" + computed not in shipped_lines:
                problems.append("sample %s: line %s;%s not in the shipped database" % (file_name, name, computed))
        if len(files) < 5:
            problems.append("only %d samples written" % len(files))
        with open(os.path.join(folder, "HVX.EVD"), "wb") as f:
            f.write(shipped)
        found, _, lookups = compare("shipped", args, shipped, "HVX.EVD", files, folder)
        problems += found
        _, want = model(shipped, [os.path.join(folder, p) for p in files])
        if not all(hit for hit, _, _ in want):
            problems.append("a sample is not found in the shipped database")
    print("shipped: %d samples checked" % len(files))
    return problems


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runner", required=True, help="runs a Windows program (wine-run.sh)")
    parser.add_argument("--probe", required=True)
    parser.add_argument("--make-samples")
    parser.add_argument("--shipped")
    parser.add_argument("--seed", type=int, default=int(os.environ.get("OVA_REFERENCE_SEED", "1")))
    parser.add_argument("--rounds", type=int, default=8)
    parser.add_argument("--database", help="compare this database instead of generated ones")
    parser.add_argument("--files", nargs="*", default=[])
    args = parser.parse_args()
    for name in ("runner", "probe", "make_samples", "shipped"):
        if getattr(args, name):
            setattr(args, name, os.path.abspath(getattr(args, name)))

    if args.database:
        with open(args.database, "rb") as f:
            database = f.read()
        with tempfile.TemporaryDirectory(prefix="ova-dbref-") as folder:
            problems, entries, lookups = compare(
                args.database, args, database, windows_path(args.database),
                [windows_path(p) for p in args.files], folder, local_paths=args.files)
        print("%s: %d entries, %d lookups" % (args.database, entries, lookups))
    else:
        problems = generated_rounds(args)
        if args.make_samples and args.shipped:
            problems += shipped_samples(args)

    for p in problems[:40]:
        print("DIFFERENCE " + p)
    print("%d passed, %d failed" % (0 if problems else 1, 1 if problems else 0))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
