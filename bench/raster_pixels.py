"""Drawing.raster() against Drawing.png() on the real charts: the time saved by handing the page over
unencoded, and the peak memory of each call.

Run with a raster-enabled module (VORLIA_RASTER=ON) on the path, for example
    tools/toolchain sh -c 'PYTHONPATH=build/release python3 bench/raster_pixels.py'
Options: --repeat N (median of N calls, default 3), --charts GLOB (relative to the charts folder).

Each call's memory is measured in a child process of its own (freed pages would otherwise be reused),
after one small drawing has set the libraries up and the SVG has been made once (so its own cost is in
both calls alike): the rise of the peak resident size across the first call, its result still held.
"page" is width x height x 4 bytes, what a Raster holds.
"""
import argparse
import json
import pathlib
import statistics
import subprocess
import sys

CHARTS = pathlib.Path(__file__).resolve().parents[2] / "shared" / "charts"
DEFAULT_GLOBS = ("sus/*.sus", "json/*.json")
MIB = 1 << 20

CHILD = r"""
import json, statistics, sys, time
import vorlia_scores_rs as vs

def status(field):
    for line in open("/proc/self/status"):
        if line.startswith(field + ":"):
            return int(line.split()[1]) * 1024

def peak(call):
    with open("/proc/self/clear_refs", "w") as refs:
        refs.write("5")  # the peak starts again from the present size
    before = status("VmRSS")
    result = call()
    growth = status("VmHWM") - before
    del result
    return growth

def seconds(call, repeat):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return statistics.median(times)

vs.Drawing(score=vs.Score.from_str("#00012: 11")).png()
drawing = vs.Drawing(score=vs.Score.open(sys.argv[1]))
drawing.svg()
memory = peak(getattr(drawing, sys.argv[2]))
raster = drawing.raster()
size = (raster.width, raster.height)
del raster
repeat = int(sys.argv[3])
times = {"png_s": seconds(drawing.png, repeat), "raster_s": seconds(drawing.raster, repeat)} if repeat else {}
print(json.dumps({"size": size, sys.argv[2] + "_memory": memory, **times}))
"""


def measure(chart, repeat):
    """The peak of each call, each in a fresh child, and the times of both, taken in the second child."""
    row = {}
    for method, calls in (("png", 0), ("raster", repeat)):
        run = subprocess.run([sys.executable, "-c", CHILD, str(chart), method, str(calls)], capture_output=True,
                             text=True)
        if run.returncode:
            raise RuntimeError(run.stderr.strip().splitlines()[-1])
        row.update(json.loads(run.stdout))
    return row


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=3, help="calls per timing, the median is reported")
    parser.add_argument("--charts", help="glob relative to the charts folder (default: sus/*.sus and json/*.json)")
    args = parser.parse_args()
    if not CHARTS.is_dir():
        print(f"no charts at {CHARTS}, nothing to measure")
        return 0
    patterns = [args.charts] if args.charts else DEFAULT_GLOBS
    charts = sorted({path for pattern in patterns for path in CHARTS.glob(pattern)})
    print(f"{'chart':<14} {'page':>12} {'png() ms':>9} {'raster() ms':>12} {'saved':>6} "
          f"{'png() MiB':>10} {'raster() MiB':>13} {'page MiB':>9}")
    rows = []
    for chart in charts:
        name = f"{chart.parent.name}/{chart.name}"
        try:
            row = measure(chart, args.repeat)
        except RuntimeError as error:
            print(f"{name:<14} failed: {error}")
            continue
        rows.append(row)
        width, height = row["size"]
        print(f"{name:<14} {f'{width}x{height}':>12} {row['png_s'] * 1e3:9.1f} {row['raster_s'] * 1e3:12.1f} "
              f"{1 - row['raster_s'] / row['png_s']:6.0%} {row['png_memory'] / MIB:10.1f} "
              f"{row['raster_memory'] / MIB:13.1f} {width * height * 4 / MIB:9.1f}", flush=True)
    if rows:
        png_total = sum(row["png_s"] for row in rows)
        raster_total = sum(row["raster_s"] for row in rows)
        print(f"\n{len(rows)} charts: png() {png_total:.2f} s, raster() {raster_total:.2f} s in all "
              f"({1 - raster_total / png_total:.0%} less); median saving "
              f"{statistics.median(1 - row['raster_s'] / row['png_s'] for row in rows):.0%}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
