"""Reads a JUnit XML report the way CI servers' reporters do (junitparser) and
prints what it found as one JSON document, for the C++ tests to compare."""
import json
import sys

from junitparser import JUnitXml

xml = JUnitXml.fromfile(sys.argv[1])
suites = []
for suite in xml:
    cases = []
    for case in suite:
        results = [{"kind": type(r).__name__.lower(), "type": r.type, "message": r.message,
                    "text": r.text} for r in case.result]
        cases.append({"name": case.name, "classname": case.classname, "time": case.time,
                      "results": results})
    suites.append({"name": suite.name, "tests": suite.tests, "failures": suite.failures,
                   "errors": suite.errors, "skipped": suite.skipped, "time": suite.time,
                   "cases": cases})
print(json.dumps({"tests": xml.tests, "failures": xml.failures, "errors": xml.errors,
                  "suites": suites}))
