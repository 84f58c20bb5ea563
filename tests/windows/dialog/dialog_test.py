#!/usr/bin/python3
"""The Windows dialog program under Wine, driven from outside as a user would:
keys and clicks through xdotool on the Xvfb server that wine-run.sh started,
the controls read back through nrv_dialog_probe.exe (a Windows program of the
same prefix), the clipboard through xclip while the program runs, and the
saved settings through `wine reg query`.

usage (inside `wine-run.sh --host`, with NRV_WINE_XVFB=1):
  dialog_test.py DIALOG_EXE PROBE_EXE SCRIPT_DIR CASE
  dialog_test.py DIALOG_EXE PROBE_EXE SCRIPT_DIR shots OUT_DIR
CASE is one of: settings, rules, run, companion, pickers, about.
"""
import os
import re
import subprocess
import sys
import time

TITLE = "Norvane SQL Divevi"
KEY = r"HKLM\SOFTWARE\Norvane\Norvane SQL Divevi"
# The caption the class library gives a message box: the program's name.
BOX_TITLE = "nrvsqldivevi"
ALWAYS_ENABLED = [1000, 1007, 1008, 1003, 1004, 1005, 1002, 1, 2, 1029]
RULED = [1006, 1030, 1012, 1013, 1014, 1015, 1016]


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
        self.process = None

    def probe_run(self, *args):
        return run("wine", self.probe, *args, timeout=10)

    # --- the registry -----------------------------------------------------
    def reg_add(self, name, value):
        kind = "REG_DWORD" if isinstance(value, int) else "REG_SZ"
        result = run("wine", "reg", "add", KEY, "/v", name, "/t", kind, "/d", str(value), "/f")
        check(result.returncode == 0, f"reg add {name}: {result.stderr}")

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

    def click_close_box(self):
        # Wine draws the caption itself (Managed=N): the close box is at the
        # right end of it.
        geometry = dict(line.split("=") for line in
                        run("xdotool", "getwindowgeometry", "--shell", self.window).stdout.split())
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
            if line.startswith("1017\t"):
                return line.split("\t")[4]
        return None

    def log_list(self):
        out = self.probe_run("list", TITLE, "1029").stdout.split()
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


# --- the cases --------------------------------------------------------------
def case_settings(d, scripts):
    """The dialog opens with the saved settings and the close box saves them."""
    seeded = {"FileName": r"C:\scripts\upgrade.sql", "Username": "sa_user", "AuthType": 0,
              "ServerName": "db-host", "DatabaseName": "norvanta", "DsnName": "norvanta7",
              "AccessDbName": r"C:\data\old.mdb", "DbType": 2}
    for name, value in seeded.items():
        d.reg_add(name, value)
    d.start()
    c = d.controls()
    for cid, name in [(1012, "ServerName"), (1013, "DatabaseName"), (1000, "FileName"),
                      (1006, "AccessDbName"), (1015, "Username")]:
        check(c[cid]["text"] == seeded[name], f"{name}: control {cid} shows {c[cid]['text']!r}")
    check(not c[1014]["checked"], "AuthType 0 leaves the check box clear")
    check([c[i]["checked"] for i in (1003, 1004, 1005)] == [False, False, True], "DbType 2")
    # The DSN box selects the first entry that the saved name begins, in any case.
    check(c[1030]["text"] == "Norvanta7", f"DSN box shows {c[1030]['text']!r}")

    d.click(1016)
    d.type("s3cret")
    d.click(1013)
    d.key("End", "shift+Home")
    d.type("other_db")
    d.click_close_box()
    d.wait_exit()
    saved = d.saved()
    check(saved["DatabaseName"] == ("REG_SZ", "other_db"), f"DatabaseName {saved['DatabaseName']}")
    check(saved["DbType"] == ("REG_DWORD", 2) and saved["DsnName"] == ("REG_SZ", "Norvanta7"),
          f"DbType/DsnName {saved['DbType']} {saved['DsnName']}")
    check(saved["Password"][0] == "REG_BINARY", "the password is stored as protected bytes")
    check("s3cret".encode().hex().upper() not in saved["Password"][1],
          "the password is not stored in the clear")
    check(len(saved) == 9, f"nine values saved, not {sorted(saved)}")

    # A second start shows what the first one saved, the password included.
    d.start()
    c = d.controls()
    check(c[1013]["text"] == "other_db", "the saved database name comes back")
    check(c[1016]["text"] == "s3cret", f"the password comes back: {c[1016]['text']!r}")
    d.key("alt+F4")
    d.wait_exit()


def case_rules(d, scripts):
    """The enabling rules for each target kind and the NT check box."""
    d.reg_add("DbType", 1)
    d.reg_add("AuthType", 1)
    d.start()
    rows = [
        ("first start: ODBC DSN", None, {1030}),
        ("Access database", 1003, {1006}),
        ("SQL server, NT authorisation", 1005, {1012, 1013, 1014}),
        ("SQL server, user and password", 1014, {1012, 1013, 1014, 1015, 1016}),
        ("ODBC DSN again", 1004, {1030}),
        ("SQL server keeps the cleared check box", 1005, {1012, 1013, 1014, 1015, 1016}),
    ]
    for name, click, enabled in rows:
        if click:
            d.click(click)
        c = d.controls()
        got = {cid for cid in RULED if c[cid]["enabled"]}
        check(got == enabled, f"{name}: enabled {sorted(got)}, expected {sorted(enabled)}")
        check(all(c[cid]["enabled"] for cid in ALWAYS_ENABLED), f"{name}: a fixed control is off")
    # A disabled control keeps its text and is saved with it.
    d.click(1004)
    d.key("alt+F4")
    d.wait_exit()
    saved = d.saved()
    check(saved["DbType"] == ("REG_DWORD", 1) and saved["AuthType"] == ("REG_DWORD", 0),
          f"saved kind {saved['DbType']} auth {saved['AuthType']}")


def case_run(d, scripts):
    """A run fills the log and the status line; Esc copies the log; Alt+F4 saves."""
    seed_run(d, os.path.join(scripts, "wide.sql"))
    d.start()
    check(d.log_list()["count"] == 0, "the log starts empty")
    check(run_and_wait(d) == "Running SQL ... Complete", f"status {d.status()!r}")
    log = d.log_list()
    expected = open(os.path.join(scripts, "wide.expected")).read()
    check(log["count"] == expected.count("\n"), f"{log['count']} log lines")
    # The widest line is far wider than the list: the extent follows it, in
    # the list's font, plus three border widths.
    check(log["extent"] > log["width"] * 2, f"extent {log['extent']} for a {log['width']} px list")
    check(log["extent"] == d.extent_for(expected), f"extent {log['extent']}")
    check(log["top"] > 0, "the last line is brought into view")

    d.key("Escape")
    box = d.wait_box(BOX_TITLE)
    check(("Static", "Copy complete") in box, f"copy box {box}")
    # Read while the program runs: the text is gone once it exits.
    # Wine hands CR LF to the X side as LF; a second may tick during a run.
    clip = untimed(run("xclip", "-o", "-selection", "clipboard").stdout)
    check(clip == untimed(expected),
          f"clipboard differs:\n{clip!r}\nexpected\n{expected!r}")
    d.key("Return")
    d.wait_gone(BOX_TITLE)
    check(d.exists(TITLE), "Esc leaves the dialog open")

    # A double-click on the list's top line shows that line whole.
    left, top = d.place(1029)[3:]
    run("xdotool", "mousemove", str(left + 40), str(top + 8), "click", "--repeat", "2",
        "--delay", "80", "1")
    box = d.wait_box(BOX_TITLE)
    line = expected.split("\n")[log["top"]]
    check(("Static", line) in box, f"double-click box {box}, expected line {line!r}")
    d.key("Return")
    d.wait_gone(BOX_TITLE)

    # A second run clears the log: the extent follows its narrower lines.
    short = os.path.join(scripts, "short.sql")
    d.click(1000)
    d.key("End", "shift+Home")
    d.type("Z:" + short.replace("/", "\\"))
    d.key("Return")
    wait_for("the second run", lambda: d.log_list()["count"] == 15)
    check(d.status() == "Running SQL ... Complete", f"status {d.status()!r}")
    narrow = d.log_list()["extent"]
    check(narrow < log["width"], f"extent {narrow} after the second run")
    check(narrow == d.extent_for(open(os.path.join(scripts, "short.expected")).read()),
          f"extent {narrow} for the short log")

    d.key("alt+F4")
    d.wait_exit()
    saved = d.saved()
    check(saved["DsnName"] == ("REG_SZ", "dlg_db") and saved["DbType"] == ("REG_DWORD", 1),
          f"saved {saved}")
    check(saved["FileName"] == ("REG_SZ", "Z:" + short.replace("/", "\\")), "the typed path")
    check(len(saved) == 9, f"nine values saved, not {sorted(saved)}")


def case_companion(d, scripts):
    """A window of class NorvantaMainWnd75 refuses the run; without it the run goes."""
    seed_run(d, os.path.join(scripts, "short.sql"))
    companion = subprocess.Popen(["wine", d.probe, "window", "NorvantaMainWnd75"],
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        check(companion.stdout.readline().strip() == "ready", "the companion window did not open")
        d.start()
        d.key("Return")
        box = d.wait_box(BOX_TITLE)
        check(("Static", "Please close all instances of Norvane before running SQL") in box,
              f"refusal box {box}")
        check(("caption", BOX_TITLE) in box, f"the box's caption {box}")
        d.key("Return")
        d.wait_gone(BOX_TITLE)
        check(d.log_list()["count"] == 0 and d.status() == "", "nothing ran, nothing changed")
    finally:
        companion.stdin.close()
        companion.wait(timeout=20)
    d.focus()
    check(run_and_wait(d) == "Running SQL ... Complete", f"status {d.status()!r}")
    check(d.log_list()["count"] > 0, "the run wrote its log")
    d.key("alt+F4")
    d.wait_exit()


def case_pickers(d, scripts):
    """The two pickers: filters, initial names, a chosen path into the edit."""
    d.start()
    before = d.controls()
    # The Access picker works while its edit is disabled (the DSN kind).
    check(not before[1006]["enabled"], "the Access path is disabled for a DSN")
    d.click(1008)
    box = d.wait_box("Open")
    texts = [text for _, text in box]
    check("Access Database Files (*.mdb)" in texts, f"Access picker's filter: {box}")
    check(before[1006]["text"] in texts, f"initial name {before[1006]['text']!r}: {box}")
    chosen = "Z:" + os.path.join(scripts, "new.mdb").replace("/", "\\")
    d.key("End", "shift+Home")
    d.type(chosen)  # need not exist; its folder must
    d.key("Return")
    d.wait_gone("Open")
    check(d.controls()[1006]["text"] == chosen, f"Access path {d.controls()[1006]['text']!r}")

    d.click(1007)
    box = d.wait_box("Open")
    texts = [text for _, text in box]
    check("Sql Files (*.sql)" in texts, f"script picker's filter: {box}")
    check(before[1000]["text"] in texts, f"initial name {before[1000]['text']!r}: {box}")
    d.key("Escape")  # cancelled: nothing changes
    d.wait_gone("Open")
    check(d.controls()[1000]["text"] == before[1000]["text"], "a cancelled pick changes nothing")
    d.key("alt+F4")
    d.wait_exit()
    check(d.saved()["AccessDbName"] == ("REG_SZ", chosen), "the picked path is saved")


def case_about(d, scripts):
    """The system menu's About item after a separator opens the About box."""
    d.start()
    for close_key in ("Return", "Escape"):
        d.key("alt+space")
        time.sleep(0.5)
        d.key("Up", "Return")  # the last item of the system menu
        box = d.wait_box("About Daltrove")
        for part in [("Static", "Norvane SQL Divevi Version 1.0"), ("Button", "OK"),
                     ("Static", "icon")]:
            check(part in box, f"About box lacks {part}: {box}")
        d.key(close_key)
        d.wait_gone("About Daltrove")
        check(d.exists(TITLE), "the main dialog stays")
    d.key("alt+F4")
    d.wait_exit()


def shots(d, scripts, out):
    """Screenshots of the main dialog after a run and of the About box."""
    os.makedirs(out, exist_ok=True)
    seed_run(d, os.path.join(scripts, "short.sql"))
    d.start()
    run_and_wait(d)
    time.sleep(0.5)
    d.screenshot(os.path.join(out, "windows-main-dialog.png"), TITLE)
    d.key("alt+space")
    time.sleep(0.5)
    d.screenshot(os.path.join(out, "windows-system-menu.png"), TITLE)
    d.key("Up", "Return")
    d.wait_box("About Daltrove")
    time.sleep(0.5)
    d.screenshot(os.path.join(out, "windows-about-box.png"), "About Daltrove")
    d.key("Return")
    d.wait_gone("About Daltrove")
    d.key("alt+F4")
    d.wait_exit()
    print(f"screenshots in {out}")


def main():
    exe, probe, scripts, case = sys.argv[1:5]
    # Wine draws the windows' captions and close boxes itself, as Windows does,
    # rather than leaving them to a window manager (there is none).
    run("wine", "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed", "/t", "REG_SZ",
        "/d", "N", "/f")
    d = Dialog(exe, probe)
    try:
        if case == "shots":
            shots(d, scripts, sys.argv[5])
        else:
            globals()[f"case_{case}"](d, scripts)
    except Failure as e:
        print(f"FAILED: {e}")
        if d.process and d.process.poll() is None:
            d.process.kill()
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
