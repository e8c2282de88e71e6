"""Hostile and random input: the readers never crash, and numbers beyond the
64-bit range end in a clear exception, never in a wrong value."""
import json
import os
import select
import struct
import subprocess
import sys
import threading
import time
import zlib

import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import vorlia_scores_rs as vs
from bounded_child import MiB, run_bounded
from conftest import memory_bounded, needs_raster
from vorlia_scores_rs import Score

SUS_LINE = st.one_of(
    st.text(max_size=40),
    st.builds(lambda key, value: f"#{key}: {value}",
              st.sampled_from(["BPM01", "00002", "00008", "TIL00", "00012", "0003a1", "00050", "0009ab",
                               "99902", "99912", "12345678901234567890"]),
              st.text(alphabet="0123456789abzAZ/.:'-, e", max_size=24)),
    st.builds(lambda key, value: f"#{key} {value}",
              st.sampled_from(["TITLE", "BASEBPM", "MOVIEOFFSET", "REQUEST", "HISPEED"]),
              st.text(max_size=24)),
)

quick = settings(max_examples=150, deadline=None, suppress_health_check=[HealthCheck.too_slow])


@quick
@given(st.lists(SUS_LINE, max_size=30))
def test_sus_reader_takes_anything(lines):
    score = Score.from_str("\n".join(lines))
    assert score.note_count() <= len(lines) * 64
    for bar in (0, "1/3", 7):
        try:
            score.get_time(bar)
            score.get_event(bar)
        except OverflowError:
            pass
    score.get_bar_by_time(1.5)


JSON_NUMBER = st.one_of(st.integers(min_value=-2**64, max_value=2**64), st.floats(allow_nan=False, allow_infinity=False),
                        st.sampled_from(["inf", "-inf", "nan", "480", " 4.8e2 ", "3/0", "7/4", ""]))


@quick
@given(st.lists(st.fixed_dictionaries({}, optional={
    "ticks": JSON_NUMBER, "laneStart": JSON_NUMBER, "laneEnd": JSON_NUMBER, "noteBaseType": st.integers(0, 15),
    "category": st.integers(0, 14), "type": st.booleans(), "id": st.integers(0, 6),
    "nextConnectionId": st.integers(-1, 6), "previousConnectionId": st.integers(-1, 6),
    "noteLineType": st.integers(0, 2), "direction": st.integers(0, 2), "isSkip": st.booleans()}), max_size=12),
       st.lists(st.fixed_dictionaries({"ticks": JSON_NUMBER, "eventType": st.sampled_from([0, 1, 3, 7]),
                                        "changeValue": JSON_NUMBER}), max_size=6),
       JSON_NUMBER)
def test_chart_json_reader_takes_any_document(notes, events, ticks_per_beat):
    document = {"ticksPerBeat": ticks_per_beat, "NoteList": notes, "MusicScoreEventDataList": events}
    try:
        score = Score.from_json(json.dumps(document))
    except OverflowError:
        return
    assert score.note_count() <= 200
    try:
        score.get_time(1)
    except OverflowError:
        pass


@pytest.mark.parametrize("lines", [
    "#99999999999999999999902: 4\n#00008: 01\n#BPM01: 1/0",
    "#BASEBPM 1/0\n#MOVIEOFFSET 5/0\n#BPM01: 120/0\n#00008: 01",
    "#REQUEST \"ticks_per_beat 0\"\n#TIL00: \"0'0:1.0, 1'240:2.0\"",
    "#REQUEST \"ticks_per_beat 99999999999\"\n#TIL00: \"99999999999'99999999999:2.0\"",
])
def test_sus_edges_do_not_crash(lines):
    score = Score.from_str(lines)
    assert score.meta.basebpm is None and score.meta.movieoffset is None
    assert all(event.bpm is None for event in score.events())
    assert all(event.speed is None for event in score.events()) or "99999999999" in lines


def test_far_bars_raise_instead_of_wrapping():
    score = Score.from_str("#BPM01: 7\n#00008: 01\n")
    with pytest.raises(OverflowError):
        score.get_time(2**62)
    with pytest.raises(OverflowError):
        score.get_time_delta(-2**62, 2**62)


CHART_CAP = 256 * 1024 * 1024
TOO_LARGE = "chart file is larger than 268435456 bytes"


@pytest.mark.parametrize("opener, prefix", [
    (Score.open, "Failed to open score: "), (Score.open_sus, "Failed to open SUS score: "),
    (Score.open_json, "Failed to open JSON score: "), (vs.sus_to_svg, "Failed to open score: "),
    (vs.score_to_svg, "Failed to open score: ")])
def test_chart_file_over_the_cap_is_refused(tmp_path, opener, prefix):
    path = tmp_path / "huge.sus"
    with open(path, "wb") as sparse:
        sparse.truncate(CHART_CAP + 1)
    with pytest.raises(OSError) as info:
        opener(str(path))
    assert str(info.value) == prefix + TOO_LARGE


def test_pipe_past_the_cap_is_refused(tmp_path):
    fifo = tmp_path / "chart.sus"
    os.mkfifo(fifo)
    # Score.open holds the GIL while it reads, so the writer must already be
    # inside its single write call, blocked on a full pipe, when the read
    # starts. The spare reader lets the write end open without blocking.
    spare_reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
    write_end = os.open(fifo, os.O_WRONLY)

    def write():
        try:
            os.write(write_end, bytes(CHART_CAP + 2**20))  # zero pages: no real memory
        except BrokenPipeError:
            pass

    writer = threading.Thread(target=write, daemon=True)
    writer.start()
    try:
        deadline = time.monotonic() + 30
        while select.select([], [write_end], [], 0)[1]:
            assert time.monotonic() < deadline, "the writer never filled the pipe"
            time.sleep(0.001)
        with pytest.raises(OSError) as info:
            Score.open(str(fifo))
        assert str(info.value) == "Failed to open score: " + TOO_LARGE
    finally:
        os.close(spare_reader)  # no reader left: the write ends with EPIPE
        writer.join(timeout=30)
        os.close(write_end)
    assert not writer.is_alive()



# The hostile-input table. Each row runs in a child process whose address
# space is capped at what it holds plus the row's bound (MiB), and whose peak
# resident size may grow by no more than that during the call. A row expects
# a value, or one exception with its message; MemoryError is never expected.
# The reader rows with size-proportional bounds are in test_reader_memory.py.

DOCUMENT_CAP = 256 * 1024 * 1024


def raised(name, message):
    return {"error": name, "message": message}


def far_note_with_tempos(tempos):
    # One note at bar 99,999: 25,000 segments, each with a flag per tempo change.
    note = {"id": 1, "ticks": 99_999 * 4 * 480, "laneStart": 2, "laneEnd": 3, "noteBaseType": 1}
    events = [{"ticks": k * 120, "eventType": 0, "changeValue": 120 + k % 60} for k in range(tempos)]
    return json.dumps({"ticksPerBeat": 480, "NoteList": [note], "MusicScoreEventDataList": events})


def file_like(read):
    return f"class Source:\n    def read(self):\n        {read}\nsource = Source()\n"


TOO_LARGE_DRAWING = f"drawing is too large: the SVG document would exceed {DOCUMENT_CAP} bytes"
SPARSE = f"with open(tmp + '/huge.sus', 'wb') as f:\n    f.truncate({CHART_CAP + 1})\n"
NON_UTF8 = "open(tmp + '/latin1.sus', 'wb').write(b'#TITLE \"caf\\xe9\"\\n#00012: 14\\n')\n"
CHART_WITH_TEMPO = "score = vs.Score.from_str('#BPM01: 150\\n#00008: 01\\n#00012: 14\\n')\n"
SHEET = "sheet = '.lane { fill: #102030; }\\n' * (90_000_000 // 25)\n"
# 20,000 SKILL markers in 100 bars, and a rebase of 200,000 tempo changes
# that retimes 20,000 distinct bars past its last one. A time lookup that
# walked the events would take minutes over either.
SKILL_MARKERS = ("markers = '\\n'.join('#%03d10: %s\\n#%03d12: 11' % (b, '11' * 200, b) for b in range(100))\n"
                 "score = vs.Score.from_str('#BPM01: 120\\n#00008: 01\\n' + markers)\n")
LONG_REBASE = ("import json\n"
               "notes = '\\n'.join('#%03d12: %s' % (b, '14' * 16) for b in range(1250))\n"
               "chart = vs.Score.from_str('#BPM01: 120\\n#00008: 01\\n' + notes)\n"
               "events = [{'bar': k, 'bpm': 100 + k % 50} for k in range(200_000)]\n"
               "rebase = vs.Rebase.from_json(json.dumps({'offset': -1e6, 'events': events}))\n")
# The call gets 30 s of processor time; past it the child is killed.
CPU_LIMIT = ("import resource, time\n"
             "resource.setrlimit(resource.RLIMIT_CPU, (int(time.process_time()) + 30, resource.RLIM_INFINITY))\n")

HOSTILE = [
    # Files: a cap on what is read, and clear errors for what cannot be read.
    pytest.param("", "value = vs.Score.open('/dev/zero')", raised("OSError", "Failed to open score: " + TOO_LARGE),
                 2 * CHART_CAP // MiB + 64, id="endless-device"),
    pytest.param(SPARSE, "value = vs.Score.open_json(tmp + '/huge.sus')",
                 raised("OSError", "Failed to open JSON score: " + TOO_LARGE), 16, id="sparse-file-over-the-cap"),
    pytest.param(NON_UTF8, "value = vs.Score.open(tmp + '/latin1.sus')",
                 raised("OSError", "Failed to open score: stream did not contain valid UTF-8"), 16, id="non-utf8-file"),
    pytest.param(NON_UTF8, "value = vs.sus_to_svg(tmp + '/latin1.sus')",
                 raised("OSError", "Failed to open score: stream did not contain valid UTF-8"), 16,
                 id="non-utf8-file-one-call"),
    pytest.param("", "value = vs.Score.open(tmp + '/chart\\0.sus')",
                 raised("OSError", "Failed to open score: file name contained an unexpected NUL byte"), 16,
                 id="nul-in-file-name"),
    pytest.param("open(tmp + '/nul.sus', 'wb').write(b'#TITLE \"a\\0b\"\\n#00012: 1\\x0014\\n#00013: 14\\n')\n",
                 "score = vs.Score.open(tmp + '/nul.sus')\nvalue = [score.meta.title, score.note_count()]",
                 {"value": ["a\0b", 3]}, 16, id="nul-bytes-in-file"),
    # Failing file-like objects: their exceptions pass through unchanged.
    pytest.param(file_like("raise OSError('disk gone')"), "value = vs.Score.load(source)",
                 raised("OSError", "disk gone"), 16, id="read-raises"),
    pytest.param(file_like("return b'#00012: 14'"), "value = vs.Lyric.load(source)",
                 raised("TypeError", "'bytes' object cannot be converted to 'str'"), 16, id="read-gives-bytes"),
    pytest.param("class Source:\n    @property\n    def read(self):\n        raise RuntimeError('no reader')\n"
                 "source = Source()\n", "value = vs.Rebase.load(source)", raised("RuntimeError", "no reader"), 16,
                 id="read-attribute-raises"),
    pytest.param("class Source:\n    def readlines(self):\n        raise ValueError('closed file')\nsource = Source()\n",
                 "value = vs.Score.from_json(source)", raised("ValueError", "closed file"), 16, id="readlines-raises"),
    # Deep nesting is refused by depth, not by the stack.
    pytest.param("", "value = vs.Score.load('[' * 100_000)",
                 raised("ValueError", "Invalid score JSON: recursion limit exceeded at line 1 column 129"), 16,
                 id="nesting-arrays"),
    pytest.param("", "value = vs.Score.from_json('{\"a\":' * 100_000)",
                 raised("ValueError", "Invalid score JSON: recursion limit exceeded at line 1 column 641"), 16,
                 id="nesting-objects"),
    pytest.param("", "value = vs.Rebase.from_json('[' * 100_000)",
                 raised("ValueError", "Invalid JSON: recursion limit exceeded at line 1 column 129"), 16,
                 id="nesting-rebase"),
    # Drawing: far notes are refused by counting, before anything is drawn.
    pytest.param(f"text = {far_note_with_tempos(800)!r}\n", "value = vs.Drawing(score=vs.Score.load(text)).svg()",
                 raised("ValueError", TOO_LARGE_DRAWING), 64, id="far-note-800-tempos"),
    pytest.param(f"text = {far_note_with_tempos(200)!r}\n", "value = vs.Drawing(score=vs.Score.load(text)).svg()",
                 raised("ValueError", TOO_LARGE_DRAWING), 64, id="far-note-200-tempos"),
    pytest.param("note = {'id': 1, 'ticks': 10**15, 'laneStart': 2, 'laneEnd': 3, 'noteBaseType': 1}\n",
                 "value = vs.Drawing(score=vs.Score.from_dict({'NoteList': [note]})).svg()",
                 raised("ValueError", "chart is too long to draw: its last note lies at bar 520833333334, "
                                      "beyond the limit of 100000 bars"), 16, id="note-at-tick-1e15"),
    # The drawing keeps its own copy of the sheet; drawing then holds the
    # document and its str, which takes two bytes a character because the
    # default sheet names CJK fonts.
    pytest.param(CHART_WITH_TEMPO + SHEET, "value = len(vs.Drawing(score=score, style_sheet=sheet).svg()) > len(sheet)",
                 {"value": True}, 4 * 90 + 64, id="style-sheet-of-90-MB"),
    # Caches: endless distinct queries keep a bounded number of answers.
    pytest.param(CHART_WITH_TEMPO, "for k in range(10**6):\n    score.get_time(vs.Fraction(k, 7))\nvalue = k",
                 {"value": 10**6 - 1}, 16, id="a-million-distinct-time-queries"),
    # Rebases that would push notes or events off the 64-bit bar range fail
    # instead of saturating them onto one bar.
    pytest.param(CHART_WITH_TEMPO, "value = vs.Rebase.from_json('{\"offset\": 1e308}').apply(score)",
                 raised("OverflowError", "fraction does not fit in 64-bit numerator and denominator"), 16,
                 id="rebase-offset-1e308"),
    pytest.param(CHART_WITH_TEMPO, "value = vs.Rebase.from_json('{\"offset\": -1e308}').apply(score)",
                 raised("OverflowError", "fraction does not fit in 64-bit numerator and denominator"), 16,
                 id="rebase-offset-minus-1e308"),
    pytest.param(CHART_WITH_TEMPO, "value = vs.Rebase.from_json('{\"offset\": 2e19}').apply(score)",
                 raised("OverflowError", "fraction does not fit in 64-bit numerator and denominator"), 16,
                 id="rebase-offset-2e19"),
    # Work grows with the input, not with its square.
    pytest.param(SKILL_MARKERS + CPU_LIMIT, "value = len(vs.Drawing(score=score, skill=True).svg()) > 0",
                 {"value": True}, 256, id="20000-skill-markers"),
    pytest.param(LONG_REBASE + CPU_LIMIT, "value = rebase.apply(chart).note_count()", {"value": 16000}, 64,
                 id="rebase-retiming-past-200000-events"),
]


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="reads /proc")
@pytest.mark.parametrize("setup, call, expected, bound", HOSTILE)
@memory_bounded
def test_hostile_input(tmp_path, setup, call, expected, bound):
    result = run_bounded(setup, call, bound * MiB, tmp=str(tmp_path))
    growth = result.pop("growth")
    assert result == expected
    assert growth <= bound * MiB, f"peak grew by {growth / MiB:.1f} MiB, bound {bound} MiB"


# Hostile images and fonts. Each bomb is a few KiB to a few MiB of file whose
# header states far more pixels than it holds or than the drawing needs; the
# drawing must refuse it from its header. A refused note image gives the
# built-in art, a refused jacket is left out, and a font that cannot be read
# without waiting is skipped: the picture is the one drawn without them.

def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def zero_stream(size):
    """A zlib stream of `size` zero bytes: one compressed MiB repeated."""
    mib = 1 << 20
    piece = zlib.compressobj(9, zlib.DEFLATED, -15)
    piece = piece.compress(bytes(mib)) + piece.flush(zlib.Z_FULL_FLUSH)
    whole, rest = divmod(size, mib)
    last = zlib.compressobj(9, zlib.DEFLATED, -15)
    last = last.compress(bytes(rest)) + last.flush()
    return b"\x78\xda" + piece * whole + last + struct.pack(">I", (size % 65521) << 16 | 1)


def grey_png(width, height, rows):
    """An 8-bit grey PNG holding `rows` rows of zeros."""
    header = struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header)
            + png_chunk(b"IDAT", zero_stream(rows * (width + 1))) + png_chunk(b"IEND", b""))


def jpeg(frame_marker, width, height):
    """One grey component, the smallest tables, and 4 KiB of coded data."""
    segment = lambda marker, data: b"\xff" + bytes([marker]) + struct.pack(">H", len(data) + 2) + data
    return (b"\xff\xd8" + segment(0xDB, b"\x00" + bytes([1]) * 64)
            + segment(frame_marker, struct.pack(">BHHB", 8, height, width, 1) + b"\x01\x11\x00")
            + segment(0xC4, b"\x00" + bytes([1]) + bytes(15) + b"\x00")
            + segment(0xC4, b"\x10" + bytes([1]) + bytes(15) + b"\x00")
            + segment(0xDA, b"\x01\x01\x00\x00\x3f\x00") + bytes(4096) + b"\xff\xd9")


def gif_screen(width, height):
    return (b"GIF89a" + struct.pack("<HHBBB", width, height, 0x80, 0, 0) + bytes(6)
            + b"," + struct.pack("<HHHHB", 0, 0, 1, 1, 0) + b"\x02\x02\x4c\x01\x00;")


def nested_uses(levels):
    """Ten uses of the level below at every level: 10^levels rectangles."""
    body = '<rect id="l0" width="118" height="62" fill="red"/>'
    for level in range(1, levels + 1):
        body += f'<g id="l{level}">' + f'<use href="#l{level - 1}"/>' * 10 + "</g>"
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="118" height="62"><defs>{body}</defs>'
            f'<use href="#l{levels}"/></svg>').encode()


def note_folder(name, data):
    def make(tmp):
        (tmp / "notes").mkdir()
        (tmp / "notes" / name).write_bytes(data)
    return make


def jacket_file(data):
    return lambda tmp: (tmp / "jacket.png").write_bytes(data)


def font_folder(tmp):
    fonts = tmp / "fonts"
    (fonts / "deep").mkdir(parents=True)
    os.mkfifo(fonts / "pipe.ttf")
    (fonts / "deep" / "loop").symlink_to(fonts)
    (fonts / "proc").symlink_to("/proc")


IMAGE_CHART = "#BPM01: 120\n#00008: 01\n#00012: 0013\n#00158: 13\n#00118: 13\n"
IMAGE_SETUP = (f"score = vs.Score.from_str({IMAGE_CHART!r})\n"
               "plain = vs.Drawing(score=score)\n"
               "reference = plain.png()\n"
               "import resource, time\n"
               "resource.setrlimit(resource.RLIMIT_CPU, (int(time.process_time()) + 10, resource.RLIM_INFINITY))\n")
NOTES = "value = vs.Drawing(score=score, note_host=tmp + '/notes').png() == reference"
NOTES_SVG = "value = vs.Drawing(score=score, note_host=tmp + '/notes', note_asset_extension='svg').png() == reference"
JACKET = "score.set_meta(jacket=tmp + '/jacket.png')\nvalue = vs.Drawing(score=score).png() == reference"
JACKET_URI = ("import pathlib\nscore.set_meta(jacket=pathlib.Path(tmp, 'jacket.png').as_uri())\n"
              "value = vs.Drawing(score=score).png() == reference")

HOSTILE_IMAGES = [
    pytest.param(note_folder("notes_2.png", jpeg(0xC0, 65500, 65500)), NOTES, id="jpeg-65500-baseline"),
    pytest.param(note_folder("notes_2.png", jpeg(0xC2, 65500, 65500)), NOTES, id="jpeg-65500-progressive"),
    pytest.param(note_folder("notes_2.png", gif_screen(65535, 65535)), NOTES, id="gif-screen-65535"),
    pytest.param(note_folder("notes_2.png", grey_png(65535, 65535, 2000)), NOTES, id="png-65535-2000-rows"),
    pytest.param(note_folder("notes_2.png", grey_png(65535, 65535, 65535)), NOTES, id="png-65535-every-row-note"),
    pytest.param(jacket_file(grey_png(65535, 65535, 65535)), JACKET, id="png-65535-every-row-jacket"),
    pytest.param(note_folder("notes_2.png", jpeg(0xC0, 65500, 65500)),
                 "value = vs.Drawing(score=score, note_host=tmp + '/notes').jpg(jpeg_quality=255) "
                 "== plain.jpg(jpeg_quality=255)", id="jpeg-65500-into-jpg-quality-255"),
    pytest.param(jacket_file(grey_png(30000, 30000, 30000)), JACKET, id="png-30000-jacket-path"),
    pytest.param(jacket_file(grey_png(30000, 30000, 30000)), JACKET_URI, id="png-30000-jacket-file-uri"),
    pytest.param(note_folder("notes_2.png", grey_png(30000, 30000, 30000)), NOTES, id="png-30000-note"),
    pytest.param(note_folder("notes_2.svg", nested_uses(5)), NOTES_SVG, id="svg-nested-uses"),
    pytest.param(lambda tmp: os.mkfifo(tmp / "font.ttf"),
                 "value = vs.Drawing(score=score, font_paths=[tmp + '/font.ttf', '/dev/zero', '/proc/kmsg']).png() "
                 "== reference", id="font-paths-fifo-and-devices"),
    pytest.param(lambda tmp: None, "value = vs.Drawing(score=score, font_dirs=['/proc', '/sys', '/dev']).png() "
                                   "== reference", id="font-dirs-kernel-trees"),
    pytest.param(font_folder, "value = vs.Drawing(score=score, font_dirs=[tmp + '/fonts']).png() == reference",
                 id="font-dir-with-a-fifo-and-link-loops"),
]


@needs_raster
@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="reads /proc")
@pytest.mark.parametrize("make, call", HOSTILE_IMAGES)
@memory_bounded
def test_hostile_images_are_refused_from_their_headers(tmp_path, make, call):
    make(tmp_path)
    result = run_bounded(IMAGE_SETUP, call, 512 * MiB, timeout=60, tmp=str(tmp_path))
    growth = result.pop("growth")
    assert result == {"value": True}
    assert growth <= 512 * MiB, f"peak grew by {growth / MiB:.1f} MiB"


# Extremes in every numeric field of both formats: each step gives a value or
# OverflowError or ValueError, never a wrong value silently wrapped or a crash.
SUS_FIELDS = """#REQUEST "ticks_per_beat {v}"
#BASEBPM {v}
#MOVIEOFFSET {v}
#BPM01: {v}
#BPM02: 120
#00008: 01
#00108: 02
#00002: {v}
#{v}02: 4
#{v}12: 14
#TIL00: "{v}'{v}:{v}, 1'0:{v}"
#HISPEED 00
#00112: 14
#0013a0: 1a1b
#00150: 14
#00112: {v}
"""
NOTE_FIELDS = ("id", "ticks", "laneStart", "laneEnd", "noteBaseType", "category", "type", "nextConnectionId",
               "previousConnectionId", "noteLineType", "direction", "isSkip", "speedRatio")
JSON_FIELDS = ('{{"ticksPerBeat":{v},"musicId":{v},"playLevel":{v},"NoteList":[{{'
               + ",".join(f'"{name}":{{v}}' for name in NOTE_FIELDS)
               + '}},{{"id":2,"ticks":480,"laneStart":2,"laneEnd":4,"noteBaseType":1}}],'
               '"MusicScoreEventDataList":[{{"ticks":{v},"eventType":{v},"changeValue":{v}}},'
               '{{"ticks":0,"eventType":0,"changeValue":{v}}}]}}')
EXTREMES = ["9223372036854775807", "-9223372036854775808", "18446744073709551616", "-18446744073709551617",
            "1e308", "-1e308", "4.9e-324"]
STEPS = """
def attempt(step):
    try:
        return step()
    except (OverflowError, ValueError) as error:
        return type(error).__name__
score = reader(text)
value = [score.note_count(), attempt(lambda: float(score.get_time(1))),
         attempt(lambda: float(score.get_bar_by_time(1.0))), attempt(lambda: len(vs.Drawing(score=score).svg()))]
"""


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="reads /proc")
@pytest.mark.parametrize("reader, template, value", [
    *[pytest.param("from_str", SUS_FIELDS, v, id=f"sus-{v}") for v in EXTREMES + ["nan", "inf", "-inf"]],
    *[pytest.param("from_json", JSON_FIELDS, v, id=f"json-{v}") for v in EXTREMES + ['"nan"', '"inf"', '"-inf"']],
])
@memory_bounded
def test_extreme_numbers_in_every_field(reader, template, value):
    setup = f"text = {template.format(v=value)!r}\nreader = vs.Score.{reader}\n"
    result = run_bounded(setup, STEPS, 64 * MiB)
    assert "value" in result, result
    count, *steps = result["value"]
    assert 0 < count <= 16
    assert all(isinstance(step, (int, float)) or step in ("OverflowError", "ValueError") for step in steps), steps
    assert result["growth"] <= 64 * MiB
