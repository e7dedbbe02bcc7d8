#!/usr/bin/env python3
"""Checks kolv-report's outputs with real parsers against kolv's ranked file.

  report_check.py ranked KLV CSV JSON    years and total texts of the report
                                         against the ranked file
  report_check.py svg SVG PNG            the chart parses as XML and renders
  report_check.py screening JSON EXPECT  each file's screening object holds
                                         exactly the findings of EXPECT, a JSON
                                         list of one {kind: [...]} per file
Exit 0 when every check holds, 1 otherwise, 77 when a tool is missing.
"""
import csv
import json
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET


def fail(text):
    print("FAIL: " + text, file=sys.stderr)
    sys.exit(1)


def ranked_lines(path):
    data = open(path, "rb").read().decode("latin-1")
    if data and not data.endswith("\r\n"):
        fail("the ranked file does not end with CR LF")
    lines = data.split("\r\n")[:-1] if data else []
    # year in columns 5-8, total in 106-114
    return [(int(line[4:8]), line[105:114]) for line in lines]


def check_ranked(klv, csv_path, json_path):
    lines = ranked_lines(klv)
    numeric = [(year, total) for (year, total) in lines if total.strip() not in ("NaN", "-NaN")]
    with open(csv_path, newline="") as handle:
        rows = list(csv.reader(handle))
    if rows[0] != ["file", "m", "year", "total", "exceedance_percent", "return_period_years", "ranked_line"]:
        fail("CSV header %r" % rows[0])
    body = [row for row in rows[1:] if row[1] != ""]
    if len(body) != len(numeric):
        fail("CSV has %d ranked years, the ranked file %d" % (len(body), len(numeric)))
    # The report runs from the wettest down: the ranked file in reverse.
    for row, (year, total) in zip(body, reversed(numeric)):
        if int(row[2]) != year or row[3] != total.strip():
            fail("CSV row %r against ranked line %d %r" % (row, year, total))
        if int(row[6]) != len(numeric) + 1 - int(row[1]):
            fail("CSV row %r: ranked_line is not N + 1 - m" % row)
    with open(json_path) as handle:
        document = json.load(handle)
    if len(document) != 1:
        fail("JSON has %d files" % len(document))
    report = document[0]
    for key in ("name", "n", "formula", "a", "years", "dependable", "incomplete_water_years", "nan_years"):
        if key not in report:
            fail("JSON lacks %s" % key)
    if report["n"] != len(numeric) or len(report["years"]) != len(numeric):
        fail("JSON n %d against %d ranked years" % (report["n"], len(numeric)))
    for entry, (year, total) in zip(report["years"], reversed(numeric)):
        if entry["year"] != year or entry["total_text"] != total.strip():
            fail("JSON year %r against ranked line %d %r" % (entry, year, total))
        if entry["ranked_line"] != report["n"] + 1 - entry["m"]:
            fail("JSON year %r: ranked_line is not N + 1 - m" % entry)
        if entry["total"] is not None and "%.2f" % entry["total"] != total.strip():
            fail("JSON total %r against %r" % (entry["total"], total))
    nan = [year for (year, total) in lines if total.strip() in ("NaN", "-NaN")]
    if report["nan_years"] != nan:
        fail("JSON NaN years %r against %r" % (report["nan_years"], nan))
    print("ranked: %d years agree" % len(numeric))


def check_svg(svg, png):
    ns = "{http://www.w3.org/2000/svg}"
    root = ET.parse(svg).getroot()
    if root.tag != ns + "svg" or root.get("version") != "1.1":
        fail("root element %s version %s" % (root.tag, root.get("version")))
    titles = [circle.find(ns + "title").text for circle in root.iter(ns + "circle")]
    if not titles or not all(":" in title for title in titles):
        fail("markers without a YEAR: TOTAL title")
    if shutil.which("rsvg-convert") is None:
        print("rsvg-convert not installed: skipped")
        sys.exit(77)
    subprocess.run(["rsvg-convert", "-o", png, svg], check=True)
    if open(png, "rb").read(8) != b"\x89PNG\r\n\x1a\n":
        fail("rsvg-convert wrote no PNG")
    print("svg: %d markers, rendered" % len(titles))


SCREENING_KINDS = ("blank_months", "short_records", "negative_months", "sentinel_months", "repeated_years",
                   "out_of_order_years", "missing_years", "zero_totals", "total_column_mismatches",
                   "unreadable_total_columns", "carriage_return_lines")


def check_screening(json_path, expected_text):
    with open(json_path) as handle:
        document = json.load(handle)
    expected = json.loads(expected_text)
    if len(document) != len(expected):
        fail("JSON has %d files, expected %d" % (len(document), len(expected)))
    for report, wanted in zip(document, expected):
        screening = report.get("screening")
        if not isinstance(screening, dict):
            fail("%s: no screening object" % report["name"])
        keys = set(SCREENING_KINDS) | {"incomplete_water_years", "not_listed"}
        if set(screening) != keys:
            fail("%s: screening members %r" % (report["name"], sorted(screening)))
        for kind in SCREENING_KINDS:
            if screening[kind] != wanted.get(kind, []):
                fail("%s: %s is %r, expected %r" % (report["name"], kind, screening[kind], wanted.get(kind, [])))
            if screening["not_listed"][kind] != 0:
                fail("%s: %d %s not listed" % (report["name"], screening["not_listed"][kind], kind))
        if screening["incomplete_water_years"] != wanted.get("incomplete_water_years", 0):
            fail("%s: incomplete_water_years %r" % (report["name"], screening["incomplete_water_years"]))
    print("screening: %d files as expected" % len(document))


def main():
    if sys.argv[1] == "ranked":
        check_ranked(*sys.argv[2:5])
    elif sys.argv[1] == "svg":
        check_svg(*sys.argv[2:4])
    elif sys.argv[1] == "screening":
        check_screening(*sys.argv[2:4])
    else:
        fail("unknown check " + sys.argv[1])


main()
