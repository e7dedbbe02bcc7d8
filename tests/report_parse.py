#!/usr/bin/env python3
"""Parses every chart (.svg) and JSON document (.json) of a folder written
by the report's writers, and reads back each name from what it shows.

  report_parse.py FOLDER    FOLDER/names.json lists each case's name and unit in hex,
                            case k's outputs are k.svg, k.json and k.txt
Case k may have no chart. A chart must be well-formed XML whose title shows the name; a document must
be JSON whose "name" and meta's "unit" show them; the text's heading and its
unit line must show them. Reading the
shown text back (\\\\ a backslash, \\xHH a byte) must give the name's bytes.
Exit 0 when every check holds, 1 otherwise.
"""
import json
import math
import os
import re
import sys
import xml.etree.ElementTree as ET

NS = "{http://www.w3.org/2000/svg}"
# What the shown text may not hold: controls, U+FFFE, U+FFFF, surrogates.
FORBIDDEN = re.compile("[\x00-\x1f\x7f-\x9f\ufffe\uffff\ud800-\udfff]")


def fail(text):
    print("FAIL: " + text, file=sys.stderr)
    sys.exit(1)


def read_back(shown):
    out = bytearray()
    k = 0
    while k < len(shown):
        if shown.startswith("\\\\", k):
            out += b"\\"
            k += 2
        elif shown.startswith("\\x", k):
            out.append(int(shown[k + 2:k + 4], 16))
            k += 4
        elif shown[k] == "\\":
            fail("a lone backslash in %r" % shown)
        else:
            out += shown[k].encode("utf-8")
            k += 1
    return bytes(out)


def check_shown(k, shown, name, where):
    if FORBIDDEN.search(shown):
        fail("case %d: %s shows a character it may not hold: %r" % (k, where, shown))
    if read_back(shown) != name:
        fail("case %d: %s shows %r, which reads back as %r, not %r" % (k, where, shown, read_back(shown), name))


def check_svg(k, path, name):
    root = ET.parse(path).getroot()
    if root.tag != NS + "svg":
        fail("case %d: root element %s" % (k, root.tag))
    title = root.find(NS + "title").text
    check_shown(k, title, name, "the chart's title")
    return title


def check_json(k, path, name, unit):
    with open(path, encoding="utf-8") as handle:
        document = json.load(handle, parse_constant=lambda c: fail("case %d: JSON constant %s" % (k, c)))
    check_shown(k, document[0]["name"], name, "the document's name")
    check_shown(k, document[0]["meta"]["unit"], unit, "the document's unit")
    for year in document[0]["years"]:
        total = year["total"]
        if total is not None and not math.isfinite(total):
            fail("case %d: a total of %r" % (k, total))


def check_text(k, path, name, unit):
    text = open(path, "rb").read().decode("utf-8")
    heading = text.split("\n", 1)[0]
    if not heading.endswith(": N = " + heading.rsplit(": N = ", 1)[-1]):
        fail("case %d: text heading %r" % (k, heading))
    check_shown(k, heading.rsplit(": N = ", 1)[0], name, "the text's heading")
    units = [line for line in text.split("\n") if line.startswith("unit: ")]
    if len(units) != 1:
        fail("case %d: %d unit lines" % (k, len(units)))
    check_shown(k, units[0][len("unit: "):], unit, "the text's unit")


def main():
    folder = sys.argv[1]
    cases = json.load(open(os.path.join(folder, "names.json")))
    names = [bytes.fromhex(name) for name, _ in cases]
    units = [bytes.fromhex(unit) for _, unit in cases]
    shown = set()
    charts = 0
    for k, name in enumerate(names):
        chart = os.path.join(folder, "%d.svg" % k)
        if os.path.exists(chart):
            shown.add(check_svg(k, chart, name))
            charts += 1
        check_json(k, os.path.join(folder, "%d.json" % k), name, units[k])
        check_text(k, os.path.join(folder, "%d.txt" % k), name, units[k])
    charted = set(name for k, name in enumerate(names) if os.path.exists(os.path.join(folder, "%d.svg" % k)))
    if len(shown) != len(charted) or charts < len(names) // 2:
        fail("%d distinct names charted as %d titles, %d charts" % (len(charted), len(shown), charts))
    print("parsed: %d charts, %d documents, %d distinct titles" % (charts, len(names), len(shown)))


main()
