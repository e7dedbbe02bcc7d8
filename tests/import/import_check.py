#!/usr/bin/env python3
"""An independent computation of what kolv-import should write for a sample.

Reads the sample with its own small parser (standard library only), forms
calendar months with Python's decimal, and compares with the flow file and
the --report JSON that kolv-import wrote.

Usage: import_check.py KIND SAMPLE FLOW_FILE REPORT_JSON [key=value ...]
  KIND: usgs-rdb, hydat, wsc-csv, grdc, camels-us, ea-csv, csv
  keys: station, unit_in, unit_out (m3/s, l/s, cfs, mm), monthly (mean/sum),
        allowed_missing, flags_missing (a,b), missing (a,b),
        date_column, value_column, date_format (csv only)
Exit 0 when everything agrees, 1 with the differences otherwise.
"""

import calendar
import csv
import datetime
import io
import json
import re
import sqlite3
import sys
from decimal import ROUND_HALF_UP, Decimal, getcontext

getcontext().prec = 60
# Each unit in m3/s (a foot is 0.3048 m exactly); mm is a depth.
UNITS = {"m3/s": Decimal(1), "l/s": Decimal("0.001"), "cfs": Decimal("0.028316846592"), "mm": Decimal(1)}
RDB_CODES = {"Ice", "Eqp", "***", "Bkw", "Dis", "Dry", "Fld", "Mnt", "Pr", "Rat", "Ssn", "Tst", "ZFl", "--"}


def value_of(text, codes, missing):
    """Return (Decimal or None, reason) for one field."""
    text = text.strip()
    if text == "":
        return None, ""
    for code in list(codes) + list(missing):
        if text == code:
            return None, text
        try:
            if Decimal(text) == Decimal(code):
                return None, text
        except ArithmeticError:
            pass
    return Decimal(text), None


def rdb(path, opts):
    days, unit, header, station = {}, None, None, opts.get("station")
    lines = open(path, encoding="latin-1").read().split("\n")
    i = 0
    while i < len(lines):
        line = lines[i].rstrip("\r")
        i += 1
        if line.startswith("#"):
            if ("00060" in line or "dv_va" in line) and re.search(r"cubic.feet per.second", line):
                unit = "cfs"
            continue
        if line.startswith("agency_cd\t"):
            header = line.split("\t")
            i += 1  # the format line
            continue
        fields = line.split("\t")
        if not line or header is None or not re.fullmatch(r"[A-Z]+", fields[0]):
            continue
        names = [n for n in header if n.endswith("_00060_00003") or n == "dv_va"]
        if not names:
            continue
        v = header.index(names[0])
        c = header.index("dv_cd" if names[0] == "dv_va" else names[0] + "_cd")
        site = fields[1]
        if station is None:
            station = site
        if site != station:
            continue
        day = datetime.date.fromisoformat(fields[2])
        days[day] = value_of(fields[v] if v < len(fields) else "", RDB_CODES, opts["missing"]) + (
            fields[c] if c < len(fields) else "",)
    return days, unit


def camels(path, opts):
    days = {}
    for line in open(path):
        f = line.split()
        days[datetime.date(int(f[1]), int(f[2]), int(f[3]))] = value_of(f[4], ["-999"], opts["missing"]) + (
            f[5] if len(f) > 5 else "",)
    return days, "cfs"


def hydat(path, opts):
    db = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
    cols = ", ".join(f"FLOW{d}, FLOW_SYMBOL{d}" for d in range(1, 32))
    days = {}
    for row in db.execute(f"SELECT YEAR, MONTH, {cols} FROM DLY_FLOWS WHERE STATION_NUMBER = ?", (opts["station"],)):
        year, month = row[0], row[1]
        for d in range(1, calendar.monthrange(year, month)[1] + 1):
            flow, symbol = row[2 * d], row[2 * d + 1]
            # Every value of the sample has at most 3 significant digits (its README).
            value = None if flow is None else Decimal(format(flow, ".3g"))
            days[datetime.date(year, month, d)] = (value, None if value is not None else "", symbol or "")
    return days, "m3/s"


def wsc(path, opts):
    days = {}
    rows = list(csv.reader(open(path, newline="")))
    names = [n.strip() for n in rows[0]]
    at = names.index("ID")
    for r in rows[1:]:
        if len(r) <= at or not re.fullmatch(r"\d\d[A-Z]{2}\d{3}", r[at].strip()):
            if r:
                break
            continue
        if r[at + 1].strip() != "1":
            continue
        y, m, d = (int(p) for p in r[at + 2].split()[0].split("/"))
        days[datetime.date(y, m, d)] = value_of(r[at + 3], ["NA"], opts["missing"]) + (r[at + 4].strip(),)
    return days, "m3/s"


def ea(path, opts):
    days, data = {}, False
    for r in csv.reader(io.StringIO(open(path, encoding="latin-1").read())):
        if not data:
            data = bool(r) and r[0] == "Time stamp"
            continue
        d, m, y = (int(p) for p in r[0].split()[0].split("/"))
        days[datetime.date(y, m, d)] = value_of(r[1], ["---"], opts["missing"]) + (r[2],)
    return days, "m3/s"


def grdc(path, opts):
    days, data, unit, column, flag = {}, False, None, None, None
    for line in open(path, encoding="latin-1").read().splitlines():
        if not data:
            if line.startswith("# Unit of measure"):
                unit = "m3/s" if "m\u00b3/s" in line or "m3/s" in line else None
            data = line.startswith("# DATA")
            continue
        f = [p.strip() for p in line.split(";")]
        if column is None:
            column = f.index("Value") if "Value" in f else f.index("Original")
            flag = f.index("Flag") if "Flag" in f else None
            continue
        days[datetime.date.fromisoformat(f[0])] = value_of(f[column], ["-999"], opts["missing"]) + (
            f[flag] if flag is not None else "",)
    return days, unit


def plain_csv(path, opts):
    rows = list(csv.reader(open(path, newline="")))
    names = rows[0]
    col = lambda wanted: int(wanted) - 1 if wanted.isdigit() else names.index(wanted)
    dc, vc = col(opts.get("date_column", "1")), col(opts.get("value_column", "2"))
    days = {}
    for r in rows[1:]:
        if not r:
            continue
        day = datetime.datetime.strptime(r[dc].strip(), opts.get("date_format", "%Y-%m-%d")).date()
        days[day] = value_of(r[vc], [], opts["missing"]) + ("",)
    return days, None


READERS = {"usgs-rdb": rdb, "camels-us": camels, "hydat": hydat, "wsc-csv": wsc, "ea-csv": ea, "grdc": grdc, "csv": plain_csv}


def field(value, width, decimals):
    for d in range(decimals, -1, -1):
        q = value.quantize(Decimal(1).scaleb(-d), rounding=ROUND_HALF_UP)
        text = f"{q:{width}f}" if d else f"{q:{width - 1}.0f}."
        if len(text) <= width:
            return text
    raise ValueError(f"{value} does not fit {width} columns")


def expected(days, opts, unit_in):
    unit_out = opts.get("unit_out", unit_in)
    factor = UNITS[unit_in] / UNITS[unit_out]
    allowed = int(opts.get("allowed_missing", "0"))
    flagged = set(opts["flags_missing"])
    first, last = min(days), max(days)
    lines, left_out, codes = [], {}, {}
    for y in range(first.year, last.year + 1):
        values, failed, year_codes = [], [], []
        for m in range(1, 13):
            n = calendar.monthrange(y, m)[1]
            kept, kept_codes = [], []
            for d in range(1, n + 1):
                value, _why, flag = days.get(datetime.date(y, m, d), (None, "", ""))
                if value is not None and not flagged & set(re.split(r"[:; ,]", flag)):
                    kept.append(value)
                    kept_codes.append(flag)
            outside = any(not first <= datetime.date(y, m, d) <= last for d in range(1, n + 1))
            if outside or n - len(kept) > allowed or not kept:
                failed.append(m)
                continue
            total = sum(kept)
            year_codes.extend(kept_codes)
            values.append((total / len(kept) if opts.get("monthly", "mean") == "mean" else total) * factor)
        if failed:
            left_out[y] = failed
            continue
        for code in year_codes:
            if code:
                codes[code] = codes.get(code, 0) + 1
        texts = [field(v, 7, 2) for v in values]
        total = sum(Decimal(t.strip()) for t in texts)
        lines.append(f"    {y:4d} " + "".join(t + " " for t in texts) + field(total, 9, 2))
    return lines, left_out, first, last, codes


def main():
    kind, sample, flow_file, report_file = sys.argv[1:5]
    opts = dict(a.split("=", 1) for a in sys.argv[5:])
    for key in ("missing", "flags_missing"):
        opts[key] = [c for c in opts.get(key, "").split(",") if c]
    days, unit = READERS[kind](sample, opts)
    unit = unit or opts["unit_in"]
    lines, left_out, first, last, codes = expected(days, opts, unit)
    problems = []
    written = open(flow_file, "rb").read()
    want = "".join(line + "\r\n" for line in lines).encode()
    if written != want:
        got = written.decode().split("\r\n")
        for i, line in enumerate(lines):
            if i >= len(got) or got[i] != line:
                problems.append(f"line {i + 1}: expected {line!r}, found {got[i] if i < len(got) else None!r}")
                break
        problems.append(f"{len(got) - 1} lines written, {len(lines)} expected")
    report = json.load(open(report_file))[0]
    reported = {entry["year"]: entry["why"] for entry in report.get("years_left_out", [])}
    if sorted(reported) != sorted(left_out):
        problems.append(f"years left out: expected {sorted(left_out)}, reported {sorted(reported)}")
    for year, months in left_out.items():
        why = reported.get(year, "")
        if not any(day.year == year for day in days):
            if why != "no data at all":
                problems.append(f"{year}: has no day, but the reason is {why!r}")
            continue
        listed = {int(m) for m in re.findall(r"\d+", " ".join(re.findall(r"\(months? ([\d, ]+)\)", why)))}
        if year == first.year and first > datetime.date(year, 1, 1):
            if f"the record starts {first.isoformat()}" not in why:
                problems.append(f"{year}: the reason does not name the start {first}: {why!r}")
            months = [m for m in months if m > first.month]
        if year == last.year and last < datetime.date(year, 12, 31):
            if f"the record ends {last.isoformat()}" not in why:
                problems.append(f"{year}: the reason does not name the end {last}: {why!r}")
            months = [m for m in months if m < last.month]
        if not set(months) <= listed:
            problems.append(f"{year}: months {months} expected in the reason {why!r}")
    if report.get("quality_codes_kept", {}) != codes:
        problems.append(f"quality codes of the days kept: expected {codes}, reported {report.get('quality_codes_kept')}")
    for p in problems:
        print(p)
    print(f"{kind} {sample}: {len(lines)} years, {len(left_out)} left out, {'ok' if not problems else 'DIFFERENT'}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
