"""Speed as a Python caller sees it, over the real charts in ../shared/charts.

  python3 bench/python_speed.py [--cpp PATH] [--quick]

Run it with the module to measure on PYTHONPATH (for example build/release)
and nothing else running. It prints:
- drawing: the ten largest charts through Drawing.svg (same score again) and
  the one-call functions (file read included), against the C++ render
  benchmark (bench/render_svg, built in build/bench unless --cpp names it)
  drawing a cached score and reading then drawing the file, each side's best
  over about two seconds; and a fresh score against a cached one on every
  chart;
- corpus rates: drawing with a fresh Drawing, Score.open, from_str, from_json
  against json.loads; Score.open against from_str on the SUS charts;
- small calls: note_count() against (1).bit_length();
- threads: two threads against one on independent work (reading, drawing,
  the one-call functions, a generated 200-bar chart), each figure beside a
  hashlib control taken in the same rounds, the same hashing followed by a
  fresh document-sized str (what the interpreter's own allocation of such a
  str allows), and the longest stall of an asyncio loop while sus_to_svg runs
  in to_thread. It runs under the free-threaded build as well.
"""
import argparse
import asyncio
import functools
import hashlib
import json
import math
import os
import pathlib
import queue
import re
import statistics
import subprocess
import sys
import threading
import time
import timeit

import vorlia_scores_rs as vs

ROOT = pathlib.Path(__file__).resolve().parents[1]
CHARTS = ROOT.parent / "shared" / "charts"


def corpus():
    return sorted([*CHARTS.glob("sus/*.sus"), *CHARTS.glob("json/*.json")], key=lambda path: path.name)


def best(work, repeat, number=1):
    return min(timeit.repeat(work, number=number, repeat=repeat)) / number


def best_in_turn(works, quick, seconds):
    """Best time of one call of each work, the works called in turn so that a
    burst of load falls on all of them alike: over at least 5 rounds and up
    to 1000, for about `seconds`, as the C++ benchmark takes its own."""
    bests, runs = [float("inf")] * len(works), 0
    deadline = time.perf_counter() + (min(seconds, 0.3) if quick else seconds)
    while runs < 1000 and (runs < 5 or time.perf_counter() < deadline):
        for k, work in enumerate(works):
            start = time.perf_counter()
            work()
            bests[k] = min(bests[k], time.perf_counter() - start)
        runs += 1
    return bests


def best_over_budget(work, quick, seconds=2.0):
    return best_in_turn([work], quick, seconds)[0]


def cpp_binary(binary):
    """The C++ render benchmark: the one given, or bench/render_svg built in build/bench."""
    if binary is not None:
        return binary
    build = ROOT / "build" / "bench"
    subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DVORLIA_BENCH=ON"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(build), "--target", "render_svg"], check=True, stdout=subprocess.DEVNULL)
    return build / "render_svg"


def cpp_times(binary, path):
    """Best milliseconds of the C++ render benchmark on one chart: a fresh
    score, a cached one, and reading the file then drawing it."""
    out = subprocess.run([str(binary), str(path)], check=True, capture_output=True, text=True).stdout
    found = re.search(r"fresh\s+([\d.]+) ms.*cached\s+([\d.]+) ms.*read\+draw\s+([\d.]+) ms", out)
    return tuple(map(float, found.groups())) if found else (float("nan"),) * 3


def one_call(path):
    return vs.sus_to_svg if path.suffix == ".sus" else vs.score_to_svg


def drawing(args, paths):
    drawn = {path: len(vs.Drawing(score=vs.Score.open(str(path))).svg().encode()) for path in paths}
    largest = sorted(paths, key=drawn.get)[-10:]
    binary = cpp_binary(args.cpp)
    print("drawing, the ten charts with the largest documents (ms; ratio = C++ time / Python time, target >= 0.8)")
    print(f"{'chart':10} {'MB':>6} {'C++ cached':>10} {'svg()':>8} {'ratio':>6} {'C++ read+draw':>13} "
          f"{'one-call':>9} {'ratio':>6}")
    for path in largest:
        # Each chart's C++ and Python figures are taken back to back, so that
        # a change in the machine's load between them counts little.
        _, cpp_cached, cpp_call = cpp_times(binary, path)
        figure = vs.Drawing(score=vs.Score.open(str(path)))
        figure.svg()
        cached = best_over_budget(figure.svg, args.quick) * 1e3
        call = best_over_budget(lambda: one_call(path)(str(path)), args.quick) * 1e3
        print(f"{path.name:10} {drawn[path] / 1e6:6.2f} {cpp_cached:10.2f} {cached:8.2f} {cpp_cached / cached:6.2f} "
              f"{cpp_call:13.2f} {call:9.2f} {cpp_call / call:6.2f}")

    worst, total_bytes, total_time = (0.0, ""), 0, 0.0
    for path in paths:
        # The score is read once; each fresh Drawing copies it with empty time caches.
        score = vs.Score.open(str(path))
        figure = vs.Drawing(score=score)
        figure.svg()
        cached, fresh = best_in_turn([figure.svg, lambda: vs.Drawing(score=score).svg()], args.quick, 0.5)
        worst = max(worst, (fresh / cached, path.name))
        total_bytes += drawn[path]
        total_time += fresh
    print(f"fresh score against cached, worst chart: {worst[0]:.2f} x ({worst[1]}; target <= 1.5)")
    print(f"corpus drawing, fresh Drawing of a read score: {total_bytes / total_time / 1e6:.0f} MB/s (target >= 600)")


def reading(args, paths):
    texts = {path: path.read_text(encoding="utf-8") for path in paths}
    size = sum(path.stat().st_size for path in paths)
    opened = sum(best_over_budget(lambda: vs.Score.open(str(path)), args.quick, 0.3) for path in paths)
    sus_paths = [path for path in paths if path.suffix == ".sus"]
    # The file and the same text already in a str, in turn.
    sus_opened, from_str = 0.0, 0.0
    for path in sus_paths:
        ours, theirs = best_in_turn([lambda: vs.Score.open(str(path)), lambda: vs.Score.from_str(texts[path])],
                                    args.quick, 0.3)
        sus_opened, from_str = sus_opened + ours, from_str + theirs
    sus_size = sum(path.stat().st_size for path in sus_paths)
    from_json, loads = 0.0, 0.0
    for path in (path for path in paths if path.suffix == ".json"):
        ours, theirs = best_in_turn([lambda: vs.Score.from_json(texts[path]), lambda: json.loads(texts[path])],
                                    args.quick, 0.5)
        from_json, loads = from_json + ours, loads + theirs
    print(f"Score.open over the corpus: {size / opened / 1e6:.0f} MB/s (target >= 800)")
    print(f"Score.from_str over the SUS charts: {sus_size / from_str / 1e6:.0f} MB/s (target >= 600)")
    print(f"Score.open against from_str on the same SUS text: {sus_opened / from_str:.2f} x the time")
    print(f"Score.from_json against json.loads: {from_json / loads:.2f} x (target <= 0.25)")


def small_calls(args, paths):
    score = vs.Score.open(str(max(paths, key=lambda path: path.stat().st_size)))
    number = 200_000 if args.quick else 2_000_000
    count = best(score.note_count, 7, number)
    one = 1
    bit_length = best(one.bit_length, 7, number)
    print(f"note_count(): {count * 1e9:.1f} ns, {count / bit_length:.2f} x (1).bit_length() (target <= 1.3)")


class Workers:
    """Threads that stay up between measurements, as a caller's pool does, so
    that one and two threads are timed alike on threads already warm. Each
    runs the calls handed to it and reports when it is done."""

    def __init__(self, count):
        self.jobs = [queue.SimpleQueue() for _ in range(count)]
        self.done = queue.SimpleQueue()
        for jobs in self.jobs:
            threading.Thread(target=self.serve, args=(jobs,), daemon=True).start()

    def serve(self, jobs):
        while (calls := jobs.get()) is not None:
            for call in calls:
                call()
            self.done.put(None)

    def seconds(self, per_thread):
        """Wall time for the workers to run one list of calls each, at once."""
        start = time.perf_counter()
        for jobs, calls in zip(self.jobs, per_thread):
            jobs.put(calls)
        for _ in per_thread:
            self.done.get()
        return time.perf_counter() - start

    def close(self):
        for jobs in self.jobs:
            jobs.put(None)


def generated_chart(bars=200):
    """A chart of `bars` measures: taps on eight lanes, a flick, a slide, a
    tempo change every fifty measures."""
    lines = ['#TITLE "generated"', "#BPM01: 120", "#BPM02: 180"]
    for bar in range(bars):
        lines.append(f"#{bar:03d}08: {'02' if bar // 50 % 2 else '01'}")
        for lane in "2468":
            lines.append(f"#{bar:03d}1{lane}: 1200120012001200")
        lines.append(f"#{bar:03d}13: 0012001200120012")
        lines.append(f"#{bar:03d}53: 0000000000000012")
        lines.append(f"#{bar:03d}3a0: 14000000000000000000000000000024")
    return "\n".join(lines) + "\n"


def thread_works(paths):
    """(name, calls for one thread) for each row: every thread gets objects of
    its own, so that the threads share nothing but the module."""
    largest = sorted((path for path in paths if path.suffix == ".sus"), key=lambda path: path.stat().st_size)[-12:]
    texts = [path.read_text(encoding="utf-8") for path in largest]
    json_texts = [path.read_text(encoding="utf-8") for path in paths if path.suffix == ".json"]
    generated = generated_chart()
    block = os.urandom(2 << 20)

    def draw_fresh(text):
        return lambda: vs.Drawing(score=vs.Score.from_str(text)).svg()

    def held(text):
        return vs.Drawing(score=vs.Score.from_str(text)).svg

    def hash_then_document():
        # A drawing's shape without the drawing: work, then a fresh 2-byte str
        # of a large chart's document (3 MiB), which the interpreter allocates.
        hashlib.sha256(block)
        return "\u4e00" * (3 << 19)

    return [
        ("sus_to_svg, 12 largest", lambda: [functools.partial(vs.sus_to_svg, str(path)) for path in largest]),
        ("score_to_svg, every chart", lambda: [functools.partial(vs.score_to_svg, str(path)) for path in paths]),
        ("from_str then svg(), fresh", lambda: [draw_fresh(text) for text in texts]),
        ("svg() on a held drawing", lambda: [held(text) for text in texts]),
        ("Score.from_str", lambda: [functools.partial(vs.Score.from_str, text) for text in texts * 4]),
        ("Score.open, every chart", lambda: [functools.partial(vs.Score.open, str(path)) for path in paths * 2]),
        ("Score.from_json", lambda: [functools.partial(vs.Score.from_json, text) for text in json_texts * 4]),
        ("200 bars: from_str then svg()", lambda: [draw_fresh(generated)] * 40),
        ("200 bars: svg() held", lambda: [held(generated)] * 40),
        ("200 bars: from_str", lambda: [functools.partial(vs.Score.from_str, generated)] * 200),
        ("sha256, then a 3 MiB str", lambda: [hash_then_document] * 60),
        ("control: sha256 of 2 MiB", lambda: [functools.partial(hashlib.sha256, block)] * 60),
    ]


def threads(args, paths):
    gil = "on" if getattr(sys, "_is_gil_enabled", lambda: True)() else "off"
    rounds = 3 if args.quick else 9
    print(f"two threads against one, independent work on threads kept up (GIL {gil}; median of {rounds} "
          "interleaved rounds, low-high; target >= 1.8 and >= 0.9 of the control)")
    # Each measurement lasts long enough that a moment's stall of the host
    # moves it by a few per cent, not by half.
    least = 0.1 if args.quick else 0.3
    workers = Workers(2)
    rows = []
    for name, calls in thread_works(paths):
        mine, theirs = calls(), calls()
        workers.seconds([mine, theirs])
        times = math.ceil(least / workers.seconds([mine]))
        rows.append((name, mine * times, theirs * times, []))
    for k in range(rounds):
        for name, mine, theirs, ratios in rows:
            # One thread, then two, or the other way about, round by round.
            if k % 2 == 0:
                one = workers.seconds([mine])
                two = workers.seconds([mine, theirs])
            else:
                two = workers.seconds([mine, theirs])
                one = workers.seconds([mine])
            ratios.append(2 * one / two)
    workers.close()
    control = statistics.median(rows[-1][3])
    for name, _, _, ratios in rows:
        middle = statistics.median(ratios)
        print(f"  {name:30} {middle:.2f} x ({min(ratios):.2f}-{max(ratios):.2f}), {middle / control:.2f} of the control")

    largest = str(max((path for path in paths if path.suffix == ".sus"), key=lambda path: path.stat().st_size))

    async def stall():
        longest = 0.0
        done = False

        async def tick():
            nonlocal longest
            last = time.perf_counter()
            while not done:
                await asyncio.sleep(0.001)
                now = time.perf_counter()
                longest = max(longest, now - last - 0.001)
                last = now

        ticker = asyncio.create_task(tick())
        for _ in range(3 if args.quick else 10):
            await asyncio.to_thread(vs.sus_to_svg, largest)
        done = True
        await ticker
        return longest

    print(f"asyncio loop during to_thread(sus_to_svg, {pathlib.Path(largest).name}): longest stall "
          f"{asyncio.run(stall()) * 1e3:.1f} ms (target <= 10)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cpp", type=pathlib.Path, help="the C++ render_svg benchmark to compare with")
    parser.add_argument("--quick", action="store_true", help="fewer repeats, for a look rather than figures")
    parser.add_argument("--only", choices=["drawing", "reading", "small", "threads"], action="append")
    args = parser.parse_args()
    paths = corpus()
    if not paths:
        raise SystemExit(f"no charts in {CHARTS}")
    parts = {"drawing": drawing, "reading": reading, "small": small_calls, "threads": threads}
    for name in args.only or parts:
        parts[name](args, paths)


if __name__ == "__main__":
    main()
