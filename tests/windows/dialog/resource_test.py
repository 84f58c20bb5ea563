#!/usr/bin/python3
"""The dialog program's resources, read back by a Windows program
(nrv_resource_probe.exe) and compared with the res/ tables they are made
from: templates 102 and 100 control by control (place, size, class, window
style, text) with "MS Shell Dlg" 8 pt, string-table entries 101 and 109, icon
128 as one 32 x 32, 24-bit image, and the version resource; and the
application manifest of the dialog and of the OTHER programs.

usage (inside wine-run.sh --host): resource_test.py EXE PROBE RES_DIR VERSION [OTHER...]
"""
import subprocess
import sys
import xml.etree.ElementTree as ET

WS = {"tabstop": 0x00010000, "group": 0x00020000, "border": 0x00800000,
      "vscroll": 0x00200000, "hscroll": 0x00100000}
# The style bits of each kind's own settings, and the bits the kind starts from.
KINDS = {
    "label": ("STATIC", 0x0, {"left": 0x0, "right": 0x2, "noprefix": 0x80, "sunken": 0x1000}),
    "edit": ("EDIT", 0x0, {"autohscroll": 0x80, "password": 0x20}),
    "button": ("BUTTON", 0x0, {"default": 0x1}),
    "groupbox": ("BUTTON", 0x7, {}),
    "radio": ("BUTTON", 0x0, {"auto": 0x9}),
    "checkbox": ("BUTTON", 0x0, {"auto": 0x3}),
    "listbox": ("LISTBOX", 0x0, {"notify": 0x1, "nointegralheight": 0x100}),
    "combobox": ("COMBOBOX", 0x0, {"dropdown": 0x2}),
    "icon": ("STATIC", 0x3, {}),
}
DIALOG = {"caption": 0x00C00000, "sysmenu": 0x00080000, "modalframe": 0x80,
          "visible": 0x10000000}
CHILD_VISIBLE = 0x50000000
POPUP_SETFONT_FIXEDSYS = 0x80000000 | 0x40 | 0x8
APPWINDOW = 0x00040000


def rows(path, version):
    for line in open(path, encoding="utf-8"):
        line = line.rstrip("\r\n").replace("@PROJECT_VERSION@", version)
        if line and not line.startswith("#"):
            yield line.split("\t")


def probe(*args):
    result = subprocess.run(["wine", *args], capture_output=True, text=True, timeout=60)
    if result.returncode != 0:
        raise SystemExit(f"FAILED: {' '.join(args[1:])}: {result.stderr}")
    return result.stdout.splitlines()


def styles(words, table):
    bits = 0
    for word in words.split():
        bits |= table.get(word, WS.get(word, 0))
    return bits


def compare_dialog(exe, rprobe, res, version, template, failures):
    table = [r for r in rows(f"{res}/dialog{template}.tsv", version) if r[0] != "item"]
    got = [line.split("\t") for line in probe(rprobe, exe, "dialog", str(template))]
    head, controls = table[0], table[1:]
    head += [""] * (7 - len(head))
    want_style = POPUP_SETFONT_FIXEDSYS | styles(head[6], DIALOG)
    want_ex = APPWINDOW if "appwindow" in head[6].split() else 0
    want = ["dialog", head[1], "0", "0", head[2], head[3], f"0x{want_style:08x}",
            f"0x{want_ex:08x}", "MS Shell Dlg", "8"]
    if got[0] != want:
        failures.append(f"dialog {template}: {got[0]}, expected {want}")
    if len(got) - 1 != len(controls):
        failures.append(f"dialog {template}: {len(got) - 1} controls, the table has {len(controls)}")
    for row, item in zip(controls, got[1:]):
        row += [""] * (8 - len(row))
        cid, kind, text, x, y, w, h, words = row
        name, base, own = KINDS[kind]
        style = CHILD_VISIBLE | base | styles(words, own)
        want = ["-1" if cid == "-" else cid, name, x, y, w, h, f"0x{style:08x}",
                f"#{text}" if kind == "icon" else text]
        item[1] = item[1].upper()
        if item != want:
            failures.append(f"dialog {template}: {item}, expected {want}")


def compare_manifest(exe, rprobe, failures):
    """The manifest a program carries: themed common controls, its own DPI
    handling, the starter's rights and the Windows versions it knows."""
    text = "\n".join(probe(rprobe, exe, "manifest", "1"))
    try:
        root = ET.fromstring(text)
    except ET.ParseError as e:
        failures.append(f"{exe}: the manifest does not parse: {e}")
        return
    found = {}
    for element in root.iter():
        tag = element.tag.split("}")[-1]
        found.setdefault(tag, []).append(element)
    controls = [e.attrib for e in found.get("assemblyIdentity", [])
                if e.attrib.get("name") == "Microsoft.Windows.Common-Controls"]
    if not controls or controls[0].get("version") != "6.0.0.0":
        failures.append(f"{exe}: no dependency on the common controls 6.0.0.0")
    levels = [e.attrib.get("level") for e in found.get("requestedExecutionLevel", [])]
    if levels != ["asInvoker"]:
        failures.append(f"{exe}: execution level {levels}")
    awareness = [e.text for e in found.get("dpiAwareness", [])]
    if not awareness or not awareness[0].startswith("PerMonitorV2"):
        failures.append(f"{exe}: DPI awareness {awareness}")
    if [e.text for e in found.get("dpiAware", [])] != ["true/pm"]:
        failures.append(f"{exe}: no dpiAware fall-back for older systems")
    windows10 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"
    ids = [e.attrib.get("Id") for e in found.get("supportedOS", [])]
    if windows10 not in ids or len(ids) < 5:
        failures.append(f"{exe}: supported systems {ids}")


def main():
    exe, rprobe, res, version = sys.argv[1:5]
    failures = []
    for program in [exe] + sys.argv[5:]:
        compare_manifest(program, rprobe, failures)
    for template in (102, 100):
        compare_dialog(exe, rprobe, res, version, template, failures)
    for row in rows(f"{res}/strings.tsv", version):
        got = probe(rprobe, exe, "string", row[0])
        if got != [row[1]]:
            failures.append(f"string {row[0]}: {got}")
    icon = probe(rprobe, exe, "icon", "128")
    if icon != ["32\t32\t24"]:
        failures.append(f"icon 128: {icon}")
    parts = (version.split(".") + ["0"] * 4)[:4]
    want = [f"FileVersion\t{'.'.join(parts)}", "ProductName\tNorvane SQL Divevi"]
    got = probe(rprobe, exe, "version")
    if got != want:
        failures.append(f"version: {got}, expected {want}")
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
