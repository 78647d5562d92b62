#!/usr/bin/env python3
"""Checks the include arrows of the product code against the layers of ARCHITECTURE.md.

  base <- engine, ui <- scan, remedies, report <- shell, checksum, console   (data: the sample generator)

Every #include "dir/file" of a product folder must point into the same folder or a lower layer;
within the middle layer, scan/ (the scan run) may use remedies/ and report/, report/ may use
remedies/ and scan/scan_state.h, and remedies/ uses neither. ui/ and remedies/ never meet; the
console front end uses no window (ui/, shell/). No
module (a .h with its .cpp and _win32.cpp) may reach itself again through the includes of
others. Prints the arrows between folders; exits 1 on a violation.
"""
import collections
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
LAYER = {"base": 0, "engine": 1, "ui": 1, "scan": 2, "remedies": 2, "report": 2, "data": 2, "guard": 2, "update": 2, "shell": 3, "checksum": 3, "console": 3}
# Arrows inside the middle layer that are allowed: (from, to) folders, or (from, file).
SIDEWAYS = {("scan", "remedies"), ("scan", "report"), ("report", "remedies"), ("report", "scan/scan_state.h")}
NEVER = {("ui", "remedies"), ("remedies", "ui"), ("engine", "ui"), ("ui", "engine"), ("console", "ui"),
         ("console", "shell"), ("guard", "ui")}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def module(path):
    stem = re.sub(r"_win32$", "", pathlib.PurePosixPath(path).stem)
    return f"{pathlib.PurePosixPath(path).parent}/{stem}"


def main():
    files = sorted(p for d in LAYER for p in (ROOT / d).glob("**/*") if p.suffix in (".h", ".cpp"))
    problems, arrows = [], collections.Counter()
    graph = collections.defaultdict(set)
    for f in files:
        rel = f.relative_to(ROOT).as_posix()
        src = rel.split("/")[0]
        for target in INCLUDE.findall(f.read_text(encoding="utf-8", errors="replace")):
            dst = target.split("/")[0]
            if dst not in LAYER:
                problems.append(f"{rel}: includes {target}, outside the product folders")
                continue
            if dst != src:
                arrows[(src, dst)] += 1
                allowed = LAYER[dst] < LAYER[src] or (src, dst) in SIDEWAYS or (src, target) in SIDEWAYS
                if not allowed or (src, dst) in NEVER:
                    problems.append(f"{rel}: includes {target} ({src} may not use {dst})")
            if module(target) != module(rel):
                graph[module(rel)].add(module(target))
    for (src, dst) in NEVER:
        cmake = ROOT / src / "CMakeLists.txt"
        if cmake.exists() and re.search(rf"target_link_libraries\([^)]*\b{dst}\b", cmake.read_text()):
            problems.append(f"{src}/CMakeLists.txt links {dst}")

    # Cycles between modules: a depth-first search that reports each back edge once.
    state, stack = {}, []

    def visit(node):
        state[node] = 1
        stack.append(node)
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == 1:
                problems.append("include cycle: " + " -> ".join(stack[stack.index(nxt):] + [nxt]))
            elif nxt not in state:
                visit(nxt)
        stack.pop()
        state[node] = 2

    for node in sorted(graph):
        if node not in state:
            visit(node)

    for (src, dst), n in sorted(arrows.items(), key=lambda a: (LAYER[a[0][0]], a[0])):
        print(f"{src:9} -> {dst:9} {n:3} includes")
    for p in problems:
        print("PROBLEM", p)
    print("layers: ok" if not problems else f"layers: {len(problems)} problem(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
