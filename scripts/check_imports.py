#!/usr/bin/env python3
"""Checks what the shipped programs import.

Every shipped program (32-bit and 64-bit) may import from system DLLs only. The 32-bit programs
are the ones that run on the oldest Windows the README names, so every function they import must
be listed in scripts/oldest-windows-imports.txt, the functions known to be present there. A new
import fails the check until someone confirms it exists on that Windows and adds it (or loads it
at run time instead).

    check_imports.py [--build DIR]   (DIR: the folder holding build/; default: the repository)
"""
import argparse
import pathlib
import re
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
PROGRAMS = ["ovanantimal.exe", "ovanscan.exe", "sumprobe.exe"]
BUILDS = {"ship32": "i686-w64-mingw32-objdump", "ship64": "x86_64-w64-mingw32-objdump"}
SYSTEM_DLLS = {
    "advapi32.dll", "comctl32.dll", "comdlg32.dll", "gdi32.dll", "kernel32.dll", "msimg32.dll",
    "msvcrt.dll", "ole32.dll", "shell32.dll", "shlwapi.dll", "user32.dll",
}


def imports(objdump, exe):
    """{dll (lower case): [function, ...]} from objdump's import tables."""
    text = subprocess.run([objdump, "-p", str(exe)], check=True, capture_output=True, text=True).stdout
    table, dll = {}, None
    for line in text.splitlines():
        m = re.match(r"\s*DLL Name: (\S+)", line)
        if m:
            dll = m.group(1).lower()
            table.setdefault(dll, [])
            continue
        if dll is None:
            continue
        if not line.strip():
            continue
        m = re.match(r"\s*[0-9a-f]+\s+(\d+)\s+(\S+)\s*$", line)
        if m:
            table[dll].append(m.group(2))
        elif re.match(r"\s*[0-9a-f]+\s+(\d+)\s*$", line):
            table[dll].append("#" + line.split()[1])  # by ordinal
        elif not line.lstrip().startswith("vma:"):
            dll = None  # the next table's header
    return table


def allowed_functions():
    listed = set()
    path = ROOT / "scripts" / "oldest-windows-imports.txt"
    for raw in path.read_text().splitlines():
        line = raw.split("#", 1)[0].strip()
        if line:
            dll, function = line.split(":", 1)
            listed.add((dll.strip().lower(), function.strip()))
    return listed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=str(ROOT / "build"))
    args = parser.parse_args()
    allowed = allowed_functions()
    failures = []
    for build, objdump in BUILDS.items():
        for program in PROGRAMS:
            exe = pathlib.Path(args.build) / build / "bin" / program
            if not exe.exists():
                failures.append(f"{exe}: missing (build it with scripts/build.sh)")
                continue
            table = imports(objdump, exe)
            print(f"{build}/{program}:")
            for dll in sorted(table):
                print(f"  {dll}: {' '.join(sorted(table[dll]))}")
                if dll not in SYSTEM_DLLS:
                    failures.append(f"{build}/{program} imports from {dll}, which Windows does not ship")
                    continue
                if build != "ship32":
                    continue
                for function in table[dll]:
                    if (dll, function) not in allowed:
                        failures.append(f"{build}/{program} imports {dll}:{function}, "
                                        "not listed as present on the oldest Windows")
    if failures:
        print("\n".join(["import check FAILED:"] + ["  " + f for f in failures]))
        return 1
    print("import check: system DLLs only; the 32-bit programs import only functions of the oldest Windows")
    return 0


if __name__ == "__main__":
    sys.exit(main())
