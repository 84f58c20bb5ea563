#!/usr/bin/python3
"""The Windows dialog program under Wine, driven from outside as a user would:
keys and clicks through xdotool on the Xvfb server that wine-run.sh started,
the controls read back through nrv_dialog_probe.exe (a Windows program of the
same prefix), the clipboard through xclip while the program runs, and the
saved settings through `wine reg query`.

usage (inside `wine-run.sh --host`, with NRV_WINE_XVFB=1):
  dialog_test.py DIALOG_EXE PROBE_EXE SCRIPT_DIR CASE
  dialog_test.py DIALOG_EXE PROBE_EXE SCRIPT_DIR shots OUT_DIR
CASE is one of: settings, standin, rules, run, longline, repaint, during, companion, pickers, about,
installed.
The control ids come from dialog_ids.py beside PROBE_EXE, which the build
writes from src/dialog/MainDialogIds.h (write_ids.py).
"""
import os
import subprocess
import sys
import time

from dialog_driver import (BOX_TITLE, TITLE, Dialog, Failure, active, check, load_ids, pg_source,
                           psql, run, run_and_wait, seed_run, untimed, wait_for)

# The control ids, as the build wrote them beside the probe program (PROBE_EXE's
# folder) from the header the program is built with.
ids = load_ids(sys.argv[2])
RULED = [ids.IdAccessDbName, ids.IdDsnBox, ids.IdServerName, ids.IdDatabaseName, ids.IdAuthType,
         ids.IdUsername, ids.IdPassword]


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
    for cid, name in [(ids.IdServerName, "ServerName"), (ids.IdDatabaseName, "DatabaseName"),
                      (ids.IdFileName, "FileName"), (ids.IdAccessDbName, "AccessDbName"),
                      (ids.IdUsername, "Username")]:
        check(c[cid]["text"] == seeded[name], f"{name}: control {cid} shows {c[cid]['text']!r}")
    check(not c[ids.IdAuthType]["checked"], "AuthType 0 leaves the check box clear")
    kinds = (ids.IdAccess, ids.IdDsn, ids.IdSqlServer)
    check([c[i]["checked"] for i in kinds] == [False, False, True], "DbType 2")
    # The DSN box selects the first entry that the saved name begins, in any case.
    check(c[ids.IdDsnBox]["text"] == "Norvanta7", f"DSN box shows {c[ids.IdDsnBox]['text']!r}")

    d.click(ids.IdPassword)
    d.type("s3cret")
    d.click(ids.IdDatabaseName)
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
    check(c[ids.IdDatabaseName]["text"] == "other_db", "the saved database name comes back")
    password = c[ids.IdPassword]["text"]
    check(password == "s3cret", f"the password comes back: {password!r}")
    d.key("alt+F4")
    d.wait_exit()


def case_rules(d, scripts):
    """Each radio button and the NT check box are wired to the enabling rules
    (the rules themselves are the logic's, tested without a window system)."""
    d.reg_add("DbType", 1)
    d.reg_add("AuthType", 1)
    d.start()
    rows = [
        ("Access database", ids.IdAccess, {ids.IdAccessDbName}),
        ("SQL server, NT authorisation", ids.IdSqlServer,
         {ids.IdServerName, ids.IdDatabaseName, ids.IdAuthType}),
        ("SQL server, user and password", ids.IdAuthType,
         {ids.IdServerName, ids.IdDatabaseName, ids.IdAuthType, ids.IdUsername, ids.IdPassword}),
        ("ODBC DSN", ids.IdDsn, {ids.IdDsnBox}),
    ]
    for name, click, enabled in rows:
        d.click(click)
        c = d.controls()
        got = {cid for cid in RULED if c[cid]["enabled"]}
        check(got == enabled, f"{name}: enabled {sorted(got)}, expected {sorted(enabled)}")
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
    # On the Windows side it is CF_TEXT with CR LF after every line.
    windows_side = untimed(d.probe_run("clipboard").stdout)
    check(windows_side == untimed(expected).replace("\n", "\\r\\n"),
          f"CF_TEXT differs: {windows_side!r}")
    d.key("Return")
    d.wait_gone(BOX_TITLE)
    check(d.exists(TITLE), "Esc leaves the dialog open")

    # A double-click on the list's top line shows that line whole.
    left, top = d.place(ids.IdLog)[3:]
    run("xdotool", "mousemove", str(left + 40), str(top + 8), "click", "--repeat", "2",
        "--delay", "80", "1")
    box = d.wait_box(BOX_TITLE)
    line = expected.split("\n")[log["top"]]
    check(("Static", line) in box, f"double-click box {box}, expected line {line!r}")
    d.key("Return")
    d.wait_gone(BOX_TITLE)

    # A second run clears the log: the extent follows its narrower lines.
    short = os.path.join(scripts, "short.sql")
    d.click(ids.IdFileName)
    d.key("End", "shift+Home")
    d.type("Z:" + short.replace("/", "\\"))
    d.key("alt+r")  # the mnemonic of "&Run SQL"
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


def case_repaint(d, scripts):
    """During a run the dialog paints the log after each statement, though it
    takes no input until the run ends."""
    seed_run(d, os.path.join(scripts, "slow.sql"))
    d.start()
    place = d.place(ids.IdLog)
    blank = d.region_brightness(place)
    d.key("Return")
    # The second statement takes seconds; the first one's lines must show
    # while the engine still runs it.
    wait_for("the log painted during the run",
             lambda: d.engine_running() and d.region_brightness(place) < blank - 0.005,
             timeout=20)
    check(d.engine_running(), "the run was still under way")
    wait_for("the run's end", lambda: (d.status() or "").startswith("Running SQL ... "), timeout=60)
    check(d.status() == "Running SQL ... Complete", f"status {d.status()!r}")
    d.key("alt+F4")
    d.wait_exit()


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
        # The class library's box: the program's name and its default icon.
        check(("caption", BOX_TITLE) in box and ("Static", "icon") in box, f"the box {box}")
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
    check(not before[ids.IdAccessDbName]["enabled"], "the Access path is disabled for a DSN")
    d.click(ids.IdBrowseAccessDb)
    box = d.wait_box("Open")
    texts = [text for _, text in box]
    check("Access Database Files (*.mdb)" in texts, f"Access picker's filter: {box}")
    initial = before[ids.IdAccessDbName]["text"]
    check(initial in texts, f"initial name {initial!r}: {box}")
    chosen = "Z:" + os.path.join(scripts, "new.mdb").replace("/", "\\")
    d.key("End", "shift+Home")
    d.type(chosen)  # need not exist; its folder must
    d.key("Return")
    d.wait_gone("Open")
    path = d.controls()[ids.IdAccessDbName]["text"]
    check(path == chosen, f"Access path {path!r}")

    d.click(ids.IdBrowseScript)
    box = d.wait_box("Open")
    texts = [text for _, text in box]
    check("Sql Files (*.sql)" in texts, f"script picker's filter: {box}")
    initial = before[ids.IdFileName]["text"]
    check(initial in texts, f"initial name {initial!r}: {box}")
    d.key("Escape")  # cancelled: nothing changes
    d.wait_gone("Open")
    check(d.controls()[ids.IdFileName]["text"] == initial, "a cancelled pick changes nothing")
    d.key("alt+F4")
    d.wait_exit()
    check(d.saved()["AccessDbName"] == ("REG_SZ", chosen), "the picked path is saved")


def case_during(d, scripts):
    """During a run keys and clicks are dropped, not kept for later; the close
    box, Alt+F4 and Close stop the run and leave the dialog open."""
    pg_source()
    psql("DROP TABLE IF EXISTS runs; CREATE TABLE runs (id INT);"
         "DROP TABLE IF EXISTS stopped; CREATE TABLE stopped (id INT)")
    host = os.environ["NRV_WINE_HOST_DIR"]
    slow = os.path.join(host, "slow.sql")
    with open(slow, "w") as f:
        f.write("INSERT INTO runs VALUES (1);\nSELECT pg_sleep(4);\n")
    stop = os.path.join(host, "stop.sql")
    with open(stop, "w") as f:
        f.write("INSERT INTO stopped SELECT 1 FROM pg_sleep(30);\nINSERT INTO stopped VALUES (2);\n")
    d.reg_add("DbType", 1)
    d.reg_add("DsnName", "dlg_pg")
    d.reg_add("FileName", "Z:" + slow.replace("/", "\\"))
    d.start()

    d.key("Return")
    wait_for("the run", d.engine_running)
    d.key("Return", "Return", "Return")
    d.click(ids.IdAccess)
    wait_for("the run's end", lambda: d.status() == "Running SQL ... Complete", timeout=60)
    time.sleep(1.5)
    check(psql("SELECT count(*) FROM runs") == "1", "Enter pressed during the run ran it again")
    check(not d.engine_running(), "a run started after the first")
    c = d.controls()
    check(not c[ids.IdAccess]["checked"] and c[ids.IdDsn]["checked"], "a click during the run changed the kind")
    check(not c[ids.IdAccessDbName]["enabled"], "a click during the run changed the enabling")

    d.click(ids.IdFileName)
    d.key("End", "shift+Home")
    d.type("Z:" + stop.replace("/", "\\"))
    for way in ("close box", "alt+F4", "Close"):
        print(f"stopping with {way}", flush=True)
        d.key("alt+r")
        wait_for("the slow statement", lambda: active("stopped"))
        if way == "close box":
            d.click_close_box()
        elif way == "Close":
            d.click(ids.IdClose)
        else:
            d.key(way)
        wait_for("the stop", lambda: d.status() == "Running SQL ... Failed", timeout=20)
        check(d.exists(TITLE), f"{way} closed the dialog during a run")
        check(psql("SELECT count(*) FROM stopped") == "0", "a statement ran on after the stop")
        check(not active("stopped"), "the slow statement still runs")
        d.key("Escape")
        d.wait_box(BOX_TITLE)
        last = run("xclip", "-o", "-selection", "clipboard").stdout.rstrip("\n").split("\n")[-1]
        check(last == "Run stopped: interrupted from the dialog; the statement above was cancelled",
              f"the log ends with {last!r}")
        d.key("Return")
        d.wait_gone(BOX_TITLE)
    # Idle again, Close closes and saves.
    d.key("alt+F4")
    d.wait_exit()
    check(d.saved()["FileName"] == ("REG_SZ", "Z:" + stop.replace("/", "\\")), "saved on Close")


def case_standin(d, scripts):
    """With the machine's key writable, its values are what the dialog and the
    command line's saved target see, not an older save under HKEY_CURRENT_USER."""
    seed_run(d, os.path.join(scripts, "short.sql"))
    d.reg_add_user("DsnName", "stale_dsn")
    d.reg_add_user("FileName", r"Z:\nowhere\stale.sql")
    d.reg_add_user("DbType", 2)
    d.start()
    c = d.controls()
    check(c[ids.IdDsnBox]["text"] == "dlg_db", f"DSN box shows {c[ids.IdDsnBox]['text']!r}")
    check(c[ids.IdFileName]["text"].endswith("short.sql"), f"script path {c[ids.IdFileName]['text']!r}")
    check(c[ids.IdDsn]["checked"], "the machine's kind, ODBC DSN")
    d.key("alt+F4")
    d.wait_exit()
    # The command line with no target runs the saved one, with its script.
    result = run("wine", os.environ["NRV_CLI_EXE"], timeout=120)
    check(result.returncode == 0 and "Complete" in result.stdout,
          f"the saved target: status {result.returncode}\n{result.stdout}{result.stderr}")


def case_longline(d, scripts):
    """The double-click box shows a line longer than the system's message box
    takes, and, like the Qt dialog, cuts one beyond 64 KiB with its length."""
    host = os.environ["NRV_WINE_HOST_DIR"]
    paths = []
    for name, size in (("w40k.sql", 40000), ("w70k.sql", 70000)):
        paths.append(os.path.join(host, name))
        with open(paths[-1], "w") as f:
            f.write(f"SELECT '{'w' * size}' AS v;\n")
    seed_run(d, paths[0])
    d.start()
    extent = d.log_list()["extent"]
    for i, path in enumerate(paths):
        if i > 0:
            d.click(ids.IdFileName)
            d.key("End", "shift+Home")
            d.type("Z:" + path.replace("/", "\\"))
        d.key("alt+r")
        # Each log is wider than the last: its extent tells that it is there.
        wait_for("the run's end", lambda: d.status() == "Running SQL ... Complete"
                 and d.log_list()["extent"] > extent, timeout=60)
        extent = d.log_list()["extent"]
        echo = open(path).read().rstrip(";\n")
        shown = echo if len(echo) <= 65536 else f"{echo[:65536]} ... ({len(echo)} bytes in all)"
        left, top = d.place(ids.IdLog)[3:]
        run("xdotool", "mousemove", str(left + 40), str(top + 8), "click", "--repeat", "2",
            "--delay", "80", "1")
        box = d.wait_box(BOX_TITLE)
        texts = [text for _, text in box]
        check(shown in texts, f"a {len(echo)}-byte line shows as {[len(t) for t in texts]} bytes")
        d.key("Return")
        d.wait_gone(BOX_TITLE)
    d.key("alt+F4")
    d.wait_exit()


def case_installed(d, scripts):
    """The installed dialog runs its script through the installed engine."""
    seed_run(d, os.path.join(scripts, "short.sql"))
    d.start()
    check(run_and_wait(d) == "Running SQL ... Complete", f"status {d.status()!r}")
    check(d.log_list()["count"] == 15, f"{d.log_list()['count']} log lines")
    d.key("alt+F4")
    d.wait_exit()


def case_about(d, scripts):
    """The system menu's About item after a separator opens the About box."""
    d.start()
    for close_key in ("Return", "Escape", "close box"):
        d.key("alt+space")
        time.sleep(0.5)
        d.key("Up", "Return")  # the last item of the system menu
        box = d.wait_box("About Daltrove")
        for part in [("Static", "Norvane SQL Divevi Version 1.0"), ("Button", "OK"),
                     ("Static", "icon")]:
            check(part in box, f"About box lacks {part}: {box}")
        if close_key == "close box":
            d.click_close_box("About Daltrove")
        else:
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
