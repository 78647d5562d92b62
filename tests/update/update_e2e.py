#!/usr/bin/env python3
"""ovanscan --update under Wine, from outside: a folder source and web servers on 127.0.0.1.

Each case runs ovanscan.exe from a program folder of its own (the program, HVX.EVD, HVX.KEY with
a key made for this run) and checks the exit code, the reason, and that a refused update leaves
HVX.EVD, HVX.EVD.sig and HVX.EVD.bak as they were, with no temporary file left behind.

  update_e2e.py --runner build/win64/wine-run.sh --ovanscan build/win64/bin/ovanscan.exe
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
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]
SIGN = ROOT / "tools" / "sign_database.py"
FAILURES = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        FAILURES.append(what)


def database(entries, title="Halvex - External Virus Database"):
    return ("\r\n".join([title] + ["W32.UPDATE.TEST.%d;%X" % (i, 0x10000000 + i) for i in range(entries)]) + "\r\n").encode()


def sign(private, path, version):
    subprocess.run([sys.executable, str(SIGN), "sign", str(private), str(path), str(version)], check=True)


class Handler(http.server.SimpleHTTPRequestHandler):
    """Serves its folder; /cut/... announces the whole file and stops half way, /stall/... stops
    sending half way and waits."""

    def log_message(self, *args):
        pass

    def do_GET(self):
        for prefix, mode in (("/cut/", "cut"), ("/stall/", "stall")):
            if self.path.startswith(prefix):
                path = pathlib.Path(self.directory) / self.path[len(prefix):]
                if not path.is_file():
                    self.send_error(404)
                    return
                data = path.read_bytes()
                if path.suffix == ".sig":  # the small file comes whole
                    self.send_response(200)
                    self.send_header("Content-Length", str(len(data)))
                    self.end_headers()
                    self.wfile.write(data)
                    return
                self.send_response(200)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data[: len(data) // 2])
                self.wfile.flush()
                if mode == "stall":
                    time.sleep(8)
                self.close_connection = True
                return
        super().do_GET()


def serve(folder):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=str(folder)))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runner", required=True)
    parser.add_argument("--ovanscan", required=True)
    args = parser.parse_args()
    args.runner, args.ovanscan = os.path.abspath(args.runner), os.path.abspath(args.ovanscan)

    with tempfile.TemporaryDirectory(prefix="ova-update-") as tmp:
        tmp = pathlib.Path(tmp)
        keys = tmp / "keys"
        keys.mkdir()
        subprocess.run([sys.executable, str(SIGN), "keygen", str(keys / "maker.pem"), str(keys / "maker.pub")], check=True)
        subprocess.run([sys.executable, str(SIGN), "keygen", str(keys / "other.pem"), str(keys / "other.pub")], check=True)

        program = tmp / "program"
        program.mkdir()
        shutil.copy(args.ovanscan, program / "ovanscan.exe")
        (program / "HVX.EVD").write_bytes(database(10))
        (program / "HVX.KEY").write_bytes((keys / "maker.pub").read_bytes())

        # Sources, one folder per offer.
        def offer(name, entries, version, key="maker", tamper=False, truncate=False, signature=True):
            folder = tmp / "sources" / name
            folder.mkdir(parents=True)
            data = database(entries)
            (folder / "HVX.EVD").write_bytes(data)
            if signature:
                sign(keys / (key + ".pem"), folder / "HVX.EVD", version)
            if tamper:
                changed = bytearray(data)
                changed[len(changed) // 2] ^= 0x01
                (folder / "HVX.EVD").write_bytes(bytes(changed))
            if truncate:
                (folder / "HVX.EVD").write_bytes(data[: len(data) - 7])
            return folder

        v2 = offer("v2", 12, 2)
        offer("v3", 2000, 3)
        offer("tampered", 2000, 4, tamper=True)
        offer("wrongkey", 2000, 4, key="other")
        offer("older", 2000, 1)
        offer("truncated", 2000, 4, truncate=True)
        offer("unsigned", 2000, 4, signature=False)
        offer("shrunk", 900, 4)
        offer("empty", 0, 4)
        server = serve(tmp / "sources")
        web = "http://127.0.0.1:%d/" % server.server_address[1]

        def run(*arguments):
            done = subprocess.run([args.runner, str(program / "ovanscan.exe"), *arguments], cwd=str(program),
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
            return done.returncode, done.stdout.decode("utf-8", "replace")

        def state():
            return {name: (program / name).read_bytes() if (program / name).exists() else None
                    for name in ("HVX.EVD", "HVX.EVD.sig", "HVX.EVD.bak", "HVX.EVD.bak.sig")}

        def no_temporary_files(what):
            left = [p.name for p in program.iterdir() if p.suffix.lower() == ".tmp"]
            check(not left, what + ": no temporary file left (%s)" % left)

        # A folder source, newer: installed, the old one kept, the source remembered.
        old = (program / "HVX.EVD").read_bytes()
        code, out = run("--update=" + str(v2).replace("/", "\\"))
        check(code == 0 and "updated to version 2: 12 signatures" in out, "folder source installs version 2 (%d: %s)" % (code, out.strip()))
        check((program / "HVX.EVD").read_bytes() == (v2 / "HVX.EVD").read_bytes(), "HVX.EVD is the new database")
        check((program / "HVX.EVD.bak").read_bytes() == old, "HVX.EVD.bak is the old database")
        check((program / "HVX.EVD.sig").read_bytes() == (v2 / "HVX.EVD.sig").read_bytes(), "HVX.EVD.sig is the source's")
        check(str(v2).replace("/", "\\") in (program / "HVX.UPD").read_text(), "HVX.UPD remembers the source")
        no_temporary_files("after the update")

        code, out = run("--update")
        check(code == 0 and "already up to date (version 2)" in out, "the remembered source: already up to date (%d: %s)" % (code, out.strip()))

        # The web source, newer.
        code, out = run("--update=" + web + "v3/")
        check(code == 0 and "updated to version 3: 2000 signatures" in out, "web source installs version 3 (%d: %s)" % (code, out.strip()))
        check((program / "HVX.EVD.bak").read_bytes() == (v2 / "HVX.EVD").read_bytes(), "the backup is version 2")
        check((program / "HVX.UPD").read_text().strip() == web + "v3/", "HVX.UPD remembers the web source")

        refusals = [
            ("a tampered byte", web + "tampered/", [], "does not check"),
            ("a wrong key", web + "wrongkey/", [], "does not check"),
            ("an older version", web + "older/", [], "older than the installed version 3"),
            ("a truncated file", web + "truncated/", [], "does not check"),
            ("a server that stops mid-file", web + "cut/truncated/", [], "ended early"),
            ("a server that stalls", web + "stall/v3x/", ["--timeout=2"], "HVX.EVD.sig could not be fetched"),
            ("a missing signature", web + "unsigned/", [], "HVX.EVD.sig could not be fetched"),
            ("a missing folder", str(tmp / "nowhere"), [], "HVX.EVD.sig could not be fetched"),
            ("no server", "http://127.0.0.1:9/", ["--timeout=5"], "the server cannot be reached"),
            ("a database without entries", web + "empty/", [], "holds no signatures"),
            ("more than half removed", web + "shrunk/", [], "removes more than half of the 2000 signatures"),
        ]
        # The stalling server: the signature comes whole, the database stops half way.
        stall = tmp / "sources" / "v3x"
        shutil.copytree(tmp / "sources" / "v3", stall)
        (stall / "HVX.EVD").write_bytes(database(3000))
        sign(keys / "maker.pem", stall / "HVX.EVD", 5)
        refusals[5] = ("a server that stalls", web + "stall/v3x/", ["--timeout=2"], "no data came for 2 s")

        for what, source, extra, reason in refusals:
            before = state()
            started = time.monotonic()
            code, out = run("--update=" + source, *extra)
            check(code == 2 and reason in out and "the database was not changed" in out,
                  "%s: exit 2 with the reason (%d: %s)" % (what, code, out.strip()))
            check(state() == before, what + ": the database, its .sig and the backup are untouched")
            no_temporary_files(what)
            if what == "a server that stalls":
                check(time.monotonic() - started < 60, "the stall ends at the time limit")

        code, out = run("--update=" + web + "shrunk/", "--force")
        check(code == 0 and "updated to version 4: 900 signatures" in out, "--force accepts the shrunk database (%d: %s)" % (code, out.strip()))

        # The updated database is the one a scan uses.
        sample = tmp / "sample.bin"
        sample.write_bytes(bytes(range(256)) * 40)
        code, out = run("--signature", "--name=W32.UPDATE.FOUND", str(sample))
        line = [l for l in out.splitlines() if l.startswith("W32.UPDATE.FOUND;")][0]
        withsample = tmp / "sources" / "v5"
        withsample.mkdir()
        (withsample / "HVX.EVD").write_bytes(database(900) + (line + "\r\n").encode())
        sign(keys / "maker.pem", withsample / "HVX.EVD", 6)
        code, out = run("--update=" + web + "v5/")
        check(code == 0 and "updated to version 6" in out, "version 6 with the sample's line (%d: %s)" % (code, out.strip()))
        code, out = run(str(sample))
        check(code == 1 and "W32.UPDATE.FOUND FOUND" in out, "the scan finds the sample with the new database (%d)" % code)

        server.shutdown()
    print("update_e2e: %d failure(s)" % len(FAILURES))
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
