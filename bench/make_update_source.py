#!/usr/bin/env python3
"""Makes the update benchmark's source: FOLDER/source/HVX.EVD of COUNT entries, its HVX.EVD.sig
(version 1) and FOLDER/HVX.KEY, with a key made for this build (kept in FOLDER, never in the tree).

  make_update_source.py FOLDER COUNT
"""
import os
import pathlib
import random
import subprocess
import sys

TOOL = pathlib.Path(__file__).resolve().parents[1] / "tools" / "sign_database.py"
KINDS = ["WORM", "TH", "VGEN", "W32", "BDS", "WGEN", "SPYWARE", "DR", "EXPLOIT", "MGEN"]


def main(folder, count):
    folder = pathlib.Path(folder)
    (folder / "source").mkdir(parents=True, exist_ok=True)
    if not (folder / "maker.pem").exists():
        subprocess.run([sys.executable, str(TOOL), "keygen", str(folder / "maker.pem"), str(folder / "HVX.KEY")], check=True)
    rng = random.Random(2463534242)
    lines = ["Halvex - External Virus Database"]
    for i in range(count):
        lines.append("%s.%s.%d;%X" % (rng.choice(KINDS), "".join(rng.choice("ABCDEFGHIJKLMNOPQRSTUVWXYZ") for _ in range(rng.randint(4, 12))),
                                      i, rng.getrandbits(32) | 0x10000000))
    (folder / "source" / "HVX.EVD").write_bytes(("\r\n".join(lines) + "\r\n").encode("ascii"))
    subprocess.run([sys.executable, str(TOOL), "sign", str(folder / "maker.pem"), str(folder / "source" / "HVX.EVD"), "1"],
                   check=True)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], int(sys.argv[2]))
