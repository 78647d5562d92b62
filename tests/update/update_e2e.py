#!/usr/bin/env python3
"""ovanscan --update under Wine, from outside: a folder source and web servers on 127.0.0.1.

Each case runs ovanscan.exe from a program folder of its own (the program, HVX.EVD, HVX.KEY with
a key made for this run) and checks the exit code, the reason, and that a refused update leaves
HVX.EVD, HVX.EVD.sig and HVX.EVD.bak as they were, with no temporary file left behind. Also: the
highest version installed (HVX.VER) holds after HVX.EVD.sig is deleted, downloads are capped, and
two updates at once take turns.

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
        if self.path.startswith("/endless/") and self.path.endswith("/HVX.EVD"):
            self.send_endless()
            return
        if self.path.startswith("/huge/") and self.path.endswith("/HVX.EVD"):
            # Announces far more than any database is (beyond 32 bits too), and sends nothing.
            self.send_response(200)
            self.send_header("Content-Length", str(5 * 1024 ** 3 + 3))
            self.end_headers()
            self.wfile.flush()
            self.server.released.wait(60)
            self.close_connection = True
            return
        if self.path.startswith("/held/") and self.path.endswith("/HVX.EVD"):
            # Half of the file, then the rest once the test releases it.
            data = (pathlib.Path(self.directory) / self.path[len("/held/"):]).read_bytes()
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data[: len(data) // 2])
            self.wfile.flush()
            self.server.held.set()
            self.server.released.wait(120)
            self.wfile.write(data[len(data) // 2:])
            return
        for prefix in ("/endless/", "/huge/", "/held/"):
            if self.path.startswith(prefix):  # the signature file of these comes whole
                self.path = "/" + self.path[len(prefix):]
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


    def send_endless(self):
        """A body without a length that never ends: bytes until the client goes, bounded by a
        count and a time so the test ends whatever the client does."""
        self.send_response(200)
        self.end_headers()
        block = b"Z" * (1024 * 1024)
        started = time.monotonic()
        try:
            for _ in range(1024):  # 1 GiB at most, twice the cap
                self.wfile.write(block)
                if time.monotonic() - started > 240:
                    break
        except (BrokenPipeError, ConnectionResetError):
            pass
        self.close_connection = True


def serve(folder):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=str(folder)))
    server.held, server.released = threading.Event(), threading.Event()
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def make_live_runner(tmp, runner):
    """The runner without its output file: the program's output comes through as it is written
    (the caller reads lines as they come and never waits for the pipe's end, which Wine's helper
    processes may hold open)."""
    text = pathlib.Path(runner).read_text()
    head = text.split('out="$(mktemp)"')[0]
    live = tmp / "live-run.sh"
    live.write_text(head + 'exec "$WINELOADER" "$@"\n')
    live.chmod(0o755)
    return live


class Live:
    """ovanscan started from the program folder, its output read line by line meanwhile."""

    def __init__(self, runner, program, *arguments):
        self.lines, self.seen = [], threading.Condition()
        self.process = subprocess.Popen([str(runner), str(program / "ovanscan.exe"), *arguments], cwd=str(program),
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            with self.seen:
                self.lines.append(line.decode("utf-8", "replace"))
                self.seen.notify_all()

    def wait_for_line(self, text, seconds):
        with self.seen:
            return self.seen.wait_for(lambda: any(text in line for line in self.lines), seconds)

    def finish(self, seconds):
        try:
            code = self.process.wait(seconds)
        except subprocess.TimeoutExpired:
            self.process.kill()
            code = self.process.wait()
        # What was written before the end is in the pipe already; the reader takes it.
        with self.seen:
            self.seen.wait_for(lambda: any("HVX.EVD: " in line or " failed: " in line for line in self.lines), 10)
            return code, "".join(self.lines)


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

        def run(*arguments, cwd=program):
            done = subprocess.run([args.runner, str(program / "ovanscan.exe"), *arguments], cwd=str(cwd),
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

        # HVX.VER remembers the highest version installed.
        check((program / "HVX.VER").read_bytes() == b"version=6\r\n", "HVX.VER holds version 6")

        # HVX.EVD.sig taken away (as the old installer and start-up restore did): an old signed
        # database is still refused through HVX.VER.
        (program / "HVX.EVD.sig").unlink()
        before = state()
        code, out = run("--update=" + web + "v3/")
        check(code == 2 and "older than version 6 installed before (HVX.VER): refused" in out,
              "an old signed database after the .sig was deleted is refused (%d: %s)" % (code, out.strip()))
        check(state() == before, "the refused old database changed nothing")
        check((program / "HVX.VER").read_bytes() == b"version=6\r\n", "HVX.VER still holds version 6")
        no_temporary_files("the refused old database")
        shutil.copy(withsample / "HVX.EVD.sig", program / "HVX.EVD.sig")

        # A server that never stops sending, and one that announces more than any database is:
        # refused at the cap, nothing left behind. A killed update's temporary file goes with the
        # next update; another writer's is not taken.
        offer("endlessdb", 2000, 7)
        (program / "HVX0BADF00D.tmp").write_bytes(b"left by a killed update")
        (program / "alw00000001.tmp").write_bytes(b"not an update's")
        for what, source in (("a server that never stops sending", web + "endless/endlessdb/"),
                             ("a length beyond any database", web + "huge/endlessdb/")):
            before = state()
            code, out = run("--update=" + source)
            # A 32-bit process may find no room for the text before the cap: refused all the same.
            refused = "larger than 512 MiB" in out or "it does not fit in memory" in out
            check(code == 2 and refused and "the database was not changed" in out,
                  "%s: refused at the cap (%d: %s)" % (what, code, out.strip()))
            check(state() == before, what + ": the database, its .sig and the backup are untouched")
            check(not (program / "HVX0BADF00D.tmp").exists(), what + ": the killed update's file is gone")
            check((program / "alw00000001.tmp").exists(), what + ": another writer's file stays")
        (program / "alw00000001.tmp").unlink()
        no_temporary_files("after the refusals at the cap")

        # Two updates at once. The first holds the lock while its download is held half way; the
        # second says it waits, and goes on once the first has ended: a newer one installs after
        # it, an older one is refused and never overwrites the newer.
        for name, version in (("v9", 9), ("v10", 10), ("v11", 11), ("v12", 12)):
            offer(name, 1000, version)
        live = make_live_runner(tmp, args.runner)
        for first, second, expect_second, final in (
                ("v9", "v10", (0, "updated to version 10"), "v10"),
                ("v12", "v11", (2, "older than the installed version 12"), "v12")):
            server.held.clear()
            server.released.clear()
            a = Live(live, program, "--update=" + web + "held/" + first + "/")
            check(server.held.wait(120), "%s then %s: the first update is half way" % (first, second))
            b = Live(live, program, "--update=" + web + second + "/")
            waited = b.wait_for_line("waiting for another update of HVX.EVD to end", 120)
            check(waited, "%s then %s: the second update waits for the first" % (first, second))
            server.released.set()
            code_a, out_a = a.finish(300)
            code_b, out_b = b.finish(300)
            check(code_a == 0 and ("updated to version %s" % first[1:]) in out_a,
                  "%s then %s: the first installs (%d: %s)" % (first, second, code_a, out_a.strip()))
            check(code_b == expect_second[0] and expect_second[1] in out_b,
                  "%s then %s: the second (%d: %s)" % (first, second, code_b, out_b.strip()))
            check((program / "HVX.EVD").read_bytes() == (tmp / "sources" / final / "HVX.EVD").read_bytes() and
                  (program / "HVX.EVD.sig").read_bytes() == (tmp / "sources" / final / "HVX.EVD.sig").read_bytes(),
                  "%s then %s: %s is installed with its own .sig" % (first, second, final))
            check((program / "HVX.VER").read_bytes() == ("version=%s\r\n" % final[1:]).encode(),
                  "%s then %s: HVX.VER holds %s" % (first, second, final[1:]))
            no_temporary_files("%s then %s" % (first, second))

        # A relative folder remembered in HVX.UPD is beside the program, as the window means it,
        # whatever the current folder.
        offer("v13", 1000, 13)
        (program / "HVX.UPD").write_bytes(b"..\\sources\\v13\r\n")
        elsewhere = tmp / "elsewhere"
        elsewhere.mkdir()
        code, out = run("--update", cwd=elsewhere)
        check(code == 0 and "updated to version 13" in out,
              "a relative remembered source is beside the program (%d: %s)" % (code, out.strip()))

        server.shutdown()
    print("update_e2e: %d failure(s)" % len(FAILURES))
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
