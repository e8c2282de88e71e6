import fractions
import io
import json

import pytest

import vorlia_scores_rs as vs
from conftest import real_charts
from vorlia_scores_rs import Lyric, Rebase, Score

LYRIC = "3: la/la/la\n0: hello\n5: /x\n# comment\n"


def test_lyric_sources_agree():
    class Lines:
        def readlines(self):
            return LYRIC.splitlines(keepends=True)

    counts = {Lyric.load(LYRIC).word_count(), Lyric.load(io.StringIO(LYRIC)).word_count(),
              Lyric.load(content=Lines()).word_count()}
    assert counts == {5}
    assert Lyric.load("").word_count() == 0


@pytest.mark.parametrize("value", [["3: a"], b"3: a", None, 3])
def test_lyric_refuses_other_values(value):
    with pytest.raises(TypeError, match="^expected a string or a file-like object$"):
        Lyric.load(value)


def bars(score):
    return [(e.bar.numerator, e.bar.denominator, e.text, e.speed) for e in score.events()]


SOURCE = "#BPM01: 120\n#00008: 01\n#00112: 14\n#00412: 14\n#00610: 00000012\n"


def note_times(score):
    times = []
    for event_bar in range(0, 12):
        times.append(float(score.get_time(event_bar)))
    return times


def test_rebase_load_forms_agree():
    document = {"offset": 0.5, "events": [{"bar": 0, "bpm": 60}], "meta": {"title": "X"}}
    source = Score.from_str(SOURCE)
    results = [Rebase.load(document), Rebase.from_dict(document), Rebase.load_from_dict(document),
               Rebase.from_json('{"offset": 0.5, "events": [{"bar": 0, "bpm": 60}], "meta": {"title": "X"}}'),
               Rebase.load(io.StringIO('{"offset": 0.5, "events": [{"bar": 0, "bpm": 60}], "meta": {"title": "X"}}'))]
    rebased = [r.apply(source) for r in results]
    assert len({tuple(bars(s)) for s in rebased}) == 1
    assert all(s.title() == "X" for s in rebased)


def test_rebase_error_prefixes():
    with pytest.raises(ValueError, match="^Invalid rebase dict: "):
        Rebase.from_dict({"offset": float("nan")})
    with pytest.raises(ValueError, match="^Invalid rebase dict: "):
        Rebase.load({"offset": float("inf")})
    with pytest.raises(ValueError, match="^Invalid JSON: "):
        Rebase.load("{")
    with pytest.raises(ValueError, match="^Invalid JSON: "):
        Rebase.from_json("{")
    with pytest.raises(TypeError) as info:
        Rebase.from_json({})
    assert info.value.__notes__ == ["while processing 'json_str'"]
    with pytest.raises(TypeError):
        Rebase.from_dict({"x": {1}})


def test_rebase_from_dict_of_text_is_empty():
    source = Score.from_str(SOURCE)
    empty = Rebase.from_dict('{"offset": 5, "events": [{"bar": 0, "bpm": 60}]}').apply(source)
    assert [float(empty.get_time(b)) for b in range(4)] == [0.0, 2.0, 4.0, 6.0]


def test_apply_names_agree_and_leave_the_source_alone():
    source = Score.from_str(SOURCE)
    before = (bars(source), source.note_count(), source.title())
    rebase = Rebase.from_dict({"events": [{"bar": 0, "bpm": 60}]})
    results = [rebase.apply(source), rebase.rebase(source), rebase(source), rebase(score=source)]
    assert len({(tuple(bars(s)), s.note_count()) for s in results}) == 1
    assert (bars(source), source.note_count(), source.title()) == before
    for bad in (None, 5):
        with pytest.raises(TypeError):
            rebase.apply(bad)
    with pytest.raises(TypeError):
        rebase()


def test_half_tempo_halves_bars():
    source = Score.from_str("#BPM01: 120\n#00008: 01\n#00412: 14\n")
    rebased = Rebase.from_dict({"events": [{"bar": 0, "bpm": 60}]}).apply(source)
    assert rebased.note_count() == 1
    assert float(rebased.get_time(2)) == float(source.get_time(4))


OUT_OF_RANGE = "^fraction does not fit in 64-bit numerator and denominator$"


# Bars a 64-bit fraction cannot hold raise as a tempo of 1e300 does, instead of
# clamping every note onto one bar where they merge.
@pytest.mark.parametrize("document", ['{"offset": 1e308}', '{"offset": -1e308}', '{"offset": 2e19}',
                                      '{"offset": -2e19}', '{"events": [{"bar": 0, "bpm": 1e300}]}'])
def test_rebase_beyond_the_bar_range_raises(tmp_path, document):
    with pytest.raises(OverflowError, match=OUT_OF_RANGE):
        Rebase.from_json(document).apply(Score.from_str(SOURCE))
    chart = tmp_path / "chart.sus"
    chart.write_text(SOURCE, encoding="utf-8")
    with pytest.raises(OverflowError, match=OUT_OF_RANGE):
        vs.sus_to_svg(str(chart), rebase_json=document)


def pairs(score):
    return [(e.bar.numerator, e.bar.denominator, e.text) for e in score.events()]


@pytest.mark.parametrize("offset", [0, 1e9, -1e9, 1e12])
def test_large_offsets_that_fit_still_move_everything(offset):
    source = Score.from_str(SOURCE)
    rebased = Rebase.from_json(json.dumps({"offset": offset})).apply(source)
    assert rebased.note_count() == source.note_count()
    skill = fractions.Fraction(27, 4) - fractions.Fraction(offset) / 2  # half a bar a second
    assert pairs(rebased) == [(skill.numerator, skill.denominator, "SKILL")]


@pytest.mark.parametrize("load, value, prefix", [
    (Rebase.from_json, '{"offset": NaN}', "Invalid JSON: "),
    (Rebase.from_json, '{"offset": Infinity}', "Invalid JSON: "),
    (Rebase.from_json, '{"offset": -1e400}', "Invalid JSON: "),
    (Rebase.from_dict, {"offset": float("-inf")}, "Invalid rebase dict: ")])
def test_non_finite_offsets_never_reach_apply(load, value, prefix):
    with pytest.raises(ValueError, match=f"^{prefix}"):
        load(value)


@pytest.mark.parametrize("path", real_charts("sus") + real_charts("json"), ids=lambda p: getattr(p, "name", "none"))
def test_far_offsets_on_real_charts_raise_or_keep_every_note(path):
    source = Score.open(str(path))
    kept = Rebase.from_json('{"offset": 0}').apply(source).note_count()
    assert Rebase.from_json('{"offset": -1e9}').apply(source).note_count() == kept
    if kept == 0 and not any(e.speed is not None or e.text is not None for e in source.events()):
        return  # nothing to move
    with pytest.raises(OverflowError, match=OUT_OF_RANGE):
        Rebase.from_json('{"offset": 1e308}').apply(source)
