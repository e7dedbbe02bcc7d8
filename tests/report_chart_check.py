#!/usr/bin/env python3
"""Checks kolv-report's charts and HTML page with real parsers and renderers.

  report_chart_check.py charts SCALE DIR...   every DIR/*.svg: parses as XML, has
                                              a title and a desc, no text under 8 pt
                                              printed 16 cm wide, no text box meets
                                              another or a guide line, the probability
                                              ticks follow SCALE within a pixel, no
                                              coordinate that is not a number; renders
                                              with rsvg-convert when it is there
  report_chart_check.py hostile SVG TEXT      the chart parses and its title is TEXT
                                              shown by the names' rule
  report_chart_check.py page HTML COUNT DIR [monthly]
                                              the page parses, holds COUNT charts and
                                              dependable tables (with monthly: also a
                                              monthly and a duration table and their
                                              two charts per file); headless Chromium
                                              (when on PATH) loads it with no console
                                              message and no network request, and its
                                              screenshot (in DIR) is not blank
Exit 0 when every check holds, 1 otherwise, 77 when the check cannot be made.
The text metrics are the chart's own: a fixed advance per character and an
ascent and descent, in ems.
"""
import json
import math
import os
import re
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zlib

SVG = "{http://www.w3.org/2000/svg}"
ADVANCE, ASCENT, DESCENT = 0.62, 0.78, 0.24
CLEARANCE = 1.0  # less than the layout keeps, for rounding to two decimals
PRINTED_WIDTH_PT = 16 / 2.54 * 72


def fail(text):
    print("FAIL: " + text, file=sys.stderr)
    sys.exit(1)


def classes(root):
    """Each element with the class of its own or of its nearest group."""
    found = []

    def walk(element, inherited):
        own = element.get("class", inherited)
        found.append((element, own))
        for child in element:
            walk(child, own)

    walk(root, None)
    return found


def text_box(element, size):
    x, y = float(element.get("x")), float(element.get("y"))
    width = len(element.text or "") * ADVANCE * size
    anchor = element.get("text-anchor", "start")
    start = {"start": 0.0, "middle": -width / 2, "end": -width}[anchor]
    if element.get("transform", "").startswith("rotate(-90"):
        return (x - ASCENT * size, y - start - width, x + DESCENT * size, y - start)
    return (x + start, y - ASCENT * size, x + start + width, y + DESCENT * size)


def boxes_meet(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def grown(box, by):
    return (box[0] - by, box[1] - by, box[2] + by, box[3] + by)


def segment_meets_box(segment, box):
    x1, y1, x2, y2 = segment
    dx, dy = x2 - x1, y2 - y1
    enter, leave = 0.0, 1.0
    for p, q in ((-dx, x1 - box[0]), (dx, box[2] - x1), (-dy, y1 - box[1]), (dy, box[3] - y1)):
        if p == 0:
            if q < 0:
                return False
            continue
        t = q / p
        if p < 0:
            enter = max(enter, t)
        else:
            leave = min(leave, t)
    return enter <= leave


def normal_quantile(p):
    return statistics.NormalDist().inv_cdf(p)


SCALES = {
    "normal": lambda percent: normal_quantile(percent / 100),
    "gumbel": lambda percent: -math.log(-math.log(percent / 100)),
    "linear": lambda percent: percent,
}


def check_numbers(root, name):
    for element in root.iter():
        for key, value in element.attrib.items():
            if re.search(r"(?i)nan|inf", value) and key not in ("class", "font-family", "transform"):
                fail("%s: %s=%r" % (name, key, value))
            if key == "transform" and re.search(r"(?i)nan|inf", value):
                fail("%s: transform %r" % (name, value))


def check_ticks(texts, scale, name):
    ticks = [(float(t.text), float(t.get("x"))) for (t, c) in texts if c == "probability-label"]
    top = [(float(t.text), float(t.get("x"))) for (t, c) in texts if c == "period-label"]
    if len(ticks) < 3:
        fail("%s: %d probability tick labels" % (name, len(ticks)))
    function = SCALES[scale]
    (p1, x1), (p2, x2) = min(ticks), max(ticks)
    per_unit = (x2 - x1) / (function(p2) - function(p1))
    # The top axis: the dry-side return period T at P = 100 - 100 / T.
    for percent, x in ticks + [(100 - 100 / period, x) for (period, x) in top]:
        expected = x1 + (function(percent) - function(p1)) * per_unit
        if abs(expected - x) > 1.0:
            fail("%s: the tick of %g %% at x = %.2f, the %s scale puts it at %.2f" % (name, percent, x, scale, expected))
    return len(ticks) + len(top)


def luminance(colour):
    r, g, b = (int(colour[k:k + 2], 16) for k in (1, 3, 5))
    return 0.299 * r + 0.587 * g + 0.114 * b


def check_colours(root, name):
    shades = {}
    for group in root.iter(SVG + "g"):
        kind = group.get("class")
        if kind in ("record-mark", "level-mark", "curve-line"):
            shades[kind] = luminance(group.get("fill") if kind != "curve-line" else group.get("stroke"))
    values = sorted(shades.values())
    for a, b in zip(values, values[1:]):
        if b - a < 50:
            fail("%s: marks of two kinds are %d greys apart" % (name, b - a))


def check_chart(path, scale):
    name = os.path.basename(path)
    root = ET.parse(path).getroot()
    if root.tag != SVG + "svg" or root.get("version") != "1.1":
        fail("%s: root %s version %s" % (name, root.tag, root.get("version")))
    for part in ("title", "desc"):
        element = root.find(SVG + part)
        if element is None or not (element.text or "").strip():
            fail("%s: no %s" % (name, part))
    check_numbers(root, name)
    width, height = float(root.get("width")), float(root.get("height"))
    smallest = 8 * width / PRINTED_WIDTH_PT
    everything = classes(root)
    texts = [(e, c) for (e, c) in everything if e.tag == SVG + "text"]
    boxes = []
    for element, kind in texts:
        size = float(element.get("font-size"))
        if size < smallest:
            fail("%s: %r at %.1f units, under 8 pt printed 16 cm wide" % (name, element.text, size))
        box = text_box(element, size)
        if box[0] < 0 or box[1] < 0 or box[2] > width or box[3] > height:
            fail("%s: %r lies beyond the chart" % (name, element.text))
        boxes.append((box, element.text, kind))
    for i, (a, text_a, _) in enumerate(boxes):
        for b, text_b, _ in boxes[i + 1:]:
            if boxes_meet(grown(a, CLEARANCE), b):
                fail("%s: %r meets %r" % (name, text_a, text_b))
    guides = [tuple(float(e.get(k)) for k in ("x1", "y1", "x2", "y2"))
              for (e, c) in everything if e.tag == SVG + "line" and c == "guide"]
    for guide in guides:
        for box, text, _ in boxes:
            if segment_meets_box(guide, box):
                fail("%s: %r is crossed by a guide line" % (name, text))
    frame = next(e for (e, c) in everything if c == "frame")
    frame_box = tuple(float(frame.get(k)) for k in ("x", "y", "width", "height"))
    markers = [e for (e, c) in everything
               if c in ("record-mark", "off-scale-mark") and e.tag in (SVG + "circle", SVG + "path")]
    for marker in markers:
        y = float(marker.get("cy") or re.match(r"M[-\d.]+,([-\d.]+)", marker.get("d")).group(1))
        if y > frame_box[1] + frame_box[3] + 10:
            continue  # the legend's sample
        title = marker.find(SVG + "title")
        if title is None or not re.match(r"^-?\d+: ", title.text or ""):
            fail("%s: a marker without a YEAR: TOTAL title" % name)
    months = [t.text for (t, c) in texts if c == "category-label"]
    if months:
        # The monthly chart: its x axis is the twelve months, not a scale.
        if len(months) != 12 or len(set(months)) != 12:
            fail("%s: the month axis holds %r" % (name, months))
        ticks = len(months)
    else:
        ticks = check_ticks(texts, scale, name)
    check_colours(root, name)
    return len(boxes), len(guides), ticks


def render(path, png):
    subprocess.run(["rsvg-convert", "-o", png, path], check=True)
    if open(png, "rb").read(8) != b"\x89PNG\r\n\x1a\n":
        fail("rsvg-convert wrote no PNG for " + path)


def check_charts(scale, folders):
    renderer = shutil.which("rsvg-convert")
    count = 0
    with tempfile.TemporaryDirectory() as scratch:
        for folder in folders:
            for entry in sorted(os.listdir(folder)):
                if not entry.endswith(".svg"):
                    continue
                path = os.path.join(folder, entry)
                check_chart(path, scale)
                if renderer:
                    render(path, os.path.join(scratch, "chart.png"))
                count += 1
    if count == 0:
        fail("no charts")
    print("charts: %d on the %s scale, clear of each other%s" %
          (count, scale, ", rendered" if renderer else "; rsvg-convert not installed, not rendered"))


def shown(text):
    """The names' rule: bytes that are not UTF-8, control characters, U+FFFE
    and U+FFFF as \\xHH each byte, a backslash doubled."""
    out = []
    for c in text.encode("utf-8", "surrogateescape").decode("utf-8", "surrogateescape"):
        code = ord(c)
        if 0xDC80 <= code <= 0xDCFF:
            out.append("\\x%02X" % (code - 0xDC00))
        elif code < 0x20 or 0x7F <= code <= 0x9F or code in (0xFFFE, 0xFFFF):
            out.extend("\\x%02X" % b for b in c.encode("utf-8"))
        elif c == "\\":
            out.append("\\\\")
        else:
            out.append(c)
    return "".join(out)


def check_hostile(path, expected_bytes):
    data = open(path, "rb").read()
    try:
        data.decode("utf-8")
    except UnicodeDecodeError as error:
        fail("the chart holds bytes that are not UTF-8: %s" % error)
    root = ET.fromstring(data)
    title = root.find(SVG + "title").text
    expected = shown(expected_bytes)
    if title != expected:
        fail("the title %r, expected %r" % (title, expected))
    print("hostile name: escaped, title %r" % title)


# --- the page in a browser


def png_pixels(path):
    """The rows of an 8-bit RGB or RGBA PNG, unfiltered."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail("the screenshot is not a PNG")
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        fail("a screenshot PNG of a kind this check does not read")
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up, corner = previous[i], previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, channels, rows


def not_blank(path):
    width, height, channels, rows = png_pixels(path)
    dark = 0
    for row in rows:
        for x in range(0, width * channels, channels):
            if row[x] + row[x + 1] + row[x + 2] < 600:
                dark += 1
    return dark / (width * height)


def chromium(arguments, profile):
    command = ["chromium", "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               "--user-data-dir=" + profile, "--enable-logging=stderr", "--v=0"]
    if os.geteuid() == 0:
        command.append("--no-sandbox")
    return subprocess.run(command + arguments, capture_output=True, text=True, timeout=180)


def page_requests(net_log):
    """The URLs the page asked for, from the browser's network log: the
    browser's own requests (its updater, its accounts) have no origin."""
    with open(net_log) as handle:
        text = handle.read().rstrip()
    try:
        log = json.loads(text)
    except ValueError:  # a log cut short at exit has no closing brackets
        log = json.loads(text.rstrip(",") + "]}")
    kinds = {value: key for key, value in log["constants"]["logEventTypes"].items()}
    urls = []
    for event in log.get("events", []):
        params = event.get("params") or {}
        if (kinds.get(event["type"]) == "URL_REQUEST_START_JOB" and "url" in params
                and params.get("initiator") != "not an origin"):
            urls.append(params.get("url"))
    return urls


def tables_of(root, kind):
    return [e for e in root.iter("table") if e.get("class") == kind]


def check_page(path, count, folder, monthly=None):
    count = int(count)
    charts_per_file = 3 if monthly else 1
    page = open(path, encoding="utf-8").read()
    if not page.startswith("<!DOCTYPE html>\n"):
        fail("the page does not start with the HTML5 doctype")
    root = ET.fromstring(page[len("<!DOCTYPE html>\n"):])
    charts = [e for e in root.iter(SVG + "svg")]
    tables = [e for e in root.iter("table") if e.get("class") == "dependable"]
    if len(charts) != count * charts_per_file or len(tables) != count:
        fail("the page has %d charts and %d dependable tables, expected %d and %d" %
             (len(charts), len(tables), count * charts_per_file, count))
    if monthly:
        for kind in ("monthly", "duration"):
            if len(tables_of(root, kind)) != count:
                fail("the page has %d %s tables, expected %d" % (len(tables_of(root, kind)), kind, count))
    for element in root.iter():
        for key in ("src", "href"):
            value = element.get(key)
            if value is not None and not value.startswith("#"):
                fail("the page refers to %r" % value)
    if shutil.which("chromium") is None:
        print("chromium not on PATH: the page was not tried in a browser")
        sys.exit(77)
    url = "file://" + os.path.abspath(path)
    with tempfile.TemporaryDirectory() as profile:
        net_log = os.path.join(folder, "net-log.json")
        shot = os.path.join(folder, "page.png")
        loaded = chromium(["--log-net-log=" + net_log, "--window-size=1000,1400",
                           "--screenshot=" + shot, url], profile)
        if loaded.returncode != 0 or not os.path.exists(shot):
            fail("chromium did not take the screenshot: " + loaded.stderr[-2000:])
        consoles = [line for line in loaded.stderr.splitlines() if "CONSOLE" in line]
        if consoles:
            fail("console messages: " + "\n".join(consoles))
        foreign = page_requests(net_log)
        if foreign:
            fail("network requests: %r" % foreign)
        ink = not_blank(shot)
        if ink < 0.01:
            fail("the screenshot is blank (%.4f of its pixels are not white)" % ink)
    with tempfile.TemporaryDirectory() as profile:
        pdf = os.path.join(folder, "page.pdf")
        printed = chromium(["--no-pdf-header-footer", "--print-to-pdf=" + pdf, url], profile)
        if printed.returncode != 0 or not os.path.exists(pdf):
            fail("chromium did not print the page: " + printed.stderr[-2000:])
        pages = len(re.findall(rb"/Type\s*/Page[^s]", open(pdf, "rb").read()))
        # The contents, then each file from a page of its own.
        if pages < count + 1:
            fail("the page prints on %d pages, fewer than one per file and the contents" % pages)
    with tempfile.TemporaryDirectory() as profile:
        dumped = chromium(["--dump-dom", url], profile)
        if dumped.returncode != 0:
            fail("chromium --dump-dom failed: " + dumped.stderr[-2000:])
        dom = dumped.stdout
        svgs = len(re.findall(r"<svg[\s>]", dom))
        dependable = len(re.findall(r'<table class="dependable"', dom))
        if svgs != count * charts_per_file or dependable != count:
            fail("the browser's DOM has %d charts and %d dependable tables, expected %d and %d" %
                 (svgs, dependable, count * charts_per_file, count))
        if monthly and len(re.findall(r'<table class="(monthly|duration)"', dom)) != 2 * count:
            fail("the browser's DOM lacks a monthly or a duration table")
    print("page: %d files, loaded offline with no console message, %.1f %% of the screenshot inked, "
          "%d printed pages" % (count, 100 * ink, pages))


def main():
    if sys.argv[1] == "charts":
        check_charts(sys.argv[2], sys.argv[3:])
    elif sys.argv[1] == "hostile":
        check_hostile(sys.argv[2], os.fsdecode(os.fsencode(sys.argv[3])))
    elif sys.argv[1] == "page":
        check_page(*sys.argv[2:6])
    else:
        fail("unknown check " + sys.argv[1])


main()
