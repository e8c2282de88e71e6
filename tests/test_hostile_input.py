"""Hostile and random input: the readers never crash, and numbers beyond the
64-bit range end in a clear exception, never in a wrong value."""
import json
import os
import select
import subprocess
import sys
import threading
import time

import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import vorlia_scores_rs as vs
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


@pytest.mark.parametrize("text", ["[" * 100_000, "{\"a\":" * 100_000, "[" * 129 + "]" * 129])
def test_deep_nesting_is_refused(text):
    with pytest.raises(ValueError, match="^Invalid score JSON: recursion limit exceeded"):
        Score.load(text)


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


def test_endless_device_is_read_up_to_the_cap():
    with pytest.raises(OSError) as info:
        Score.open("/dev/zero")
    assert str(info.value) == "Failed to open score: " + TOO_LARGE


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


DOCUMENT_CAP = 256 * 1024 * 1024

# Run in a child whose address space is capped far below what drawing the
# document would take: the refusal must come from counting, not drawing.
REFUSAL_UNDER_A_MEMORY_CAP = """
import resource, sys
resource.setrlimit(resource.RLIMIT_AS, (512 << 20, 512 << 20))
import vorlia_scores_rs as vs
score = vs.Score.load(sys.stdin.read())
try:
    vs.Drawing(score=score).svg()
except ValueError as error:
    print(error)
"""


@pytest.mark.parametrize("tempos", [800, 200])
def test_far_note_with_many_tempos_is_refused_before_drawing(tempos):
    # One note at bar 99,999: 25,000 segments, each with a flag per tempo change.
    note = {"id": 1, "ticks": 99_999 * 4 * 480, "laneStart": 2, "laneEnd": 3, "noteBaseType": 1}
    events = [{"ticks": k * 120, "eventType": 0, "changeValue": 120 + k % 60} for k in range(tempos)]
    chart = json.dumps({"ticksPerBeat": 480, "NoteList": [note], "MusicScoreEventDataList": events})
    child = subprocess.run([sys.executable, "-c", REFUSAL_UNDER_A_MEMORY_CAP], input=chart, capture_output=True,
                           text=True)
    assert child.returncode == 0, child.stderr
    assert child.stdout == f"drawing is too large: the SVG document would exceed {DOCUMENT_CAP} bytes\n"
