#!/usr/bin/python3
"""Writes the main dialog's control ids as a Python module for the Wine
dialog tests, from the header the program is built with, so that the tests
name each control as the code does. Fails when the header's list of every id
(kControlIds) and its enumeration do not hold the same ids in the same order.

usage: write_ids.py MainDialogIds.h dialog_ids.py
"""
import re
import sys


def main():
    header, out = sys.argv[1:3]
    text = open(header).read()
    enum = re.search(r"enum ControlId : int \{(.*?)\};", text, re.S)
    listed = re.search(r"kControlIds = \{(.*?)\};", text, re.S)
    if not enum or not listed:
        print(f"write_ids.py: {header} has no ControlId enumeration or kControlIds",
              file=sys.stderr)
        return 1
    ids = re.findall(r"\b(Id\w+) = (\d+),", enum.group(1))
    names = re.findall(r"\b(Id\w+)\b", listed.group(1))
    if [name for name, _ in ids] != names:
        print(f"write_ids.py: kControlIds in {header} does not list the enumeration's ids "
              f"in its order: {names} against {[name for name, _ in ids]}", file=sys.stderr)
        return 1
    lines = [f'"""The main dialog\'s control ids, written by the build from {header}."""']
    lines += [f"{name} = {value}" for name, value in ids]
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
