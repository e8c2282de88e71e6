"""Drawing.png() on the real charts: the module on the path ("after") against an earlier build of it
("before") and rsvg-convert on the same SVG, in CPU and wall time, with the pixel difference
between before and after and the peak memory against its budget.

Run inside the toolchain with a raster-enabled module (VORLIA_RASTER=ON) on the path and an earlier
raster build beside it, for example
    git worktree add build/before-src <commit>
    cmake -S build/before-src -B build/before-raster -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLIA_RASTER=ON
    cmake --build build/before-raster
    tools/toolchain sh -c 'PYTHONPATH=build/speed python3 bench/raster.py --before build/before-raster'
Options: --before DIR (the earlier module's folder; left out when not given), --repeat N (median of
N calls, default 3), --charts GLOB (relative to the charts folder, e.g. 'sus/2*.sus'), --art
builtin|folder|both (note art: the built-in art, a local folder of PNG art, or each in turn;
default both), --scratch DIR (default build/raster-bench), --no-rsvg, --resvg (also resvg, which
takes minutes on a full-length chart), --slow S (a tool run longer than S seconds is not repeated,
default 20), --timeout S (per tool run, default 600).

CPU time is time.thread_time() across one png() call (the call runs on the caller's thread), wall
time time.perf_counter(); both the median of --repeat calls after one call that is not counted.
The before module runs in a child process of its own, as both modules have the same name. The
pixel difference compares after's PNG with before's: the share of pixels whose every channel is
within 4 of before's, and the mean absolute difference over all channels. Charts come from
../shared/charts (skipped when absent). The scratch folder gets notes/*.png (assets/notes
rasterised at 4x), each chart's SVG and the renderings in out/ for a side-by-side look. Memory is
the rise of the peak resident size across png() in a fresh process per chart (after one small
drawing has set the libraries up), against a budget of two RGBA pages plus three times the SVG.
"""
import argparse
import json
import os
import pathlib
import shutil
import statistics
import struct
import subprocess
import sys
import time
import warnings

import vorlia_scores_rs as vs

REPO = pathlib.Path(__file__).resolve().parents[1]
CHARTS = REPO.parent / "shared" / "charts"
NOTE_ART = REPO / "assets" / "notes"
DEFAULT_GLOBS = ("sus/*.sus", "json/*.json")
ARTS = {"builtin": {}, "folder": {"note_host": "notes", "note_asset_extension": "png"}}

# Runs in the scratch folder so note_host="notes" resolves the same way as in the parent.
MEMORY_PROBE = r"""
import json, struct, sys, warnings
import vorlia_scores_rs as vs
warnings.simplefilter("ignore")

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

# Times png() for each request on stdin (one JSON line: chart, options, repeat, output file) and
# answers with one JSON line; the same code times both modules.
TIMER = r"""
import json, statistics, sys, time, warnings
import vorlia_scores_rs as vs
warnings.simplefilter("ignore")

def timed(request):
    drawing = vs.Drawing(score=vs.Score.open(request["chart"]), **request["options"])
    drawing.png()
    cpu, wall = [], []
    for _ in range(request["repeat"]):
        started, started_cpu = time.perf_counter(), time.thread_time()
        data = drawing.png()
        cpu.append(time.thread_time() - started_cpu)
        wall.append(time.perf_counter() - started)
    with open(request["out"], "wb") as out:
        out.write(data)
    return {"cpu": statistics.median(cpu), "wall": statistics.median(wall), "bytes": len(data)}

for line in sys.stdin:
    try:
        print(json.dumps(timed(json.loads(line))), flush=True)
    except Exception as error:
        print(json.dumps({"error": f"{type(error).__name__}: {error}"}), flush=True)
"""


class Timer:
    """A child process that times png() with the module in `module_dir`."""

    def __init__(self, module_dir, cwd):
        env = dict(os.environ)
        env["PYTHONPATH"] = os.pathsep.join(filter(None, [module_dir, env.get("PYTHONPATH")]))
        self.process = subprocess.Popen([sys.executable, "-c", TIMER], cwd=cwd, env=env, text=True,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE)

    def time(self, chart, options, repeat, out):
        request = {"chart": str(chart), "options": options, "repeat": repeat, "out": str(out)}
        self.process.stdin.write(json.dumps(request) + "\n")
        self.process.stdin.flush()
        answer = self.process.stdout.readline()
        return json.loads(answer) if answer else {"error": "the timing process ended"}

    def close(self):
        self.process.stdin.close()
        self.process.wait()


def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise ValueError("not a PNG")
    return struct.unpack(">II", data[16:24])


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


def pixel_difference(after_file, before_file):
    """(share of pixels within 4 on every channel, mean absolute difference), or None without numpy/PIL."""
    try:
        import numpy
        from PIL import Image
    except ImportError:
        return None
    with Image.open(after_file) as a, Image.open(before_file) as b:
        if a.size != b.size:
            return 0.0, 255.0
        difference = numpy.abs(numpy.asarray(a.convert("RGB"), numpy.int16) - numpy.asarray(b.convert("RGB"), numpy.int16))
    return float((difference.max(axis=2) <= 4).mean()), float(difference.mean())


def time_tool(command, cwd, options):
    """Median CPU (children's user + system) and wall time of the whole process, or the failure.
    A run longer than options.slow is not repeated: some pages take a tool minutes."""
    cpu, wall = [], []
    while len(wall) < options.repeat and not (wall and wall[0] > options.slow):
        started_cpu = os.times()
        started = time.perf_counter()
        try:
            result = subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                    text=True, timeout=options.timeout)
        except subprocess.TimeoutExpired:
            return None, f"timed out after {options.timeout:g} s"
        wall.append(time.perf_counter() - started)
        ended_cpu = os.times()
        cpu.append(ended_cpu.children_user + ended_cpu.children_system
                   - started_cpu.children_user - started_cpu.children_system)
        if result.returncode:
            return None, f"exit {result.returncode}: {first_line(result.stderr)}"
    return (statistics.median(cpu), statistics.median(wall)), None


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


def measure_chart(chart, art, scratch, options, timers):
    name = f"{chart.parent.name}/{chart.name}"
    stem = f"{chart.parent.name}-{chart.stem}"
    row = {"chart": name, "art": art, "notes": []}
    out = scratch / "out"
    runs = {}
    for side, timer in timers.items():
        runs[side] = timer.time(chart, ARTS[art], options.repeat, out / f"{stem}.{art}.{side}.png")
        if "error" in runs[side]:
            row["notes"].append(f"{side} png() raised {runs[side]['error']}")
    after = runs["after"]
    if "error" not in after:
        row["width"], row["height"] = png_size((out / f"{stem}.{art}.after.png").read_bytes())
        row["after"] = after
    if "before" in runs and "error" not in runs["before"]:
        row["before"] = runs["before"]
        if "after" in row:
            row["difference"] = pixel_difference(out / f"{stem}.{art}.after.png", out / f"{stem}.{art}.before.png")
    return row


def measure_tools(chart, scratch, options, module_dir):
    """rsvg-convert (and resvg) on the chart's SVG, and png()'s peak memory."""
    stem = f"{chart.parent.name}-{chart.stem}"
    drawing = vs.Drawing(score=vs.Score.open(str(chart)), note_host="notes", note_asset_extension="png")
    svg_file = scratch / f"{stem}.svg"
    svg_file.write_text(drawing.svg(), encoding="utf-8")
    tools = {"rsvg": ["rsvg-convert", svg_file.name, "-o", f"out/{stem}.rsvg.png"]}
    if options.resvg:
        tools["resvg"] = ["resvg", svg_file.name, f"out/{stem}.resvg.png"]
    if options.no_rsvg:
        del tools["rsvg"]
    found = {"svg_mb": svg_file.stat().st_size / 1e6, "notes": []}
    for key, command in tools.items():
        found[key], failure = time_tool(command, scratch, options)
        if failure:
            found["notes"].append(f"{command[0]} {failure}")
    found["memory"], failure = measure_memory(chart, scratch, module_dir)
    if failure:
        found["notes"].append(failure)
    return found


def cell(value, pattern, width):
    return f"{'-' if value is None else format(value, pattern):>{width}}"


COLUMNS = (("chart", 13), ("art", 7), ("page", 11), ("MP", 5), ("before CPU", 10), ("wall", 7),
           ("after CPU", 10), ("wall", 7), ("ratio", 6), ("MP/s", 6), ("within4", 8), ("mean", 6),
           ("rsvg CPU", 9), ("peak MiB", 9), ("budget", 7), ("", 4))


def header():
    return " ".join(f"{title:<{width}}" if i < 3 else f"{title:>{width}}" for i, (title, width) in enumerate(COLUMNS))


def format_row(row, tools):
    megapixels = row["width"] * row["height"] / 1e6 if "width" in row else None
    before, after = row.get("before"), row.get("after")
    difference = row.get("difference")
    growth, budget = (tools["memory"] or (None, None)) if tools else (None, None)
    rsvg = tools.get("rsvg") if tools else None
    within = "" if growth is None else ("ok" if growth <= budget else "OVER")
    return " ".join([
        f"{row['chart']:<13}",
        f"{row['art']:<7}",
        f"{row['width']}x{row['height']:<{10 - len(str(row['width']))}}" if megapixels else f"{'-':<11}",
        cell(megapixels, ".1f", 5),
        cell(before and before["cpu"] * 1e3, ".0f", 10),
        cell(before and before["wall"] * 1e3, ".0f", 7),
        cell(after and after["cpu"] * 1e3, ".0f", 10),
        cell(after and after["wall"] * 1e3, ".0f", 7),
        cell(before and after and before["cpu"] / after["cpu"], ".2f", 6),
        cell(after and megapixels / after["cpu"], ".1f", 6),
        cell(difference and difference[0] * 100, ".3f", 8),
        cell(difference and difference[1], ".3f", 6),
        cell(rsvg and rsvg[0] * 1e3, ".0f", 9),
        cell(growth, ".1f", 9),
        cell(budget, ".1f", 7),
        f"{within:>4}",
    ])


def summary(rows, tools):
    lines = []
    for art in dict.fromkeys(row["art"] for row in rows):
        timed = [row for row in rows if row["art"] == art and "after" in row]
        if not timed:
            continue
        megapixels = sum(row["width"] * row["height"] for row in timed) / 1e6
        after_cpu = sum(row["after"]["cpu"] for row in timed)
        after_wall = sum(row["after"]["wall"] for row in timed)
        lines.append(f"{art}: {len(timed)} charts, {megapixels:.1f} MP; after: CPU {after_cpu:.2f} s, "
                     f"wall {after_wall:.2f} s, {megapixels / after_cpu:.1f} MP/s of CPU")
        both = [row for row in timed if "before" in row]
        if both:
            before_cpu = sum(row["before"]["cpu"] for row in both)
            before_wall = sum(row["before"]["wall"] for row in both)
            ratios = [row["before"]["cpu"] / row["after"]["cpu"] for row in both]
            lines.append(f"  before: CPU {before_cpu:.2f} s, wall {before_wall:.2f} s on the same {len(both)}; "
                         f"CPU before/after: median {statistics.median(ratios):.2f}, "
                         f"lowest {min(ratios):.2f}, in total {before_cpu / sum(r['after']['cpu'] for r in both):.2f}")
        compared = [row["difference"] for row in both if row.get("difference")]
        if compared:
            failing = sum(within < 0.995 or mean > 0.5 for within, mean in compared)
            lines.append(f"  pixels within 4 of before: lowest {min(w for w, _ in compared) * 100:.3f} %; "
                         f"mean difference: largest {max(m for _, m in compared):.3f}; "
                         f"{failing} of {len(compared)} charts outside 99.5 % / 0.5")
        with_rsvg = [(row, tools[row["chart"]]["rsvg"]) for row in timed if tools.get(row["chart"], {}).get("rsvg")]
        if with_rsvg:
            rsvg_cpu = sum(rsvg[0] for _, rsvg in with_rsvg)
            lines.append(f"  rsvg-convert: CPU {rsvg_cpu:.2f} s over {len(with_rsvg)} charts "
                         f"(png() {sum(row['after']['cpu'] for row, _ in with_rsvg):.2f} s), median png()/rsvg-convert "
                         f"{statistics.median(row['after']['cpu'] / rsvg[0] for row, rsvg in with_rsvg):.2f}")
    measured = [(chart, found["memory"]) for chart, found in tools.items() if found["memory"]]
    if measured:
        over = [chart for chart, (growth, budget) in measured if growth > budget]
        ratios = [growth / budget for _, (growth, budget) in measured]
        lines.append(f"peak memory over budget: {len(over)} of {len(measured)} charts"
                     + (f" ({', '.join(over)})" if over else "")
                     + f"; peak / budget: median {statistics.median(ratios):.2f}, largest {max(ratios):.2f}")
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--before", type=pathlib.Path, help="folder of the earlier raster module")
    parser.add_argument("--repeat", type=int, default=3, help="calls per measurement, the median is reported")
    parser.add_argument("--charts", help="glob relative to the charts folder (default: sus/*.sus and json/*.json)")
    parser.add_argument("--art", choices=("builtin", "folder", "both"), default="both")
    parser.add_argument("--scratch", type=pathlib.Path, default=REPO / "build" / "raster-bench")
    parser.add_argument("--slow", type=float, default=20.0, help="seconds after which a tool's run is not repeated")
    parser.add_argument("--timeout", type=float, default=600.0, help="seconds a tool may take on one chart")
    parser.add_argument("--no-rsvg", action="store_true", help="leave rsvg-convert out")
    parser.add_argument("--resvg", action="store_true", help="also time resvg")
    args = parser.parse_args()

    if not CHARTS.is_dir():
        print(f"no charts at {CHARTS}, nothing to measure")
        return 0
    if not hasattr(vs.Drawing, "png"):
        print("this build of vorlia_scores_rs has no png(); build it with VORLIA_RASTER=ON")
        return 1
    tools = ["rsvg-convert"] * (not args.no_rsvg) + ["resvg"] * args.resvg
    missing = [tool for tool in tools if not shutil.which(tool)]
    if missing:
        print(f"missing on PATH: {', '.join(missing)}")
        return 1
    charts = sorted({path for pattern in ([args.charts] if args.charts else DEFAULT_GLOBS) for path in CHARTS.glob(pattern)})
    if not charts:
        print(f"no chart matches in {CHARTS}")
        return 1
    warnings.simplefilter("ignore")

    scratch = args.scratch.resolve()
    (scratch / "out").mkdir(parents=True, exist_ok=True)
    module_dir = str(pathlib.Path(vs.__file__).resolve().parent)
    print(f"after: {vs.__file__}")
    timers = {"after": Timer(module_dir, scratch)}
    if args.before:
        before_dir = str(args.before.resolve())
        timers["before"] = Timer(before_dir, scratch)
        print(f"before: {next(pathlib.Path(before_dir).glob('vorlia_scores_rs*.so'), before_dir)}")
    arts = ("builtin", "folder") if args.art == "both" else (args.art,)
    print(f"scratch: {scratch}, repeat {args.repeat}, {len(charts)} charts, art: {', '.join(arts)}")
    prepare_note_art(scratch)
    # png() reads note_host="notes" relative to the working directory.
    os.chdir(scratch)

    print()
    print(header())
    rows, found = [], {}
    try:
        for chart in charts:
            name = f"{chart.parent.name}/{chart.name}"
            found[name] = measure_tools(chart, scratch, args, module_dir)
            for art in arts:
                row = measure_chart(chart, art, scratch, args, timers)
                rows.append(row)
                print(format_row(row, found[name] if art == arts[0] else None), flush=True)
    finally:
        for timer in timers.values():
            timer.close()
    print()
    for line in summary(rows, found):
        print(line)
    notes = [(row["chart"], note) for row in rows for note in row["notes"]]
    notes += [(chart, note) for chart, tool in found.items() for note in tool["notes"]]
    if notes:
        print()
        for chart, note in notes:
            print(f"{chart}: {note}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
