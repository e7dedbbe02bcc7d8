#!/usr/bin/env python3
"""Checks kolv-report's outputs with real parsers against kolv's ranked file.

  report_check.py ranked KLV CSV JSON    years and total texts of the report
                                         against the ranked file
  report_check.py svg SVG PNG            the chart parses as XML and renders
  report_check.py dialect COMMA SEMI     the semicolon CSV holds the comma CSV's
                                         fields, every number with a decimal comma
  report_check.py tables DEP SUM JSON    the dependable and summary CSV tables
                                         hold the JSON's values
  report_check.py screening JSON EXPECT  each file's screening object holds
                                         exactly the findings of EXPECT, a JSON
                                         list of one {kind: [...]} per file
Exit 0 when every check holds, 1 otherwise, 77 when a tool is missing.
"""
import csv
import math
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


CSV_YEARS_HEADER = ["file", "m", "year", "total", "exceedance_percent", "return_period_years", "ranked_line",
                    "non_exceedance_percent", "dry_return_period_years", "left_out",
                    "formula", "a", "year_start", "unit", "annual"]


def check_both_sides(exceedance, wet, non_exceedance, dry, where):
    """100 - P, 100 / P and 100 / (100 - P), to the digits written."""
    if abs(non_exceedance - (100 - exceedance)) > 2e-6:
        fail("%r: non-exceedance is not 100 - P" % (where,))
    if abs(wet - 100 / exceedance) > 1e-6 * max(1, wet):
        fail("%r: the wet return period is not 100 / P" % (where,))
    if abs(dry - 100 / (100 - exceedance)) > 1e-6 * max(1, dry):
        fail("%r: the dry return period is not 100 / (100 - P)" % (where,))


def check_ranked(klv, csv_path, json_path):
    lines = ranked_lines(klv)
    numeric = [(year, total) for (year, total) in lines if total.strip() not in ("NaN", "-NaN")]
    with open(csv_path, newline="") as handle:
        rows = list(csv.reader(handle))
    if rows[0] != CSV_YEARS_HEADER:
        fail("CSV header %r" % rows[0])
    if any(len(row) != len(CSV_YEARS_HEADER) for row in rows):
        fail("CSV rows of other lengths than the header's")
    body = [row for row in rows[1:] if row[1] != ""]
    if len(body) != len(numeric):
        fail("CSV has %d ranked years, the ranked file %d" % (len(body), len(numeric)))
    # The report runs from the wettest down: the ranked file in reverse.
    for row, (year, total) in zip(body, reversed(numeric)):
        if int(row[2]) != year or row[3] != total.strip():
            fail("CSV row %r against ranked line %d %r" % (row, year, total))
        if int(row[6]) != len(numeric) + 1 - int(row[1]):
            fail("CSV row %r: ranked_line is not N + 1 - m" % row)
        check_both_sides(float(row[4]), float(row[5]), float(row[7]), float(row[8]), row)
        if row[10:] != ["weibull", "0", "1", "", "sum"]:
            fail("CSV row %r: metadata" % row)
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
        check_both_sides(entry["exceedance_percent"], entry["return_period_years"],
                         entry["non_exceedance_percent"], entry["dry_return_period_years"], entry)
    for level in report["dependable"]:
        if set(level) != {"level_percent", "year", "total", "inside_record", "m", "exceedance_percent",
                          "year_total"}:
            fail("JSON dependable members %r" % sorted(level))
        if level["year"] is not None:
            own = report["years"][level["m"] - 1]
            if own["year"] != level["year"] or own["total"] != level["year_total"]:
                fail("JSON dependable %r: not the year of rank m with its own total" % level)
            if level["exceedance_percent"] < level["level_percent"]:
                fail("JSON dependable %r: P(m) below q" % level)
    for key in ("sd", "cv", "skew", "lag1", "first_year", "last_year"):
        if key not in report["summary"]:
            fail("JSON summary lacks %s" % key)
    meta = report["meta"]
    if set(meta) != {"version", "unit", "annual", "formula", "a", "year_start", "from", "to", "left_out"}:
        fail("JSON meta members %r" % sorted(meta))
    if meta["annual"] != "sum" or meta["left_out"] != [] or meta["unit"] is not None:
        fail("JSON meta %r" % meta)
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
                   "copied_years", "out_of_order_years", "looks_ranked", "missing_years", "zero_totals",
                   "total_column_mismatches", "unreadable_total_columns", "carriage_return_lines")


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
        keys = set(SCREENING_KINDS) | {"incomplete_water_years", "incomplete_water_year_count", "not_listed"}
        if set(screening) != keys:
            fail("%s: screening members %r" % (report["name"], sorted(screening)))
        for kind in SCREENING_KINDS:
            if screening[kind] != wanted.get(kind, []):
                fail("%s: %s is %r, expected %r" % (report["name"], kind, screening[kind], wanted.get(kind, [])))
            if screening["not_listed"][kind] != 0:
                fail("%s: %d %s not listed" % (report["name"], screening["not_listed"][kind], kind))
        if screening["incomplete_water_year_count"] != wanted.get("incomplete_water_year_count", 0):
            fail("%s: incomplete_water_year_count %r" % (report["name"], screening["incomplete_water_year_count"]))
        if screening["incomplete_water_years"] != wanted.get("incomplete_water_years", []):
            fail("%s: incomplete_water_years %r" % (report["name"], screening["incomplete_water_years"]))
    print("screening: %d files as expected" % len(document))


def is_number(text):
    try:
        float(text)
        return True
    except ValueError:
        return False


def check_dialect(comma_path, semicolon_path):
    with open(comma_path, newline="") as handle:
        comma = list(csv.reader(handle))
    with open(semicolon_path, newline="") as handle:
        semicolon = list(csv.reader(handle, delimiter=";"))
    if len(comma) != len(semicolon):
        fail("%d rows against %d" % (len(comma), len(semicolon)))
    numbers = 0
    for plain, local in zip(comma, semicolon):
        if len(plain) != len(local):
            fail("row %r against %r" % (plain, local))
        for field, other in zip(plain, local):
            if is_number(field) and field not in ("NaN", "Inf", "-Inf", "-NaN"):
                numbers += 1
                if "." in other or float(other.replace(",", ".")) != float(field):
                    fail("number %r written %r" % (field, other))
            elif field != other:
                fail("field %r written %r" % (field, other))
    print("dialect: %d rows, %d numbers with a decimal comma" % (len(comma), numbers))


def number_or_none(text):
    """A field's number; None where JSON has null: empty, Inf, NaN, asterisks."""
    try:
        value = float(text)
    except ValueError:
        return None
    return value if math.isfinite(value) else None


def check_tables(dependable_path, summary_path, json_path):
    with open(json_path) as handle:
        report = json.load(handle)[0]
    with open(dependable_path, newline="") as handle:
        rows = list(csv.DictReader(handle))
    if len(rows) != len(report["dependable"]):
        fail("%d dependable rows against %d" % (len(rows), len(report["dependable"])))
    for row, level in zip(rows, report["dependable"]):
        if float(row["level_percent"]) != level["level_percent"]:
            fail("dependable row %r against %r" % (row, level))
        year = int(row["year"]) if row["year"] else None
        m = int(row["m"]) if row["m"] else None
        if (year, m, number_or_none(row["year_total"]), number_or_none(row["total"])) != (
                level["year"], level["m"], level["year_total"], level["total"]):
            fail("dependable row %r against %r" % (row, level))
        if row["inside_record"] != ("true" if level["inside_record"] else "false"):
            fail("dependable row %r: inside_record" % row)
    with open(summary_path, newline="") as handle:
        rows = list(csv.DictReader(handle))
    summary = report["summary"]
    if len(rows) != 1 or int(rows[0]["n"]) != report["n"]:
        fail("summary rows %r" % rows)
    row = rows[0]
    for key in ("sd", "cv", "skew", "lag1"):
        if (row[key] == "") != (summary[key] is None):
            fail("summary %s: %r against %r" % (key, row[key], summary[key]))
        if row[key] != "" and abs(float(row[key]) - summary[key]) > 5e-7 * max(1, abs(summary[key])):
            fail("summary %s: %r against %r" % (key, row[key], summary[key]))
    if report["n"] > 0:
        for key in ("first_year", "last_year"):
            if int(row[key]) != summary[key]:
                fail("summary %s: %r against %r" % (key, row[key], summary[key]))
        if number_or_none(row["mean"]) != summary["mean"] or number_or_none(row["median"]) != summary["median"]:
            fail("summary mean or median %r against %r" % (row, summary))
    print("tables: %d levels and the summary agree" % len(report["dependable"]))


def main():
    if sys.argv[1] == "ranked":
        check_ranked(*sys.argv[2:5])
    elif sys.argv[1] == "svg":
        check_svg(*sys.argv[2:4])
    elif sys.argv[1] == "dialect":
        check_dialect(*sys.argv[2:4])
    elif sys.argv[1] == "tables":
        check_tables(*sys.argv[2:5])
    elif sys.argv[1] == "screening":
        check_screening(*sys.argv[2:4])
    else:
        fail("unknown check " + sys.argv[1])


main()
