import inspect
import io
import json
import os
import pathlib
import pickle
import re

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import vorlia_scores_rs as vs
from conftest import real_charts
from vorlia_scores_rs import Event, Fraction, Meta, Score

EXAMPLES = pathlib.Path(__file__).resolve().parents[1] / "examples"
# A SUS tap line in a lane from 2 to 13 with at least one note in it.
TAP_IN_PLAYABLE_LANE = re.compile(r"^#\d{3}1[2-9a-d]:\s*(?:[0-9a-z]{2})*?(?!00)[0-9a-z]{2}", re.MULTILINE | re.IGNORECASE)

SUS = """#TITLE "Song"
#ARTIST "Someone"
#DIFFICULTY "EXPERT"
#PLAYLEVEL 30
#BPM01: 120
#00008: 01
#00002: 4
#00012: 14
#00112: 14
"""


def pair(f):
    return (f.numerator, f.denominator)


def events_of(score):
    return [(pair(e.bar), e.bpm and pair(e.bpm), e.bar_length and pair(e.bar_length), e.sentence_length,
             e.speed, e.section, e.text) for e in score.events()]


@pytest.fixture
def score():
    return Score.from_str(SUS)


def test_reads_sus_text(score):
    assert score.title() == "Song"
    assert score.artist() == "Someone"
    assert score.difficulty() == "EXPERT"
    assert score.playlevel() == "30"
    assert score.note_count() == 2
    assert score.event_count() == len(score.events())
    assert isinstance(score.meta, Meta)
    assert score.meta.title == "Song"
    assert score.meta.basebpm is None


def test_open_chooses_reader_by_extension_and_content(tmp_path):
    sus_as_json = tmp_path / "chart.JSON"
    sus_as_json.write_text(SUS, encoding="utf-8")
    with pytest.raises(OSError) as info:
        Score.open(str(sus_as_json))
    assert str(info.value).startswith("Failed to open score: ")
    assert info.value.errno is None and info.value.filename is None

    json_in_txt = tmp_path / "chart.txt"
    json_in_txt.write_text(" \n{}", encoding="utf-8")
    assert Score.open(str(json_in_txt)).note_count() == 0

    sus_file = tmp_path / "chart.sus"
    sus_file.write_text(SUS, encoding="utf-8")
    assert Score.open(str(sus_file)).note_count() == 2
    assert Score.open_json(str(json_in_txt)).note_count() == 0


def test_open_sus_reads_json_files_as_sus(tmp_path):
    path = tmp_path / "chart.json"
    path.write_text(json.dumps({"notes": []}), encoding="utf-8")
    assert Score.open_sus(str(path)).note_count() == 0


@pytest.mark.parametrize("opener, prefix", [(Score.open, "Failed to open score: "),
                                            (Score.open_sus, "Failed to open SUS score: "),
                                            (Score.open_json, "Failed to open JSON score: ")])
def test_open_failures(tmp_path, opener, prefix):
    with pytest.raises(OSError) as info:
        opener(str(tmp_path / "missing.sus"))
    assert str(info.value) == prefix + f"{os.strerror(2)} (os error 2)"
    with pytest.raises(OSError, match=f"^{prefix}{os.strerror(21)} \\(os error 21\\)$"):
        opener(str(tmp_path))
    bad = tmp_path / "bad.sus"
    bad.write_bytes(b"#TITLE \xff\xfe")
    with pytest.raises(OSError, match=f"^{prefix}stream did not contain valid UTF-8$"):
        opener(str(bad))



# A JSON chart is checked as UTF-8 by its reader, strictly; a file the reader
# refuses still fails as not UTF-8 when it is not, wherever the bad bytes are.
@pytest.mark.parametrize("content", [
    b'{"NoteList": [], "title": "caf\xe9"}',
    b'{"NoteList": [], "caf\xe9": 1}',
    b'{"NoteList": [] \xff}',
    b'{"NoteList": []}\n\xc3',
    b'{"title": "\xed\xa0\x80"}',
    b'{"title": "\xc0\xaf"}',
    b'{"title": "\xf4\x90\x80\x80"}',
    b'{"title": "' + b"x" * 29 + b'\xe3\x81"}',
    b'{"title": "\xe3\x81',
    b'\xef\xbb\xbf{"NoteList": []}\x80',
])
@pytest.mark.parametrize("name", ["chart.json", "chart.sus"])
@pytest.mark.parametrize("opener, prefix", [(Score.open, "Failed to open score: "),
                                            (Score.open_json, "Failed to open JSON score: ")])
def test_open_json_not_utf8(tmp_path, content, name, opener, prefix):
    path = tmp_path / name
    path.write_bytes(content)
    with pytest.raises(OSError, match=f"^{prefix}stream did not contain valid UTF-8$"):
        opener(str(path))


@pytest.mark.parametrize("content, message", [
    ('{"title": "café" "x"}', "expected `,` or `}` at line 1 column 19"),
    ('{"title": "café"', "EOF while parsing an object at line 1 column 17"),
    ('["\\u00e9", 1,]', "trailing comma at line 1 column 14"),
])
def test_open_json_refused_as_json_when_utf8(tmp_path, content, message):
    path = tmp_path / "chart.json"
    path.write_text(content, encoding="utf-8")
    with pytest.raises(OSError, match=f"^Failed to open score: {re.escape(message)}$"):
        Score.open(str(path))


def unreadable(tmp_path):
    path = tmp_path / "locked.sus"
    path.write_text("#00012: 14", encoding="utf-8")
    path.chmod(0)
    return path


# A file the system cannot open raises the OSError subclass for its error,
# with errno, strerror and filename, and keeps the fixed message as its str.
@pytest.mark.parametrize("make, error, code", [
    (lambda tmp: tmp / "missing.sus", FileNotFoundError, 2),
    (lambda tmp: tmp, IsADirectoryError, 21),
    (lambda tmp: tmp / "chart.sus" / "inner.sus", NotADirectoryError, 20),
    pytest.param(unreadable, PermissionError, 13,
                 marks=pytest.mark.skipif(os.geteuid() == 0, reason="root reads any file")),
])
@pytest.mark.parametrize("opener, prefix", [
    (Score.open, "Failed to open score: "), (Score.open_sus, "Failed to open SUS score: "),
    (Score.open_json, "Failed to open JSON score: "), (vs.sus_to_svg, "Failed to open score: "),
    (vs.score_to_png, "Failed to open score: ")])
def test_system_errors_raise_their_oserror_subclass(tmp_path, make, error, code, opener, prefix):
    (tmp_path / "chart.sus").write_text("#00012: 14", encoding="utf-8")
    path = str(make(tmp_path))
    with pytest.raises(error) as info:
        opener(path)
    assert str(info.value) == f"{prefix}{os.strerror(code)} (os error {code})"
    assert (info.value.errno, info.value.strerror, info.value.filename) == (code, os.strerror(code), path)
    copy = pickle.loads(pickle.dumps(info.value))
    assert type(copy) is error and (copy.errno, copy.filename) == (code, path)


def test_failures_without_a_system_error_stay_plain(tmp_path):
    bad = tmp_path / "bad.sus"
    bad.write_bytes(b"#TITLE \xff")
    with pytest.raises(OSError) as info:
        Score.open(str(bad))
    assert type(info.value) is OSError and info.value.errno is None and info.value.filename is None


# The same JSON failure is a ValueError when the JSON is given and a plain
# OSError (no errno, no filename) when it comes from a chart file, each
# message after its own entry point's prefix.
@pytest.mark.parametrize("document, reason", [
    ("[1]", "expected a JSON object"), ('{"a": 1,}', "trailing comma at line 1 column 9"),
    ('{"a": "\\ud800"}', "lone leading surrogate in hex escape at line 1 column 14")])
@pytest.mark.parametrize("read, error, prefix", [
    (Score.from_json, ValueError, "Invalid score JSON: "), (Score.load, ValueError, "Invalid score JSON: "),
    (Score.open, OSError, "Failed to open score: "), (Score.open_json, OSError, "Failed to open JSON score: "),
    (vs.score_to_svg, OSError, "Failed to open score: "), (vs.sus_to_png, OSError, "Failed to open score: ")])
def test_json_failures_by_entry_point(tmp_path, document, reason, read, error, prefix):
    if error is OSError:
        path = tmp_path / "chart.json"
        path.write_text(document, encoding="utf-8")
        document = str(path)
    with pytest.raises(error) as info:
        read(document)
    assert type(info.value) is error and str(info.value) == prefix + reason
    if error is OSError:
        assert info.value.errno is None and info.value.filename is None


# A str with no UTF-8 form (a lone surrogate) is refused by every reader of
# text as from_str refuses it: its UnicodeEncodeError, with a note naming the
# parameter. In a dictionary it reaches the JSON reader as an escape.
@pytest.mark.parametrize("read, parameter", [
    (Score.from_str, "content"), (Score.load, "value"), (Score.from_json, "value"),
    (vs.Lyric.load, "content"), (vs.Rebase.load, "value"), (vs.Rebase.from_json, "json_str")],
    ids=["Score.from_str", "Score.load", "Score.from_json", "Lyric.load", "Rebase.load", "Rebase.from_json"])
@pytest.mark.parametrize("text", ["1: \ud800", '{"title": "\udfff"}'])
def test_str_without_utf8_form(read, parameter, text):
    with pytest.raises(UnicodeEncodeError) as info:
        read(text)
    assert info.value.__notes__ == [f"while processing '{parameter}'"]


def test_lone_surrogate_in_a_dictionary():
    with pytest.raises(ValueError, match=r"^Invalid score JSON: lone leading surrogate in hex escape at line 1 column 14$"):
        Score.from_dict({"a": "\ud800"})


@pytest.mark.parametrize("opener", [Score.open, Score.open_sus, Score.open_json, Score.from_str])
def test_path_must_be_str(tmp_path, opener):
    with pytest.raises(TypeError) as info:
        opener(tmp_path / "x.sus")
    assert len(info.value.__notes__) == 1


def test_load_dispatch():
    assert Score.load("").note_count() == 0
    assert Score.load("").event_count() == 0
    with pytest.raises(ValueError, match="^Invalid score JSON: expected a JSON object$"):
        Score.load("\n[1]")
    from_stream = Score.load(io.StringIO(SUS))
    assert events_of(from_stream) == events_of(Score.from_str(SUS))
    assert from_stream.note_count() == 2
    assert Score.load({}).note_count() == 0
    assert Score.load("/some/path/to/chart.sus").note_count() == 0
    for refused in (b"#TITLE", 5, None):
        with pytest.raises(TypeError, match="^expected a string or a file-like object$"):
            Score.load(refused)


def test_from_str_takes_only_str():
    with pytest.raises(TypeError):
        Score.from_str(io.StringIO(SUS))


def test_from_json_and_from_dict():
    assert Score.from_dict({}).note_count() == 0
    with pytest.raises(ValueError, match="^Invalid score JSON: "):
        Score.from_json(SUS)
    with pytest.raises(ValueError, match="^Invalid score JSON: "):
        Score.from_dict({"x": float("nan")})
    with pytest.raises(TypeError):
        Score.from_dict({"x": {1, 2}})
    assert Score.from_dict(io.StringIO("{}")).note_count() == 0


def test_file_like_read_errors_propagate():
    class Broken:
        def read(self):
            raise KeyError("boom")

    with pytest.raises(KeyError):
        Score.load(Broken())

    class Lines:
        def readlines(self):
            return ["#BPM01: 60\n", "#00008: 01\n"]

    assert Score.load(Lines()).get_event(0).bpm.numerator == 60

    class ReadsBytes:
        def read(self):
            return b"{}"

    with pytest.raises(TypeError):
        Score.load(ReadsBytes())


def test_set_meta(score):
    before = score.meta
    score.set_meta(title="")
    assert score.title() == ""
    score.set_meta(title=None, artist="B")
    assert score.title() == "" and score.artist() == "B"
    with pytest.raises(TypeError) as info:
        score.set_meta(artist="A", title=5)
    assert info.value.__notes__ == ["while processing 'title'"]
    assert score.artist() == "B"
    score.set_meta("T", "A", "D", "P", "J", "S", "Sub")
    meta = score.meta
    assert (meta.title, meta.artist, meta.difficulty, meta.playlevel, meta.jacket, meta.songid, meta.subtitle) == (
        "T", "A", "D", "P", "J", "S", "Sub")
    assert before.title == "Song"


@pytest.mark.parametrize("bar", ["1/2", 0.5, Fraction(1, 2), " 0.5 "])
def test_get_time_accepts_fraction_compatible_values(score, bar):
    assert pair(score.get_time(bar)) == (1, 1)


@pytest.mark.parametrize("bar", [None, [], "1.5/2", "x", "1/0"])
def test_get_time_refuses_other_values(score, bar):
    with pytest.raises(TypeError, match="^expected a Fraction-compatible value$") as info:
        score.get_time(bar)
    assert not getattr(info.value, "__notes__", None)


def test_extract_fraction_edges(score):
    assert pair(score.get_event(True).bar) == (0, 1)
    empty = Score.from_str("")
    # A huge bar saturates to the largest 64-bit bar, whose time has no 64-bit form.
    assert pair(empty.get_event(2**70).bar) == (0, 1)
    with pytest.raises(OverflowError):
        empty.get_time(2**70)
    assert pair(empty.get_time("3/4")) == (3, 2)
    assert pair(empty.get_time(0.75)) == (3, 2)


TEMPO_CHANGE = "#BPM01: 120\n#BPM02: 60\n#00008: 01\n#00208: 02\n"


@pytest.mark.parametrize(
    "query, expected",
    [(("get_time", 2), (4, 1)), (("get_time", 3), (8, 1)), (("get_time_delta", 3, 2), (-4, 1)),
     (("get_bar_by_time", 4.0), (2, 1)), (("get_bar_by_time", 6.0), (5, 2)), (("get_bar_by_time", 2), (1, 1))],
)
def test_timing_queries(query, expected):
    score = Score.from_str(TEMPO_CHANGE)
    name, *args = query
    assert pair(getattr(score, name)(*args)) == expected


def test_timing_without_events():
    score = Score.from_str("")
    assert pair(score.get_time(3)) == (6, 1)
    assert pair(score.get_bar_by_time(3.0)) == (3, 2)
    state = score.get_event(5)
    assert (pair(state.bar), pair(state.bpm), pair(state.bar_length), state.sentence_length) == ((0, 1), (120, 1),
                                                                                                (4, 1), 4)
    assert score.events() == []


def test_get_bar_by_time_argument_errors(score):
    with pytest.raises(TypeError) as info:
        score.get_bar_by_time("2")
    assert info.value.__notes__ == ["while processing 'time'"]
    assert pair(score.get_bar_by_time(time=2)) == (1, 1)


def test_event_properties():
    score = Score.from_str(TEMPO_CHANGE)
    event = score.get_event(Fraction(5, 2))
    assert isinstance(event, Event)
    assert pair(event.bar) == (2, 1) and pair(event.bpm) == (60, 1)
    assert event.speed is None and event.section is None and event.text is None
    with pytest.raises(AttributeError):
        event.bpm = None


@pytest.mark.parametrize(("chart", "notes", "events"), [("lanterns.sus", 46, 11), ("harbour_lights.json", 23, 5)])
def test_example_chart_counts(chart, notes, events):
    score = Score.open(str(EXAMPLES / chart))
    assert (score.note_count(), score.event_count()) == (notes, events)


def has_note_list_entries(value):
    """Whether a chart JSON document holds a non-empty list under a key that names notes."""
    if isinstance(value, dict):
        return any((isinstance(item, list) and item and "note" in key.lower()) or has_note_list_entries(item)
                   for key, item in value.items())
    return isinstance(value, list) and any(has_note_list_entries(item) for item in value)


def test_real_charts_read():
    for path in real_charts("sus") + real_charts("json"):
        if not hasattr(path, "name"):
            pytest.skip("shared charts not present")
        score = Score.open(str(path))
        text = path.read_text(encoding="utf-8")
        # The same text read from a string gives the same score.
        again = Score.from_json(text) if path.suffix == ".json" else Score.from_str(text)
        assert (again.note_count(), again.event_count()) == (score.note_count(), score.event_count()), path.name
        assert vs.Drawing(score=again).svg() == vs.Drawing(score=score).svg(), path.name
        # Some real charts have no notes at all: an empty note list, or no tap in a playable lane.
        if has_note_list_entries(json.loads(text)) if path.suffix == ".json" else TAP_IN_PLAYABLE_LANE.search(text):
            assert score.note_count() > 0, path.name
        assert len(score.events()) == score.event_count()


def test_signatures():
    assert str(inspect.signature(Score.get_time_delta)) == "(self, /, bar_from, bar_to)"
    assert str(inspect.signature(Score.load)) == "(value)"


def reference_time(events, bar):
    """get_time by the rule, in exact fractions: each tempo or bar length
    change starts a stretch whose running time is rounded to a denominator of
    at most 10^9, and so is the time inside it."""
    from fractions import Fraction as Exact

    def advance(time, start, to, state):
        return (time + (to - start) * state["length"] * 60 / state["tempo"]).limit_denominator(10**9)

    entries, time = [], Exact(0)
    state = {"bar": Exact(0), "tempo": Exact(120), "length": Exact(4)}
    for event in events:
        to = Exact(event.bar.numerator, event.bar.denominator)
        time = advance(time, state["bar"], to, state)
        state = dict(state, bar=to)
        if event.bpm is not None and event.bpm.numerator:
            state["tempo"] = Exact(event.bpm.numerator, event.bpm.denominator)
        if event.bar_length is not None and event.bar_length.numerator:
            state["length"] = Exact(event.bar_length.numerator, event.bar_length.denominator)
        entries.append((time, state))
    if not entries:
        entries = [(Exact(0), state)]
    before = [entry for entry in entries if entry[1]["bar"] <= bar]
    time, state = before[-1] if before else entries[0]
    return advance(time, state["bar"], bar, state)


TEMPOS = ["120", "137.5", "99.99", "1", "0.001", "300000", "7"]


@settings(max_examples=60, deadline=None)
@given(st.lists(st.tuples(st.integers(0, 30), st.integers(1, 7), st.sampled_from(TEMPOS)), max_size=8),
       st.lists(st.tuples(st.integers(0, 30), st.sampled_from(["4", "3.25", "0.5", "7/3"])), max_size=3),
       st.lists(st.fractions(min_value=-3, max_value=40, max_denominator=10**6), min_size=1, max_size=8))
def test_get_time_follows_the_exact_rule(tempos, lengths, bars):
    lines = [f"#BPM{k + 1:02d}: {tempo}" for k, tempo in enumerate(TEMPOS)]
    for measure, slots, tempo in tempos:
        lines.append(f"#{measure:03d}08: " + "00" * (slots - 1) + f"{TEMPOS.index(tempo) + 1:02d}")
    lines += [f"#{measure:03d}02: {length}" for measure, length in lengths]
    score = Score.from_str("\n".join(lines))
    events = score.events()
    for bar in bars:
        expected = reference_time(events, bar)
        assert pair(score.get_time(f"{bar.numerator}/{bar.denominator}")) == (expected.numerator, expected.denominator)


def test_reprs_name_the_value():
    score = Score.from_str('#TITLE "It\'s"\n#ARTIST "Me"\n#BPM01: 150\n#00008: 01\n#00012: 14\n#00010: 1a\n')
    assert repr(score) == f"<Score \"It's\" notes=1 events={score.event_count()}>"
    assert repr(score.meta) == "<Meta title=\"It's\" artist='Me'>"
    assert [repr(event) for event in score.events()] == ["<Event bar=0. bpm=150.>", "<Event bar=0. text='SKILL'>"]
    assert repr(Score.from_str("")) == "<Score notes=0 events=0>"
    from vorlia_scores_rs import Drawing
    assert repr(Drawing(score=score)) == repr(score).replace("Score", "Drawing", 1)
    assert repr(Drawing()) == "<Drawing without a score>"
