#!/usr/bin/env python3
"""Checks kolv-report --fit's outputs with real parsers.

  fit_check.py json JSON   every file's fits array has the documented names;
                           every quantile lies inside its interval
  fit_check.py csv CSV     the rows of --csv-table fit parse; every quantile
                           lies inside its interval
Exit 0 when every check holds, 1 otherwise.
"""
import csv
import json
import math
import sys

PARAMETERS = {
    "nor": ["mu", "sigma"], "ln2": ["zeta", "mu", "sigma"], "ln3": ["xi", "alpha", "k"],
    "gam": ["alpha", "beta"], "pe3": ["mu", "sigma", "gamma"], "lp3": ["mu", "sigma", "gamma"],
    "gum": ["xi", "alpha"], "gev": ["xi", "alpha", "k"], "glo": ["xi", "alpha", "k"],
    "gpa": ["xi", "alpha", "k"], "wei": ["zeta", "beta", "delta"], "exp": ["xi", "alpha"],
    "kap": ["xi", "alpha", "k", "h"], "wak": ["xi", "alpha", "beta", "gamma", "delta"],
}
COMMON = ["distribution", "method", "series", "parameters", "sample_lmoments", "lmoment_distance",
          "t4_difference", "ppcc", "anderson_darling", "quantiles"]
MLE = ["log_likelihood", "aic", "bic", "standard_errors"]
B17B = ["station_skew", "weighted_skew", "skew_used", "low_outlier_threshold", "high_outlier_threshold",
        "low_outliers", "zero_years", "kept_fraction"]


def fail(text):
    print("FAIL: " + text, file=sys.stderr)
    sys.exit(1)


def inside(where, value, lower, upper):
    if value is None or lower is None or upper is None:
        return
    # The printed digits of CSV can meet at a bound.
    if not (lower <= value * (1 + 1e-12) + 1e-12 and value <= upper * (1 + 1e-12) + 1e-12):
        fail("%s: %r outside [%r, %r]" % (where, value, lower, upper))


def check_json(path):
    files = json.load(open(path))
    count = 0
    for entry in files:
        for fit in entry["fits"]:
            where = "%s %s %s" % (entry["name"], fit["distribution"], fit["method"])
            if "error" in fit:
                continue
            for name in COMMON + (MLE if fit["method"] == "mle" else []):
                if name not in fit:
                    fail("%s: no %s" % (where, name))
            if fit["method"] == "mom" and fit["distribution"] in ("pe3", "lp3"):
                for name in B17B:
                    if name not in fit:
                        fail("%s: no %s" % (where, name))
            if list(fit["parameters"]) != PARAMETERS[fit["distribution"]]:
                fail("%s: parameters %r" % (where, list(fit["parameters"])))
            if list(fit["sample_lmoments"]) != ["l1", "l2", "t3", "t4", "t5"]:
                fail("%s: sample L-moments %r" % (where, list(fit["sample_lmoments"])))
            for q in fit["quantiles"]:
                if q["side"] not in ("wet", "dry", "level"):
                    fail("%s: side %r" % (where, q["side"]))
                key = "level_percent" if q["side"] == "level" else "return_period_years"
                if key not in q or not 0 <= q["non_exceedance"] <= 1:
                    fail("%s: quantile %r" % (where, q))
                inside(where, q["value"], q["lower"], q["upper"])
                count += 1
    if count == 0:
        fail("no quantiles")


def number(text):
    return float(text) if text != "" else None


def check_csv(path):
    with open(path, newline="") as handle:
        rows = list(csv.reader(handle))
    meta = ["formula", "a", "year_start", "unit", "annual"]
    if rows[0] != ["file", "distribution", "method", "quantity", "side", "value", "lower", "upper"] + meta:
        fail("CSV header %r" % rows[0])
    for row in rows[1:]:
        if len(row) != 13 or row[1] not in PARAMETERS:
            fail("CSV row %r" % row)
        value, lower, upper = (number(x) for x in row[5:8])
        if row[4] in ("wet", "dry", "level"):
            inside(" ".join(row[:5]), value, lower, upper)
        elif row[4] not in ("parameter", "standard_error", "measure"):
            fail("CSV side %r" % row[4])
        if value is not None and not math.isfinite(value):
            fail("CSV value %r" % row)
    if len(rows) < 2:
        fail("no rows")


if __name__ == "__main__":
    {"json": check_json, "csv": check_csv}[sys.argv[1]](*sys.argv[2:])
