#!/usr/bin/env python3
"""A wininet.dll planted beside a copy of ovanscan (a portable copy unpacked into Downloads) is
never loaded: a web update loads the system's WinINet and works.

Wine loads its own WinINet whatever lies beside a program; told to prefer a DLL it finds
(OVA_DLL_OVERRIDES), it loads as Windows does, and a DLL loaded by its bare name would be the
planted one. The planted DLL leaves planted.txt beside itself when it is loaded.

  system_dll_e2e.py --runner build/win64/wine-run.sh --ovanscan build/win64/bin/ovanscan.exe
                    --planted build/win64/planted/wininet.dll
"""
import argparse
import functools
import http.server
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import threading

ROOT = pathlib.Path(__file__).resolve().parents[2]
SIGN = ROOT / "tools" / "sign_database.py"
FAILURES = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        FAILURES.append(what)


def database(entries):
    lines = ["Halvex - External Virus Database"] + ["W32.UPDATE.TEST.%d;%X" % (i, 0x10000000 + i) for i in range(entries)]
    return ("\r\n".join(lines) + "\r\n").encode()


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runner", required=True)
    parser.add_argument("--ovanscan", required=True)
    parser.add_argument("--planted", required=True)
    args = parser.parse_args()
    environment = dict(os.environ, OVA_DLL_OVERRIDES="wininet=n,b")

    def run(program, *arguments):
        done = subprocess.run([os.path.abspath(args.runner), *arguments], cwd=str(program), env=environment,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
        return done.returncode, done.stdout.decode("utf-8", "replace")

    with tempfile.TemporaryDirectory(prefix="ova-planted-") as tmp:
        tmp = pathlib.Path(tmp)
        # The planted DLL is live: loaded by its path, it leaves its mark.
        control = tmp / "control"
        control.mkdir()
        shutil.copy(args.planted, control / "wininet.dll")
        run(control, "rundll32.exe", windows_path(control / "wininet.dll") + ",Missing")
        check((control / "planted.txt").exists(), "the planted DLL, loaded by its path, leaves planted.txt")

        subprocess.run([sys.executable, str(SIGN), "keygen", str(tmp / "maker.pem"), str(tmp / "maker.pub")], check=True)
        program = tmp / "program"
        program.mkdir()
        shutil.copy(args.ovanscan, program / "ovanscan.exe")
        shutil.copy(args.planted, program / "wininet.dll")
        (program / "HVX.EVD").write_bytes(database(10))
        (program / "HVX.KEY").write_bytes((tmp / "maker.pub").read_bytes())
        source = tmp / "source"
        source.mkdir()
        (source / "HVX.EVD").write_bytes(database(12))
        subprocess.run([sys.executable, str(SIGN), "sign", str(tmp / "maker.pem"), str(source / "HVX.EVD"), "2"],
                       check=True)
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=str(source)))
        threading.Thread(target=server.serve_forever, daemon=True).start()
        try:
            code, out = run(program, str(program / "ovanscan.exe"), "--update=http://127.0.0.1:%d/" % server.server_address[1])
        finally:
            server.shutdown()
        check(not (program / "planted.txt").exists(), "the wininet.dll beside ovanscan is not loaded")
        check(code == 0 and "updated to version 2: 12 signatures" in out,
              "the system's WinINet fetches the update (%d: %s)" % (code, out.strip()))
        check((program / "HVX.EVD").read_bytes() == (source / "HVX.EVD").read_bytes(), "HVX.EVD is the new database")
    print("system_dll_e2e: %d failure(s)" % len(FAILURES))
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
