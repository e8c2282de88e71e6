"""Rasterising the real charts: Drawing.png() against rsvg-convert and resvg on the same SVG.

Run with a raster-enabled module (VORLIA_RASTER=ON) on the path, for example
    tools/toolchain sh -c 'PYTHONPATH=build/release python3 bench/raster.py'
Options: --repeat N (median of N runs, default 3), --charts GLOB (relative to the
charts folder, e.g. 'sus/2*.sus'), --scratch DIR (default build/raster-bench),
--slow S (a tool run longer than S seconds is not repeated, default 20),
--timeout S (per tool run, default 600), --no-resvg (resvg takes minutes on a
full-length chart).

Charts come from ../shared/charts (skipped when absent). The scratch folder gets
notes/*.png (assets/notes rasterised at 4x), each chart's SVG, and the three
renderings in out/ for a side-by-side look. Memory is the rise of the peak
resident size across png() in a fresh process per chart (after one small
drawing has set the libraries up), against a budget of two RGBA pages plus
three times the SVG text.
"""
import argparse
import json
import os
import pathlib
import re
import shutil
import statistics
import struct
import subprocess
import sys
import time

import vorlia_scores_rs as vs

REPO = pathlib.Path(__file__).resolve().parents[1]
CHARTS = REPO.parent / "shared" / "charts"
NOTE_ART = REPO / "assets" / "notes"
DEFAULT_GLOBS = ("sus/*.sus", "json/*.json")

# Runs in the scratch folder so note_host="notes" resolves the same way as in the parent.
MEMORY_PROBE = r"""
import json, struct, sys
import vorlia_scores_rs as vs

def status(field):
    for line in open("/proc/self/status"):
        if line.startswith(field):
            return int(line.split()[1])

# Fontconfig, pango and librsvg set themselves up once a process: not png()'s cost.
vs.Drawing(score=vs.Score.from_str("#00012: 11")).png()
score = vs.Score.open(sys.argv[1])
drawing = vs.Drawing(score=score, note_host="notes", note_asset_extension="png")
svg = drawing.svg()
with open("/proc/self/clear_refs", "w") as refs:
    refs.write("5")  # the peak starts again from the present size
before = status("VmRSS")
png = drawing.png()
after = status("VmHWM")
width, height = struct.unpack(">II", png[16:24])
print(json.dumps({"before": before, "after": after, "svg": len(svg), "width": width, "height": height}))
"""


def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise ValueError("not a PNG")
    return struct.unpack(">II", data[16:24])


def svg_size(svg):
    root = re.search(r"<svg\b[^>]*>", svg)
    attrs = dict(re.findall(r'\b(width|height)="([0-9.]+)(?:px)?"', root.group(0))) if root else {}
    return (float(attrs["width"]), float(attrs["height"])) if len(attrs) == 2 else None


def first_line(text):
    return next((line.strip() for line in text.splitlines() if line.strip()), "(no stderr)")


def prepare_note_art(scratch):
    """notes/*.png at 4x, redone only when the source art is newer."""
    notes = scratch / "notes"
    notes.mkdir(parents=True, exist_ok=True)
    sources = sorted(NOTE_ART.glob("*.svg"))
    made = 0
    for source in sources:
        target = notes / f"{source.stem}.png"
        if target.exists() and target.stat().st_mtime >= source.stat().st_mtime:
            continue
        subprocess.run(["rsvg-convert", "-z", "4", str(source), "-o", str(target)], check=True)
        made += 1
    print(f"note art: {len(sources)} images in {notes} ({made} rasterised now)")
    return sources[0].stem if sources else None


def check_relative_hrefs(scratch, note, tools):
    """Both tools must resolve notes/... against the SVG's folder, not the working
    directory, or their timings would be for pages without note images."""
    probe = scratch / "href-probe.svg"
    probe.write_text(
        '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="64" height="32">'
        f'<image xlink:href="notes/{note}.png" width="64" height="32" preserveAspectRatio="none"/></svg>',
        encoding="utf-8",
    )
    try:
        from PIL import Image
    except ImportError:
        print("relative hrefs: unchecked (no PIL)")
        return
    commands = {
        "rsvg-convert": ["rsvg-convert", str(probe), "-o", str(scratch / "href-probe.rsvg.png")],
        "resvg": ["resvg", str(probe), str(scratch / "href-probe.resvg.png")],
    }
    for tool, command in commands.items():
        if tool not in tools:
            continue
        # Working directory elsewhere on purpose.
        result = subprocess.run(command, cwd=scratch.parent, capture_output=True, text=True)
        if result.returncode:
            print(f"relative hrefs: {tool} failed ({result.returncode}: {first_line(result.stderr)})")
            continue
        with Image.open(command[-1]) as image:
            drawn = image.convert("RGBA").getchannel("A").getbbox() is not None
        print(f"relative hrefs: {tool} {'resolves them against the file' if drawn else 'DOES NOT resolve them'}")


def time_tool(command, cwd, options):
    """Median wall time of the whole process and the number of runs, or the failure.
    A run longer than options.slow is not repeated: some pages take a tool minutes."""
    times = []
    while len(times) < options.repeat and not (times and times[0] > options.slow):
        start = time.perf_counter()
        try:
            result = subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                    text=True, timeout=options.timeout)
        except subprocess.TimeoutExpired:
            return None, 0, f"timed out after {options.timeout:g} s"
        elapsed = time.perf_counter() - start
        if result.returncode:
            return None, 0, f"exit {result.returncode}: {first_line(result.stderr)}"
        times.append(elapsed)
    return statistics.median(times), len(times), None


def time_png(drawing, repeat):
    times = []
    data = b""
    for _ in range(repeat):
        start = time.perf_counter()
        data = drawing.png()
        times.append(time.perf_counter() - start)
    return statistics.median(times), data


def measure_memory(chart, scratch, module_dir):
    # The child starts in the scratch folder, so a relative PYTHONPATH would no longer hold.
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(filter(None, [module_dir, env.get("PYTHONPATH")]))
    command = [sys.executable, "-c", MEMORY_PROBE, str(chart)]
    result = subprocess.run(command, cwd=scratch, env=env, capture_output=True, text=True)
    if result.returncode:
        return None, f"memory probe exit {result.returncode}: {first_line(result.stderr)}"
    probe = json.loads(result.stdout)
    growth = (probe["after"] - probe["before"]) / 1024
    budget = (2 * probe["width"] * probe["height"] * 4 + 3 * probe["svg"]) / 2**20
    return (growth, budget), None


def measure_chart(chart, scratch, options, module_dir):
    name = f"{chart.parent.name}/{chart.name}"
    stem = f"{chart.parent.name}-{chart.stem}"
    row = {"chart": name, "notes": []}
    score = vs.Score.open(str(chart))
    drawing = vs.Drawing(score=score, note_host="notes", note_asset_extension="png")
    svg = drawing.svg()
    svg_file = scratch / f"{stem}.svg"
    svg_file.write_text(svg, encoding="utf-8")
    row["svg_mb"] = svg_file.stat().st_size / 1e6
    out = scratch / "out"

    try:
        seconds, data = time_png(drawing, options.repeat)
    except Exception as error:  # keep going: one bad chart should not hide the rest
        row["notes"].append(f"png() raised {type(error).__name__}: {error}")
        seconds, data = None, None
    if data is not None:
        (out / f"{stem}.png").write_bytes(data)
        row["width"], row["height"] = png_size(data)
        row["png_s"] = seconds
        expected = svg_size(svg)
        if expected and (round(expected[0]), round(expected[1])) != (row["width"], row["height"]):
            row["notes"].append(f"png() is {row['width']}x{row['height']}, the SVG says {expected[0]:g}x{expected[1]:g}")

    # Relative file names with the scratch folder as working directory: notes/ resolves either way.
    tools = {
        "rsvg": ["rsvg-convert", svg_file.name, "-o", f"out/{stem}.rsvg.png"],
        "resvg": ["resvg", svg_file.name, f"out/{stem}.resvg.png"],
    }
    row["resvg_s"], row["resvg_mark"] = None, " "
    if options.no_resvg:
        del tools["resvg"]
    for key, command in tools.items():
        row[f"{key}_s"], runs, failure = time_tool(command, scratch, options)
        row["single"] = row.get("single", False) or 0 < runs < options.repeat
        row[f"{key}_mark"] = "*" if 0 < runs < options.repeat else " "
        if failure:
            row["notes"].append(f"{command[0]} {failure}")

    row["memory"], failure = measure_memory(chart, scratch, module_dir)
    if failure:
        row["notes"].append(failure)
    return row


def cell(value, pattern, width):
    return f"{'-' if value is None else format(value, pattern):>{width}}"


COLUMNS = ("chart", 14, "page", 12, "SVG MB", 7, "png() ms", 9, "MP/s", 6, "rsvg ms", 9, "resvg ms", 10,
           "png/rsvg", 9, "peak MiB", 9, "budget", 7, "", 4)


def header():
    pairs = list(zip(COLUMNS[::2], COLUMNS[1::2]))
    return " ".join(f"{title:<{width}}" if i < 2 else f"{title:>{width}}" for i, (title, width) in enumerate(pairs))


def format_row(row):
    megapixels = row["width"] * row["height"] / 1e6 if "width" in row else None
    png_s, rsvg_s = row.get("png_s"), row["rsvg_s"]
    growth, budget = row["memory"] or (None, None)
    within = "" if growth is None else ("ok" if growth <= budget else "OVER")
    return " ".join([
        f"{row['chart']:<14}",
        f"{row['width']}x{row['height']:<{11 - len(str(row['width']))}}" if megapixels else f"{'-':<12}",
        cell(row["svg_mb"], ".2f", 7),
        cell(png_s and png_s * 1e3, ".1f", 9),
        cell(megapixels and png_s and megapixels / png_s, ".1f", 6),
        cell(rsvg_s and rsvg_s * 1e3, ".1f", 8) + row["rsvg_mark"],
        cell(row["resvg_s"] and row["resvg_s"] * 1e3, ".1f", 9) + row["resvg_mark"],
        cell(png_s and rsvg_s and png_s / rsvg_s, ".2f", 9),
        cell(growth, ".1f", 9),
        cell(budget, ".1f", 7),
        f"{within:>4}",
    ])


def summary(rows):
    timed = [row for row in rows if row.get("png_s")]
    compared = [row for row in timed if row["rsvg_s"]]
    total_png = sum(row["png_s"] for row in timed)
    total_mp = sum(row["width"] * row["height"] for row in timed) / 1e6
    lines = [
        f"charts: {len(rows)}, {total_mp:.1f} megapixels in all",
        f"png():        total {total_png * 1e3:9.1f} ms, {total_mp / total_png if total_png else 0:.1f} MP/s overall, "
        f"median {statistics.median(row['width'] * row['height'] / 1e6 / row['png_s'] for row in timed) if timed else 0:.1f} MP/s",
    ]
    for key, tool in (("rsvg_s", "rsvg-convert"), ("resvg_s", "resvg")):
        done = [row for row in timed if row[key]]
        if done:
            total = sum(row[key] for row in done)
            same = sum(row["png_s"] for row in done)
            lines.append(f"{tool + ':':<13} total {total * 1e3:9.1f} ms over {len(done)} charts "
                         f"(png() {same * 1e3:.1f} ms on the same), median png()/{tool} "
                         f"{statistics.median(row['png_s'] / row[key] for row in done):.2f}")
    slower = sum(row["png_s"] > row["rsvg_s"] for row in compared)
    lines.append(f"png() slower than rsvg-convert: {slower} of {len(compared)} charts")
    measured = [row for row in rows if row["memory"]]
    over = [row["chart"] for row in measured if row["memory"][0] > row["memory"][1]]
    lines.append(f"peak memory over budget: {len(over)} of {len(measured)} charts" + (f" ({', '.join(over)})" if over else ""))
    if measured:
        ratios = [row["memory"][0] / row["memory"][1] for row in measured]
        lines.append(f"peak / budget: median {statistics.median(ratios):.2f}, largest {max(ratios):.2f}")
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=3, help="runs per measurement, the median is reported")
    parser.add_argument("--charts", help="glob relative to the charts folder (default: sus/*.sus and json/*.json)")
    parser.add_argument("--scratch", type=pathlib.Path, default=REPO / "build" / "raster-bench")
    parser.add_argument("--slow", type=float, default=20.0, help="seconds after which a tool's run is not repeated")
    parser.add_argument("--timeout", type=float, default=600.0, help="seconds a tool may take on one chart")
    parser.add_argument("--no-resvg", action="store_true", help="leave resvg out")
    args = parser.parse_args()

    if not CHARTS.is_dir():
        print(f"no charts at {CHARTS}, nothing to measure")
        return 0
    if not hasattr(vs.Drawing, "png"):
        print("this build of vorlia_scores_rs has no png(); build it with VORLIA_RASTER=ON")
        return 1
    tools = ("rsvg-convert",) if args.no_resvg else ("rsvg-convert", "resvg")
    missing = [tool for tool in tools if not shutil.which(tool)]
    if missing:
        print(f"missing on PATH: {', '.join(missing)}")
        return 1
    charts = sorted({path for pattern in ([args.charts] if args.charts else DEFAULT_GLOBS) for path in CHARTS.glob(pattern)})
    if not charts:
        print(f"no chart matches in {CHARTS}")
        return 1

    scratch = args.scratch.resolve()
    (scratch / "out").mkdir(parents=True, exist_ok=True)
    module_dir = str(pathlib.Path(vs.__file__).resolve().parent)
    print(f"module: {vs.__file__}")
    print(f"scratch: {scratch}, repeat {args.repeat}, {len(charts)} charts")
    note = prepare_note_art(scratch)
    if note:
        check_relative_hrefs(scratch, note, tools)
    # png() reads note_host="notes" relative to the working directory.
    os.chdir(scratch)

    print()
    print(header())
    rows = []
    for chart in charts:
        row = measure_chart(chart, scratch, args, module_dir)
        rows.append(row)
        print(format_row(row), flush=True)
    print()
    if any(row["single"] for row in rows):
        print(f"* one run only: the first took over {args.slow:g} s")
    for line in summary(rows):
        print(line)
    notes = [(row["chart"], note) for row in rows for note in row["notes"]]
    if notes:
        print()
        for chart, note in notes:
            print(f"{chart}: {note}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
