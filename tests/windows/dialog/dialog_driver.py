"""Driving the Windows dialog program from outside under Wine: xdotool for
keys and clicks, nrv_dialog_probe.exe (a Windows program of the same prefix)
for what the controls hold, xclip for the clipboard and `wine reg` for the
saved settings. Used by dialog_test.py."""
import glob
import os
import re
import runpy
import subprocess
import time
import types

TITLE = "Norvane SQL Divevi"
KEY = r"HKLM\SOFTWARE\Norvane\Norvane SQL Divevi"
# The caption the class library gives a message box: the program's name.
BOX_TITLE = "nrvsqldivevi"


def load_ids(probe):
    """The module of control ids that the build writes beside the probe."""
    path = os.path.join(os.path.dirname(os.path.abspath(probe)), "dialog_ids.py")
    return types.SimpleNamespace(**runpy.run_path(path))


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def run(*args, timeout=60):
    # A Wine process can hang at its start while others start beside it: it
    # counts as a failed attempt, and the callers that poll try again.
    try:
        return subprocess.run(args, capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return subprocess.CompletedProcess(args, 124, "", f"{args[0]} timed out")


def wait_for(what, predicate, timeout=30.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(0.2)
    raise Failure(f"timed out waiting for {what}")


class Dialog:
    def __init__(self, exe, probe):
        self.exe, self.probe = exe, probe
        self.ids = load_ids(probe)
        self.process = None

    def probe_run(self, *args):
        for _ in range(3):
            result = run("wine", self.probe, *args, timeout=10)
            if result.returncode != 124:
                break
        return result

    # --- the registry -----------------------------------------------------
    def reg_add(self, name, value):
        kind = "REG_DWORD" if isinstance(value, int) else "REG_SZ"
        result = run("wine", "reg", "add", KEY, "/v", name, "/t", kind, "/d", str(value), "/f")
        check(result.returncode == 0, f"reg add {name}: {result.stderr}")

    def reg_add_user(self, name, value):
        """A value of the stand-in key under HKEY_CURRENT_USER, as a save made
        without the right to change the machine's key leaves it."""
        kind = "REG_DWORD" if isinstance(value, int) else "REG_SZ"
        result = run("wine", "reg", "add", "HKCU" + KEY[4:], "/v", name, "/t", kind, "/d",
                     str(value), "/f")
        check(result.returncode == 0, f"reg add HKCU {name}: {result.stderr}")

    def saved(self):
        out = run("wine", "reg", "query", KEY).stdout
        values = {}
        for line in out.splitlines():
            parts = line.strip().split(None, 2)
            if len(parts) >= 2 and parts[1].startswith("REG_"):
                text = parts[2] if len(parts) == 3 else ""
                values[parts[0]] = (parts[1], int(text, 16) if parts[1] == "REG_DWORD" else text)
        return values

    # --- the program ------------------------------------------------------
    def start(self):
        print("starting the dialog", flush=True)
        self.process = subprocess.Popen(["wine", self.exe], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        wait_for("the main dialog", lambda: self.exists(TITLE), timeout=60)
        self.window = wait_for("its X window", lambda: self.x_window(TITLE))
        self.focus()

    def x_window(self, title):
        out = run("xdotool", "search", "--name", f"^{title}$").stdout.split()
        return out[0] if out else None

    def focus(self):
        run("xdotool", "windowfocus", "--sync", self.window)

    def exists(self, title):
        return self.probe_run("exists", title).returncode == 0

    def key(self, *keys):
        for k in keys:
            run("xdotool", "key", "--clearmodifiers", k)
            time.sleep(0.15)

    def type(self, text):
        run("xdotool", "type", "--delay", "20", text)

    def click(self, control):
        x, y = self.place(control)[:2]
        run("xdotool", "mousemove", str(x), str(y), "click", "1")
        time.sleep(0.3)

    def place(self, control):
        out = self.probe_run("rect", TITLE, str(control)).stdout.split()
        check(len(out) == 5, f"no place for control {control}")
        return [int(v) for v in out]

    def click_close_box(self, title=TITLE):
        # Wine draws the caption itself (Managed=N): the close box is at the
        # right end of it.
        window = self.x_window(title)
        geometry = dict(line.split("=") for line in
                        run("xdotool", "getwindowgeometry", "--shell", window).stdout.split())
        x = int(geometry["X"]) + int(geometry["WIDTH"]) - 12
        y = int(geometry["Y"]) + 10
        run("xdotool", "mousemove", str(x), str(y), "click", "1")

    def controls(self):
        result = self.probe_run("controls", TITLE)
        check(result.returncode == 0, f"the controls cannot be read: {result.stderr}")
        table = {}
        for line in result.stdout.splitlines():
            cid, kind, enabled, checked, text = (line.split("\t") + [""])[:5]
            if cid != "-1" and cid not in table:
                table[int(cid)] = {"kind": kind, "enabled": enabled == "1",
                                   "checked": checked == "1", "text": text}
        return table

    def status(self):
        result = self.probe_run("controls", TITLE)
        for line in result.stdout.splitlines():
            if line.startswith(f"{self.ids.IdStatus}\t"):
                return line.split("\t")[4]
        return None

    def log_list(self):
        out = self.probe_run("list", TITLE, str(self.ids.IdLog)).stdout.split()
        return dict(zip(out[0::2], map(int, out[1::2])))

    def extent_for(self, log_text):
        out = subprocess.run(["wine", self.probe, "textwidth", "MS Shell Dlg", "8"],
                             input=log_text, capture_output=True, text=True, timeout=30).stdout
        widest, border = (int(v) for v in out.split())
        return max(50, widest + 3 * border)

    def box(self, title):
        if not self.exists(title):
            return None
        out = self.probe_run("box", title).stdout
        return [tuple(line.split("\t", 1)) for line in out.splitlines()]

    def wait_box(self, title):
        return wait_for(f"the window '{title}'", lambda: self.box(title))

    def wait_gone(self, title):
        wait_for(f"'{title}' to close", lambda: not self.exists(title))

    def wait_exit(self):
        print("waiting for the program to end", flush=True)
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end")

    def engine_running(self):
        """Whether an engine process of this prefix runs (a run is under way)."""
        prefix = f"WINEPREFIX={os.environ['WINEPREFIX']}".encode()
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    if b"nrvsqldivevi-engine" not in f.read():
                        continue
                with open(f"/proc/{pid}/environ", "rb") as f:
                    if prefix in f.read().split(b"\0"):
                        return True
            except OSError:
                continue
        return False

    def region_brightness(self, place):
        """The mean brightness (0 to 1) of a control's area on the screen."""
        cx, cy, _, left, top = place
        crop = f"{2 * (cx - left)}x{2 * (cy - top)}+{left}+{top}"
        out = run("import", "-window", "root", "-crop", crop, "+repage", "-colorspace", "gray",
                  "-format", "%[fx:mean]", "info:").stdout
        return float(out) if out else 1.0

    def screenshot(self, path, title):
        window = self.x_window(title)
        geometry = dict(line.split("=") for line in
                        run("xdotool", "getwindowgeometry", "--shell", window).stdout.split())
        crop = f"{geometry['WIDTH']}x{geometry['HEIGHT']}+{geometry['X']}+{geometry['Y']}"
        result = run("import", "-window", "root", "-crop", crop, "+repage", path)
        check(result.returncode == 0, f"screenshot {path}: {result.stderr}")


def odbc_source(db_path):
    """A SQLite data source "dlg_db" in the private ODBC files wine-run.sh made."""
    driver = next(p for p in ("/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so",
                              "/usr/lib/odbc/libsqlite3odbc.so") if os.path.exists(p))
    with open(os.path.join(os.environ["ODBCSYSINI"], "odbcinst.ini"), "w") as f:
        f.write(f"[SQLite3]\nDriver = {driver}\n")
    with open(os.environ["ODBCINI"], "w") as f:
        f.write(f"[dlg_db]\nDriver = SQLite3\nDatabase = {db_path}\n")


def untimed(log):
    return re.sub(r"Time taken to run: \d\d:\d\d:\d\d", "Time taken to run: (time)", log)


def seed_run(d, script):
    host = os.environ["NRV_WINE_HOST_DIR"]
    odbc_source(os.path.join(host, "dlg.sqlite"))
    d.reg_add("DbType", 1)
    d.reg_add("DsnName", "dlg_db")  # typed, not one of the list's entries
    d.reg_add("FileName", "Z:" + script.replace("/", "\\"))


def run_and_wait(d):
    d.key("Return")  # the focus is in the script path: Enter runs
    wait_for("the run's end", lambda: (d.status() or "").startswith("Running SQL ... "))
    return d.status()


def pg_source():
    """A PostgreSQL data source "dlg_pg" on the server of the Windows tests."""
    port = os.environ["NRV_WINE_PG_PORT"]
    driver = next(p for p in ("/usr/lib/x86_64-linux-gnu/odbc/psqlodbca.so",
                              "/usr/lib/odbc/psqlodbca.so") if os.path.exists(p))
    with open(os.path.join(os.environ["ODBCSYSINI"], "odbcinst.ini"), "w") as f:
        f.write(f"[PostgreSQL ANSI]\nDriver = {driver}\n")
    with open(os.environ["ODBCINI"], "w") as f:
        f.write(f"[dlg_pg]\nDriver = PostgreSQL ANSI\nServername = 127.0.0.1\nPort = {port}\n"
                "Database = postgres\nUsername = postgres\nPassword =\n")


def psql(sql):
    """What the PostgreSQL server answers to `sql`, through psql on the Linux side."""
    binary = sorted(glob.glob("/usr/lib/postgresql/*/bin/psql"))[-1]
    result = run(binary, "-h", "127.0.0.1", "-p", os.environ["NRV_WINE_PG_PORT"], "-U",
                 "postgres", "-d", "postgres", "-At", "-c", sql)
    check(result.returncode == 0, f"psql {sql!r}: {result.stderr}")
    return result.stdout.strip()


def active(table):
    return psql("SELECT count(*) FROM pg_stat_activity WHERE state = 'active' "
                f"AND query LIKE 'INSERT INTO {table}%'") == "1"
