#!/usr/bin/python3
"""GEV by maximum likelihood with scipy, on the flow files of fit_compare.sh.

  fit_compare.py generate FOLDER   writes 1000 flow files of 100 years
  fit_compare.py scipy FOLDER      fits each file's annual totals with
                                   scipy.stats.genextreme.fit; prints the CPU
                                   seconds of the fits alone
Needs Debian's python3-scipy (run with /usr/bin/python3).
"""
import glob
import os
import random
import sys
import time


def generate(folder):
    rng = random.Random(2027)
    for f in range(1000):
        with open(os.path.join(folder, "g%04d.dat" % f), "w", newline="") as out:
            for n in range(100):
                # Monthly values whose totals come out heavy-tailed, of several sizes.
                scale = rng.choice([10.0, 100.0, 1000.0])
                months = [rng.weibullvariate(scale, 0.8) for _ in range(12)]
                line = "    %4d" % (1900 + n) + "".join(" %7.2f" % v for v in months)
                out.write(line + " %9.2f\r\n" % sum(round(v, 2) for v in months))


def totals(path):
    values = []
    for line in open(path):
        fields = line.split()
        values.append(sum(float(v) for v in fields[1:13]))
    return values


def fit_scipy(folder):
    from scipy.stats import genextreme

    series = [totals(path) for path in sorted(glob.glob(os.path.join(folder, "g*.dat")))]
    start = time.process_time()
    for values in series:
        genextreme.fit(values)
    print("%.3f" % (time.process_time() - start))


if __name__ == "__main__":
    {"generate": generate, "scipy": fit_scipy}[sys.argv[1]](sys.argv[2])
