"""Large and hostile inputs read within 8 × their size + 64 MiB.

Each read runs in a child process whose address space is limited to what it
held before the read plus that bound, and whose peak resident size may grow
by no more than the bound. bench/reader_memory.py measures the same shapes at
full size.
"""
import pathlib
import sys

import pytest

from bounded_child import MiB, run_bounded
from conftest import memory_bounded

CHARTS = pathlib.Path(__file__).resolve().parents[2] / "shared" / "charts" / "sus"
READ = """
call = {"open": lambda: vs.Score.open(path), "from_str": lambda: vs.Score.from_str(text),
        "from_json": lambda: vs.Score.from_json(text)}[reader]
score = call()
value = {"notes": score.note_count(), "events": score.event_count()}
"""


def sus_line(pairs):
    return "#00112:" + "14" * pairs + "\n"


def tempo_line(pairs):
    return "#BPM01: 120\n#00108:" + "01" * pairs + "\n"


def speed_line(points):
    return '#TIL00: "' + ", ".join(f"0'{tick}:1.5" for tick in range(points)) + '"\n'


def bar_length_lines(count):
    """A thousand measures' bar lengths, each given over and over: the
    repeats go only once the whole text is read."""
    return "".join(f"#{k % 1000:03d}02: 4\n" for k in range(count))


def marker_line(pairs):
    """Skill markers, each at a bar of its own."""
    return "#00010:" + "10" * pairs + "\n"


def nul_marker_line(size):
    """A skill marker line of NUL characters, each pair of which is a marker."""
    return "#00010:" + "\0" * (size - 8) + "\n"


def marker_lines(size, lanes):
    """142-byte lines of 64 markers over a thousand measures, again and again,
    the lanes taken in turn: with one lane the lines after the first thousand
    only repeat markers; with lanes 0 and f every marker differs from the one
    before it at its bar and stays."""
    return "".join(f"#{k % 1000:03d}1{lanes[k // 1000 % len(lanes)]}:" + "10" * 64 + "000000\n"
                   for k in range(size // 142))


def dense_note_lines(size):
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


def real_chart_repeated(size):
    """The real chart of a thousand notes or more with the most notes per
    byte, over and over, each copy's measures shifted."""
    from vorlia_scores_rs import Score
    counted = [(Score.open(str(path)).note_count(), path) for path in CHARTS.glob("*.sus")]
    source = max((count / path.stat().st_size, path) for count, path in counted if count >= 1000)[1]
    lines = source.read_text(encoding="utf-8").splitlines()
    parts, total, copy = [], 0, 0
    while total < size:
        for line in lines:
            if line[:1] == "#" and line[1:4].isdigit():
                line = f"#{(int(line[1:4]) + copy * 97) % 1000:03d}{line[4:]}"
            parts.append(line)
            total += len(line) + 1
        copy += 1
    return "\n".join(parts) + "\n"


def note_list(element, count):
    return '{"NoteList":[' + ",".join([element] * count) + "]}"


CASES = [
    pytest.param("from_str", ".sus", lambda: sus_line(1_000_000), {"notes": 1_000_000},
                 id="sus-line-of-a-million-pairs"),
    pytest.param("from_str", ".sus", lambda: tempo_line(1_000_000), {"events": 1_000_000},
                 id="sus-tempo-line-of-a-million-pairs"),
    pytest.param("from_str", ".sus", lambda: speed_line(300_000), {"events": 300_000}, id="sus-speed-line"),
    pytest.param("from_str", ".sus", lambda: bar_length_lines(300_000), {"events": 1000}, id="sus-bar-length-lines"),
    pytest.param("open", ".sus", lambda: sus_line(1_000_000), {"notes": 1_000_000}, id="sus-file-of-one-long-line"),
    pytest.param("open", ".sus", lambda: dense_note_lines(4_000_000), None, id="sus-dense-note-lines"),
    pytest.param("open", ".sus", lambda: real_chart_repeated(4_000_000), None, id="sus-real-chart-repeated",
                 marks=pytest.mark.skipif(not CHARTS.is_dir(), reason="shared charts not present")),
    pytest.param("from_str", ".sus", lambda: marker_line(1_000_000), {"notes": 0, "events": 1_000_000},
                 id="sus-marker-line-of-a-million-pairs"),
    pytest.param("open", ".sus", lambda: marker_lines(4_000_000, "0"), {"notes": 0, "events": 64_000},
                 id="sus-marker-lines-repeated"),
    pytest.param("open", ".sus", lambda: marker_lines(1_000_000, "0f"), {"notes": 0, "events": 7042 * 64},
                 id="sus-marker-lines-of-two-kinds"),
    pytest.param("open", ".sus", lambda: nul_marker_line(2_000_000), {"notes": 0, "events": 999_996},
                 id="sus-nul-marker-line"),
    pytest.param("from_json", ".json", lambda: note_list("0", 1_000_000), {"notes": 1_000_000}, id="json-bare-zeros"),
    pytest.param("from_json", ".json", lambda: note_list("{}", 1_000_000), {"notes": 1_000_000},
                 id="json-empty-objects"),
]


def read_within(tmp_path, reader, suffix, build, counts, slack):
    """Reads the built input in a child bounded by 8 × its size + `slack`."""
    path = tmp_path / f"input{suffix}"
    path.write_text(build(), encoding="utf-8")
    bound = 8 * path.stat().st_size + slack
    setup = "text = None if reader == 'open' else open(path, encoding='utf-8').read()"
    result = run_bounded(setup, READ, bound, reader=reader, path=str(path))
    assert "value" in result, result
    for name, count in (counts or {}).items():
        assert result["value"][name] == count, result
    assert result["growth"] <= bound, f"peak grew by {result['growth'] / MiB:.1f} MiB, bound {bound / MiB:.1f} MiB"


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="reads /proc")
@pytest.mark.parametrize("reader, suffix, build, counts", CASES)
@memory_bounded
def test_read_stays_within_eight_times_the_input(tmp_path, reader, suffix, build, counts):
    read_within(tmp_path, reader, suffix, build, counts, 64 * MiB)


# Markers take a few bytes each, so that dense marker lines stay within the
# bound at any size: here at a size where the 64 MiB the bound allows beside
# 8 bytes a byte would hide 40 bytes a marker, with that part cut to 16 MiB.
MARKER_CASES = [
    pytest.param("from_str", lambda: marker_line(4 * MiB), {"notes": 0, "events": 4 * MiB}, id="marker-line"),
    pytest.param("open", lambda: marker_line(4 * MiB), {"notes": 0, "events": 4 * MiB}, id="marker-line-file"),
    pytest.param("open", lambda: nul_marker_line(8 * MiB), {"notes": 0, "events": 4 * MiB - 4}, id="nul-marker-line"),
    pytest.param("open", lambda: marker_lines(8 * MiB, "0f"), {"notes": 0, "events": (8 * MiB // 142) * 64},
                 id="marker-lines-of-two-kinds"),
]


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="reads /proc")
@pytest.mark.parametrize("reader, build, counts", MARKER_CASES)
@memory_bounded
def test_dense_markers_stay_within_eight_times_the_input(tmp_path, reader, build, counts):
    read_within(tmp_path, reader, ".sus", build, counts, 16 * MiB)
