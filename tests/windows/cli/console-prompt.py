#!/usr/bin/env python3
# WINE_RUN CLI: nrvsqldivevi-cli.exe asks for the SQL Server password at a
# console, here Wine's console on a pseudo-terminal: the prompt shows, what is
# typed is not echoed, and the run goes on with it (to the registration of the
# temporary data source, which this prefix has no driver for: status 2).
import os
import pty
import re
import select
import sys
import tempfile
import time

wine_run, cli = sys.argv[1], sys.argv[2]
with tempfile.NamedTemporaryFile("wb", suffix=".sql", delete=False) as script:
    script.write(b"SELECT 1;\r\n")
argv = [wine_run, cli, "--server", "db01", "--database", "Norvanta", "--user", "sa",
        "Z:" + script.name]
pid, fd = pty.fork()
if pid == 0:
    os.execvp(argv[0], argv)

raw = b""


def screen():
    # What the console shows, without its cursor and erase sequences.
    return re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", raw)


def read(until=None, timeout=20.0):
    global raw
    end = time.time() + timeout
    while time.time() < end:
        ready, _, _ = select.select([fd], [], [], 0.2)
        if not ready:
            continue
        try:
            data = os.read(fd, 4096)
        except OSError:
            return False
        if not data:
            return False
        raw += data
        if until is not None and until in screen():
            return True
    return False


failures = []
if not read(b"Password for sa:"):
    failures.append("no prompt")
# Wine's console switches its input mode just around the prompt; typing
# comes a moment later, as a person's would.
time.sleep(1)
os.write(fd, b"hunter2\r")
read()
for _ in range(300):
    done, status = os.waitpid(pid, os.WNOHANG)
    if done:
        break
    time.sleep(0.1)
else:
    os.kill(pid, 9)
    _, status = os.waitpid(pid, 0)
    failures.append("the program did not end")
os.unlink(script.name)
shown = screen()
if b"hunter2" in shown:
    failures.append("the password was echoed")
if b"Unable to connect to the database you specified" not in shown:
    failures.append("the run did not go on after the password")
if os.waitstatus_to_exitcode(status) != 2:
    failures.append(f"exit status {os.waitstatus_to_exitcode(status)}, not 2")
if failures:
    print("; ".join(failures))
    print(repr(shown))
    sys.exit(1)
