#!/usr/bin/env python3
"""Checks kolv-report's monthly sections against a computation of its own,
from the flow file's columns, with the standard library only.

  report_monthly_check.py FOLDER FLOW YEAR_START LEVELS [dry]

FOLDER holds report.txt, monthly.csv, duration.csv, report.json and the
charts flow-monthly.svg and flow-duration.svg, all written for FLOW with
--year-start YEAR_START, --dependability LEVELS (Weibull) and
--duration-by-month. With "dry", also checks that a month of which more than
a level's share of years had 0.00 gives 0.00 at that level.

Each month's flows are read as the 32-bit floats the program holds, ranked
from the highest, P(m) = 100 m / (N + 1), and the flow at a level found and
interpolated linearly in P between the neighbouring ranks. Every printed
number must be the two-decimal (CV: three-decimal) rounding of this.
Exit 0 when every check holds, 1 otherwise, 77 when rsvg-convert is missing.
"""
import csv
import json
import math
import os
import shutil
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET

MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
          "November", "December"]
SENTINELS = (-9999.0, -999.0, -99.99, -99.0, -9.99, 9999.99)
FIXED = (1, 5, 10, 20, 30, 40, 50, 60, 70, 80, 90, 95, 99)


def fail(text):
    print("FAIL: " + text, file=sys.stderr)
    sys.exit(1)


def as_float32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def read_field(field):
    text = field.strip()
    if text == "":
        return 0.0
    if "." in text:
        return float(text)
    return int(text) / 100.0  # the last two digits are the decimals


def read_flow_file(path):
    """(year, [flow], [flagged]) per record; flagged: blank, cut off, sentinel, negative."""
    records = []
    for line in open(path, "rb").read().decode("latin-1").split("\r\n"):
        if line == "":
            continue
        year = int(line[4:8])
        flows, flagged = [], []
        for k in range(12):
            start, end = 9 + 8 * k, 16 + 8 * k
            field = line[start:end]
            cut = len(line) < end
            value = read_field(field)
            written = None if "." in field or field.strip() == "" else int(field.strip())
            flag = cut or field.strip() == "" or value < 0 or as_float32(value) in [as_float32(s) for s in SENTINELS]
            flag = flag or (written is not None and float(written) in SENTINELS)
            flows.append(as_float32(value))
            flagged.append(flag)
        records.append((year, flows, flagged))
    return records


def used_years(records, year_start):
    """The report's years, each (name, [(calendar year, flow, flagged)] * 12)."""
    if year_start == 1:
        return [(year, [(year, f, g) for f, g in zip(flows, flags)]) for year, flows, flags in records]
    first = {}
    for year, flows, flags in records:
        first.setdefault(year, (flows, flags))
    years = []
    seen = set()
    for year, _, _ in records:
        if year in seen or year - 1 not in first:
            seen.add(year)
            continue
        seen.add(year)
        before, ending = first[year - 1], first[year]
        months = [(year - 1, before[0][m], before[1][m]) for m in range(year_start - 1, 12)]
        months += [(year, ending[0][m], ending[1][m]) for m in range(0, year_start - 1)]
        years.append((year, months))
    return years


def exceedance(m, n):
    return (100.0 * (m - 0.0)) / (n + 1.0 - 0.0)


def at_level(ranked, level):
    """The flow at `level` % as the report finds it, or None outside the record."""
    n = len(ranked)
    m = 1
    while m <= n and exceedance(m, n) < level:
        m += 1
    if m > n:
        return None
    p = exceedance(m, n)
    if p == level:
        return ranked[m - 1]
    if m == 1:
        return None
    before = exceedance(m - 1, n)
    fraction = (level - before) / (p - before)
    return ranked[m - 2] + fraction * (ranked[m - 1] - ranked[m - 2])


def month_values(years, column):
    """The month's flows from the highest, the flagged count, and the calendar
    years of the lowest and the highest (the first such in table order)."""
    values, left_out = [], 0
    for _, months in years:
        year, flow, flagged = months[column]
        if not math.isfinite(flow):
            continue
        if flagged:
            left_out += 1
            continue
        values.append((flow, year))
    low = min(v for v, _ in values)
    high = max(v for v, _ in values)
    extremes = (next(y for v, y in values if v == low), next(y for v, y in values if v == high))
    return sorted((v for v, _ in values), reverse=True), left_out, extremes


def statistics(ranked, levels):
    n = len(ranked)
    total = 0.0
    for value in ranked:
        total += value
    mean = total / n
    squares = 0.0
    for value in ranked:
        squares += (value - mean) * (value - mean)
    sd = math.sqrt(squares / (n - 1)) if n > 1 else None
    cv = sd / mean if sd is not None and mean != 0.0 else None
    return {"n": n, "mean": mean, "sd": sd, "cv": cv, "min": ranked[-1], "max": ranked[0],
            "levels": [at_level(ranked, q) for q in levels]}


def shown(value, decimals=2):
    return "-" if value is None else "%.*f" % (decimals, value)


def points_of(levels):
    return sorted(set(float(p) for p in FIXED) | set(levels))


def level_text(level):
    return ("%.10g" % level)


def check_text(text, expected, columns, levels, all_curve, month_curves):
    lines = text.split("\n")
    start = next(i for i, line in enumerate(lines) if line.startswith("Monthly dependable flows"))
    header = next(i for i in range(start, len(lines)) if lines[i].startswith("  month    N"))
    for k in range(12):
        fields = lines[header + 1 + k].split()
        e = expected[k]
        want = [columns[k][:3], str(e["n"]), str(e["left_out"]), shown(e["mean"]), shown(e["sd"]), shown(e["cv"], 3),
                shown(e["min"]), str(e["years"][0]), shown(e["max"]), str(e["years"][1])]
        if fields != want:
            fail("text row %r, expected %r" % (fields, want))
    block = header + 13
    for first in range(0, len(levels), 7):
        block += 1  # the blank line
        heading = lines[block].split()
        if heading[0] != "month":
            fail("text level heading %r" % lines[block])
        for k in range(12):
            fields = lines[block + 1 + k].split()
            want = [columns[k][:3]] + [shown(v) for v in expected[k]["levels"][first:first + 7]]
            if fields != want:
                fail("text levels row %r, expected %r" % (fields, want))
        block += 13
    start = next(i for i, line in enumerate(lines) if line.startswith("Flow duration"))
    table = next(i for i in range(start, len(lines)) if lines[i].startswith("  exceedance %      flow"))
    for j, (percent, value) in enumerate(all_curve):
        fields = lines[table + 1 + j].split()
        if fields != [level_text(percent), "%", shown(value)]:
            fail("text duration row %r, expected %s %s" % (fields, percent, shown(value)))
    at = table + 1 + len(all_curve)
    while not lines[at].startswith("  exceedance %  "):
        at += 1
    for first in (0, 6):
        if lines[at].split()[2:] != [c[:3] for c in columns[first:first + 6]]:
            fail("text month curves heading %r" % lines[at])
        for j in range(len(all_curve)):
            fields = lines[at + 2 + j].split()
            want = [level_text(all_curve[j][0]), "%"] + [shown(month_curves[k][j][1]) for k in range(first, first + 6)]
            if fields != want:
                fail("text month curve row %r, expected %r" % (fields, want))
        at += 2 + len(all_curve)


def csv_field(value, decimals=2):
    return "" if value is None else "%.*f" % (decimals, value)


META = ["left_out", "formula", "a", "year_start", "unit", "annual"]


def check_meta(row, year_start):
    """The years left out (none here) and what the numbers mean, as the annual tables end their rows."""
    if row[-6:] != ["", "weibull", "0", str(year_start), "", "sum"]:
        fail("CSV row's metadata %r" % row[-6:])
    return row[:-6]


def check_csv(folder, expected, columns, levels, all_curve, month_curves, year_start):
    with open(os.path.join(folder, "monthly.csv"), newline="") as handle:
        rows = list(csv.reader(handle))
    header = ["file", "month", "n", "flagged_left_out", "not_numbers_left_out", "mean", "sd", "cv", "minimum",
              "minimum_year", "maximum", "maximum_year"] + ["dependable_" + level_text(q) for q in levels] + META
    if rows[0] != header:
        fail("monthly CSV header %r" % rows[0])
    for k, row in enumerate(rows[1:]):
        row = check_meta(row, year_start)
        e = expected[k]
        want = [row[0], columns[k], str(e["n"]), str(e["left_out"]), "0", csv_field(e["mean"]), csv_field(e["sd"]),
                csv_field(e["cv"], 3), csv_field(e["min"]), str(e["years"][0]), csv_field(e["max"]), str(e["years"][1])]
        want += [csv_field(v) for v in e["levels"]]
        if row != want:
            fail("monthly CSV row %r, expected %r" % (row, want))
    with open(os.path.join(folder, "duration.csv"), newline="") as handle:
        rows = list(csv.reader(handle))
    if rows[0] != ["file", "curve", "n", "flagged_left_out", "exceedance_percent", "flow"] + META:
        fail("duration CSV header %r" % rows[0])
    want = [("all", p, v) for p, v in all_curve]
    for k in range(12):
        want += [(columns[k], p, v) for p, v in month_curves[k]]
    got = [(row[1], float(row[4]), row[5]) for row in map(lambda r: check_meta(r, year_start), rows[1:])]
    if got != [(c, p, csv_field(v)) for c, p, v in want]:
        bad = next(i for i, (a, b) in enumerate(zip(got, want)) if a != (b[0], b[1], csv_field(b[2])))
        fail("duration CSV row %r, expected %r" % (got[bad], want[bad]))
    return len(rows) - 1


def json_number(value, decimals=2):
    return None if value is None else float("%.*f" % (decimals, value))


def check_json(folder, expected, columns, levels, all_curve, month_curves):
    with open(os.path.join(folder, "report.json")) as handle:
        document = json.load(handle)
    monthly = document[0]["monthly"]["months"]
    for k, entry in enumerate(monthly):
        e = expected[k]
        if entry["name"] != columns[k] or entry["n"] != e["n"] or entry["mean"] != json_number(e["mean"]):
            fail("JSON month %r" % entry)
        if entry["sd"] != json_number(e["sd"]) or entry["cv"] != json_number(e["cv"], 3):
            fail("JSON month %s sd %r cv %r" % (columns[k], entry["sd"], entry["cv"]))
        if entry["minimum"]["flow"] != json_number(e["min"]) or entry["maximum"]["flow"] != json_number(e["max"]):
            fail("JSON month %s extremes" % columns[k])
        flows = [d["flow"] for d in entry["dependable"]]
        if flows != [json_number(v) for v in e["levels"]]:
            fail("JSON month %s dependable %r" % (columns[k], flows))
    duration = document[0]["duration"]
    got = [(p["exceedance_percent"], p["flow"]) for p in duration["all"]["points"]]
    if got != [(p, json_number(v)) for p, v in all_curve]:
        fail("JSON duration %r" % got)
    for k, curve in enumerate(duration["months"]):
        got = [(p["exceedance_percent"], p["flow"]) for p in curve["points"]]
        if curve["name"] != columns[k] or got != [(p, json_number(v)) for p, v in month_curves[k]]:
            fail("JSON duration of %s %r" % (columns[k], got))


def check_dry(expected, values_of, columns, levels):
    """More than the level's share of years dry: the level's flow is 0.00."""
    checked = 0
    for k in range(12):
        ranked = values_of[k]
        n = len(ranked)
        dry = sum(1 for v in ranked if v == 0.0)
        for j, q in enumerate(levels):
            # the first dry value's P is reached: the level lies among the dry years
            if dry > 0 and exceedance(n - dry + 1, n) <= q <= exceedance(n, n):
                if shown(expected[k]["levels"][j]) != "0.00":
                    fail("%s: %d of %d dry, Q%s is %s" % (columns[k], dry, n, q, shown(expected[k]["levels"][j])))
                checked += 1
    if checked == 0:
        fail("no month with dry years beyond a level's share")
    return checked


def check_charts(folder):
    ns = "{http://www.w3.org/2000/svg}"
    for name in ("flow-monthly.svg", "flow-duration.svg"):
        root = ET.parse(os.path.join(folder, name)).getroot()
        if root.tag != ns + "svg" or not list(root.iter(ns + "polyline")):
            fail("%s: no SVG with lines" % name)
    if shutil.which("rsvg-convert") is None:
        print("rsvg-convert not installed: skipped")
        sys.exit(77)
    for name in ("flow-monthly", "flow-duration"):
        png = os.path.join(folder, name + ".png")
        subprocess.run(["rsvg-convert", "-o", png, os.path.join(folder, name + ".svg")], check=True)
        if open(png, "rb").read(8) != b"\x89PNG\r\n\x1a\n":
            fail("rsvg-convert wrote no PNG for " + name)


def main():
    folder, flow, year_start = sys.argv[1], sys.argv[2], int(sys.argv[3])
    levels = [float(q) for q in sys.argv[4].split(",")]
    years = used_years(read_flow_file(flow), year_start)
    columns = [MONTHS[(year_start - 1 + k) % 12] for k in range(12)]
    expected, values_of, month_curves = [], [], []
    points = points_of(levels)
    everything, left_out_all = [], 0
    for k in range(12):
        ranked, left_out, extremes = month_values(years, k)
        values_of.append(ranked)
        e = statistics(ranked, levels)
        e["left_out"] = left_out
        e["years"] = extremes
        expected.append(e)
        month_curves.append([(p, at_level(ranked, p)) for p in points])
    for _, months in years:
        for _, value, flagged in months:
            if flagged:
                left_out_all += 1
            elif math.isfinite(value):
                everything.append(value)
    everything.sort(reverse=True)
    all_curve = [(p, at_level(everything, p)) for p in points]
    text = open(os.path.join(folder, "report.txt")).read()
    check_text(text, expected, columns, levels, all_curve, month_curves)
    rows = check_csv(folder, expected, columns, levels, all_curve, month_curves, year_start)
    check_json(folder, expected, columns, levels, all_curve, month_curves)
    dry = check_dry(expected, values_of, columns, levels) if len(sys.argv) > 5 and sys.argv[5] == "dry" else 0
    check_charts(folder)
    print("monthly: %d years, 12 months x %d levels, %d duration rows, %d dry levels agree" %
          (len(years), len(levels), rows, dry))


main()
