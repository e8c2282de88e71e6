"""Peak memory and time of the score readers on large and hostile inputs.

Each read runs in a child process of its own: the child loads the input (a
temporary file) into memory, resets its peak resident size, reads the score
once and reports how far the peak rose above the resident size it had before
the call. The bound printed beside each figure is 8 × the input size + 64 MiB.
Score.from_str and Score.from_json get a str loaded before the measurement;
Score.open reads the file itself, so its copy of the text counts. "notes" is
note_count(), "events" event_count().

Run with the module on the path, for example
    PYTHONPATH=build/release python3 bench/reader_memory.py [--large] [-k TEXT]
--large adds the 200 MB inputs, the 10 MB single line and the largest marker
lines; -k TEXT runs only the inputs whose name holds TEXT.
"""
import json
import pathlib
import subprocess
import sys
import tempfile

CHARTS = pathlib.Path(__file__).resolve().parents[2] / "shared" / "charts" / "sus"
MiB = 1 << 20

# The child: reads the input, then the score, and prints one JSON line.
CHILD = r"""
import json, pathlib, sys, time
import vorlia_scores_rs as vs

def status(field):
    for line in open("/proc/self/status"):
        if line.startswith(field + ":"):
            return int(line.split()[1]) * 1024
    raise LookupError(field)

reader, path = sys.argv[1], pathlib.Path(sys.argv[2])
text = None if reader == "open" else path.read_text(encoding="utf-8")
call = {"open": lambda: vs.Score.open(str(path)), "from_str": lambda: vs.Score.from_str(text),
        "from_json": lambda: vs.Score.from_json(text)}[reader]
try:
    # Forget the peak of loading the input, where the kernel allows it.
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")
    exact = True
except OSError:
    exact = False
before = status("VmRSS")
start = time.perf_counter()
score = call()
seconds = time.perf_counter() - start
# ru_maxrss would also carry the size of the process this child came from.
print(json.dumps({"growth": status("VmHWM") - before, "seconds": seconds, "notes": score.note_count(),
                  "events": score.event_count(), "exact": exact}))
"""


def sus_line(pairs):
    return "#00112:" + "14" * pairs + "\n"


def tempo_line(pairs):
    return "#BPM01: 120\n#00108:" + "01" * pairs + "\n"


def speed_line(points):
    return '#TIL00: "' + ", ".join(f"0'{tick}:1.5" for tick in range(points)) + '"\n'


def marker_line(pairs):
    """One line of skill markers: every pair is a marker at a bar of its own."""
    return "#00010:" + "10" * pairs + "\n"


def crossing_marker_lines(pairs):
    """Two marker lines of one measure and length: skills at every pair of
    the first, fevers at every other pair of the second, which comes out of
    order; every bar they share keeps both."""
    return "#00010:" + "10" * pairs + "\n#0001f:" + "1100" * (pairs // 2) + "\n"


def nul_marker_line(size):
    """A skill marker line of NUL characters, each pair of which is a marker."""
    return "#00010:" + "\0" * (size - 8) + "\n"


def marker_lines(size, lanes):
    """142-byte lines of 64 markers each over a thousand measures, again and
    again, the lanes taken in turn: with one marker lane every line after the
    first thousand repeats one; with lanes 0 and f each marker differs from
    the last at its bar, so none is dropped. Lane 2 gives taps instead."""
    return "".join(f"#{k % 1000:03d}1{lanes[k // 1000 % len(lanes)]}:" + "10" * 64 + "000000\n"
                   for k in range(size // 142))


def bar_length_lines(count):
    """A thousand measures' bar lengths over and over."""
    return "".join(f"#{k % 1000:03d}02: 4\n" for k in range(count))


def densest_real_chart():
    """The real chart with the most notes per byte among those of a thousand notes or more."""
    from vorlia_scores_rs import Score
    counted = [(Score.open(str(path)).note_count(), path) for path in CHARTS.glob("*.sus")]
    return max((count / path.stat().st_size, path) for count, path in counted if count >= 1000)[1]


def real_chart_repeated(size):
    """The densest real chart over and over, each copy's measures shifted
    past the last one (modulo the thousand that three digits hold)."""
    lines = densest_real_chart().read_text(encoding="utf-8").splitlines()
    measures = [int(line[1:4]) for line in lines if line[:1] == "#" and line[1:4].isdigit() and line[4:5] != " "]
    span = max(measures) + 1
    parts, total, copy = [], 0, 0
    while total < size:
        shift = copy * span
        for line in lines:
            if line[:1] == "#" and line[1:4].isdigit():
                line = f"#{(int(line[1:4]) + shift) % 1000:03d}{line[4:]}"
            parts.append(line)
            total += len(line) + 1
        copy += 1
    return "\n".join(parts) + "\n"


def dense_note_lines(size):
    """Note lines only: every measure and lane of taps, slides and flicks,
    sixteen positions a line with a note on every other one."""
    parts, total, measure = [], 0, 0
    while total < size:
        for lane in "23456789abc":
            for line in (f"#{measure % 1000:03d}1{lane}:" + "14001200" * 4,
                         f"#{measure % 1000:03d}3{lane}{lane}:" + "1300000000000000" + "2300000000000000",
                         f"#{measure % 1000:03d}5{lane}:" + "00001300" * 2):
                parts.append(line)
                total += len(line) + 1
        measure += 1
    return "\n".join(parts) + "\n"


def note_list(element, count):
    return '{"NoteList":[' + ",".join([element] * count) + "]}"


def cases(large):
    yield "SUS, one line of 10^6 pairs", "from_str", ".sus", lambda: sus_line(1_000_000)
    if large:
        yield "SUS, one line of 5*10^6 pairs", "from_str", ".sus", lambda: sus_line(5_000_000)
    yield "SUS, tempo line of 10^6 pairs", "from_str", ".sus", lambda: tempo_line(1_000_000)
    yield "SUS, speed line of 3*10^5 points", "from_str", ".sus", lambda: speed_line(300_000)
    yield "SUS, 3*10^5 bar length lines", "from_str", ".sus", lambda: bar_length_lines(300_000)
    sizes = [50_000_000] + ([200_000_000] if large else [])
    for size in sizes:
        if CHARTS.is_dir():
            yield f"SUS, real chart repeated, {size // 10**6} MB", "open", ".sus", lambda s=size: real_chart_repeated(s)
        yield f"SUS, dense note lines, {size // 10**6} MB", "open", ".sus", lambda s=size: dense_note_lines(s)
    yield "SUS, marker line, 4 MiB", "from_str", ".sus", lambda: marker_line(2 * MiB)
    if large:
        yield "SUS, marker line, 16 MiB", "from_str", ".sus", lambda: marker_line(8 * MiB)
    yield "SUS, crossing marker lines, 16 MiB", "from_str", ".sus", lambda: crossing_marker_lines(4 * MiB)
    yield "SUS, marker lines, 16 MiB", "open", ".sus", lambda: marker_lines(16 * MiB, "0")
    yield "SUS, marker lines of 2 kinds, 16 MiB", "open", ".sus", lambda: marker_lines(16 * MiB, "0f")
    yield "SUS, tap lines of that shape, 16 MiB", "open", ".sus", lambda: marker_lines(16 * MiB, "2")
    yield "SUS, NUL marker line, 16 MiB", "open", ".sus", lambda: nul_marker_line(16 * MiB)
    if large:
        yield "SUS, NUL marker line, 255 MiB", "open", ".sus", lambda: nul_marker_line(255 * MiB)
    yield "JSON, NoteList of 3*10^6 bare 0", "from_json", ".json", lambda: note_list("0", 3_000_000)
    yield "JSON, NoteList of 10^6 {}", "from_json", ".json", lambda: note_list("{}", 1_000_000)


def run(reader, path):
    done = subprocess.run([sys.executable, "-c", CHILD, reader, str(path)], capture_output=True, text=True)
    if done.returncode != 0:
        return {"error": (done.stderr.strip().splitlines() or [f"exit {done.returncode}"])[-1]}
    return json.loads(done.stdout)


def main():
    arguments = sys.argv[1:]
    large = "--large" in arguments
    only = arguments[arguments.index("-k") + 1] if "-k" in arguments[:-1] else ""
    print(f"{'input':<36} {'bytes':>12} {'notes':>10} {'events':>10} {'peak growth':>12} {'per byte':>9} {'bound':>10} "
          f"{'':>4} {'time':>8}")
    with tempfile.TemporaryDirectory() as folder:
        for name, reader, suffix, build in cases(large):
            if only not in name:
                continue
            path = pathlib.Path(folder) / f"input{suffix}"
            path.write_text(build(), encoding="utf-8")
            size = path.stat().st_size
            bound = 8 * size + 64 * MiB
            result = run(reader, path)
            path.unlink()
            if "error" in result:
                print(f"{name:<36} {size:>12,} {'':>10} {'':>10} failed: {result['error']}")
                continue
            growth = result["growth"]
            verdict = "ok" if growth <= bound else "OVER"
            print(f"{name:<36} {size:>12,} {result['notes']:>10,} {result['events']:>10,} {growth / MiB:>8.1f} MiB "
                  f"{growth / size:>8.1f}x {bound / MiB:>6.0f} MiB {verdict:>4} {result['seconds']:>7.2f}s"
                  + ("" if result["exact"] else "  (peak since start)"))


if __name__ == "__main__":
    main()
