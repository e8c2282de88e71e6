"""What the type stubs declare holds at run time.

stubtest compares the stubs' names and parameters with the module, but not what members return:
here every return type in the stubs is checked against real results, and the typed client of
tests/typed_client.py (which mypy checks against the stubs) runs on real charts.
"""
import ast
import pathlib
import subprocess
import sys

import pytest

import vorlia_scores_rs as vs
from conftest import CHARTS, HAS_RASTER, real_charts

ROOT = pathlib.Path(__file__).resolve().parents[1]
STUB = ROOT / "stubs" / "vorlia_scores_rs-stubs" / "__init__.pyi"
EXAMPLES = ROOT / "examples"
META_FIELDS = ["title", "subtitle", "artist", "genre", "designer", "difficulty", "playlevel", "songid", "wave",
               "waveoffset", "jacket", "background", "movie", "movieoffset", "basebpm"]
EVENT_FIELDS = ["bar", "bpm", "bar_length", "sentence_length", "speed", "section", "text"]
RASTER_MEMBERS = {"Drawing.png", "Drawing.jpg", "Drawing.jpeg", "sus_to_png", "sus_to_jpg", "sus_to_jpeg",
                  "score_to_png", "score_to_jpg", "score_to_jpeg", "Drawing.raster", "Raster.width", "Raster.height",
                  "Raster.row_bytes", "Raster.color_type", "Raster.alpha_type", "Raster.__buffer__"}


def declared_returns():
    """{"Class.member" or "function": the return annotation's text} for every member of the stubs
    (for a property, its getter)."""
    returns = {}
    for node in ast.parse(STUB.read_text(encoding="utf-8")).body:
        if isinstance(node, ast.ClassDef) and not node.name.startswith("_"):
            for item in node.body:
                setter = isinstance(item, ast.FunctionDef) and any(
                    isinstance(d, ast.Attribute) and d.attr == "setter" for d in item.decorator_list)
                if isinstance(item, ast.FunctionDef) and not setter:
                    returns[f"{node.name}.{item.name}"] = ast.unparse(item.returns)
        elif isinstance(node, ast.FunctionDef):
            returns[node.name] = ast.unparse(node.returns)
    return returns


def conforms(value, annotation, owner):
    if annotation == "Self":
        return type(value) is getattr(vs, owner)
    if annotation.startswith("list[") and annotation.endswith("]"):
        return isinstance(value, list) and all(conforms(item, annotation[5:-1], owner) for item in value)
    if annotation.startswith("tuple[") and annotation.endswith("]"):
        parts = [part.strip() for part in annotation[6:-1].split(",")]
        return (isinstance(value, tuple) and len(value) == len(parts)
                and all(conforms(item, part, owner) for item, part in zip(value, parts)))
    if annotation == "None":
        return value is None
    return isinstance(value, eval(annotation, {name: getattr(vs, name) for name in vs.__all__}))


def chart_scores():
    charts = [path for path in real_charts("sus") + real_charts("json") if path is not None]
    charts += [EXAMPLES / "lanterns.sus", EXAMPLES / "harbour_lights.json"]
    return [vs.Score.open(str(path)) for path in charts]


@pytest.fixture(scope="module")
def scores():
    return chart_scores()


def results(member, scores):
    """Real results of one member: over every chart for the readers and views, over the
    example charts for drawing."""
    lanterns = str(EXAMPLES / "lanterns.sus")
    small = vs.Score.open(lanterns)
    lyric = vs.Lyric.load((EXAMPLES / "lanterns.lyric").read_text(encoding="utf-8"))
    rebase = vs.Rebase.load('{"offset": 0.5, "events": [{"bar": 0, "bpm": 150}], "meta": {"basebpm": 150}}')
    drawing = vs.Drawing(score=small, lyric=lyric)
    owner, _, name = member.rpartition(".")
    if owner == "Meta":
        return [getattr(score.meta, name) for score in scores]
    if owner == "Event":
        events = [event for score in scores for event in score.events()]
        return [getattr(event, name) for event in events + [score.get_event("5/2") for score in scores]]
    if owner == "Fraction":
        fractions = [vs.Fraction(7, 2), vs.Fraction(-3), vs.Fraction(2**63 - 1, 2)]
        fractions += [score.get_time(8) for score in scores]
        return [{"__new__": lambda f: vs.Fraction(f.numerator, f.denominator),
                 "numerator": lambda f: f.numerator,
                 "denominator": lambda f: f.denominator,
                 "limit_denominator": lambda f: f.limit_denominator(None),
                 "as_integer_ratio": lambda f: f.as_integer_ratio(),
                 "__float__": lambda f: f.__float__()}[name](fraction) for fraction in fractions]
    if owner == "Score":
        calls = {
            "open": lambda s: vs.Score.open(lanterns),
            "open_sus": lambda s: vs.Score.open_sus(lanterns),
            "open_json": lambda s: vs.Score.open_json(str(EXAMPLES / "harbour_lights.json")),
            "from_str": lambda s: vs.Score.from_str("#00012: 13"),
            "from_json": lambda s: vs.Score.from_json("{}"),
            "from_dict": lambda s: vs.Score.from_dict({}),
            "load": lambda s: vs.Score.load(""),
            "set_meta": lambda s: vs.Score.from_str("").set_meta(title="x"),
            "get_time": lambda s: s.get_time("7/3"),
            "get_event": lambda s: s.get_event(2.5),
            "get_time_delta": lambda s: s.get_time_delta(1, "1/2"),
            "get_bar_by_time": lambda s: s.get_bar_by_time(12.5),
        }
        call = calls.get(name, lambda s: getattr(s, name) if name == "meta" else getattr(s, name)())
        return [call(score) for score in scores]
    if owner == "Lyric":
        return [vs.Lyric.load("1: a/b") if name == "load" else lyric.word_count()]
    if owner == "Rebase":
        calls = {"load": lambda: vs.Rebase.load({"offset": 1}), "from_json": lambda: vs.Rebase.from_json("{}"),
                 "from_dict": lambda: vs.Rebase.from_dict({}), "load_from_dict": lambda: vs.Rebase.load_from_dict({}),
                 "apply": lambda: rebase.apply(small), "rebase": lambda: rebase.rebase(small),
                 "__call__": lambda: rebase(small)}
        return [calls[name]()]
    if owner == "Drawing":
        calls = {"__new__": lambda: vs.Drawing(), "svg": drawing.svg, "png": drawing.png, "raster": drawing.raster,
                 "jpg": drawing.jpg,
                 "jpeg": lambda: drawing.jpeg(jpeg_quality=50), "set_font_paths": lambda: drawing.set_font_paths([]),
                 "add_font_path": lambda: drawing.add_font_path(" "), "set_font_dirs": lambda: drawing.set_font_dirs(()),
                 "add_font_dir": lambda: drawing.add_font_dir(""), "note_size": lambda: drawing.note_size,
                 "time_height": lambda: drawing.time_height, "lane_width": lambda: drawing.lane_width}
        return [calls[name]()]
    if owner == "Raster":
        raster = drawing.raster()
        return [raster.__buffer__(0) if name == "__buffer__" else getattr(raster, name)]
    function = getattr(vs, name)
    return [function(lanterns, lyric_content="1: la"), function(str(EXAMPLES / "harbour_lights.json"))]


@pytest.mark.parametrize("member", sorted(declared_returns()))
def test_results_have_the_declared_type(member, scores):
    if member in RASTER_MEMBERS and not HAS_RASTER:
        pytest.skip("module built without VORLIA_RASTER")
    annotation = declared_returns()[member]
    owner = member.rpartition(".")[0]
    values = results(member, scores)
    assert values
    wrong = [value for value in values if not conforms(value, annotation, owner)]
    assert not wrong, f"{member} is declared to return {annotation}, gave {wrong[:3]!r}"


def test_every_public_name_is_typed():
    declared = declared_returns()
    for name in vs.__all__:
        kind = getattr(vs, name)
        if isinstance(kind, type):
            # Its own members: a warning's come from BaseException.
            public = [m for m in dir(kind) if not m.startswith("_") and m in vars(kind)]
            missing = [m for m in public if f"{name}.{m}" not in declared]
            assert not missing, f"{name} members without a stub: {missing}"
        else:
            assert name in declared


@pytest.mark.skipif(not CHARTS.is_dir(), reason="shared charts not present")
def test_typed_client_draws_real_charts(tmp_path):
    charts = [CHARTS / "sus" / "02.sus", CHARTS / "json" / "03.json", EXAMPLES / "lanterns.sus"]
    missing = tmp_path / "missing.sus"
    run = subprocess.run([sys.executable, str(ROOT / "tests" / "typed_client.py"), str(ROOT / "assets"),
                          str(tmp_path / "out"), *map(str, charts), str(missing)],
                         capture_output=True, text=True, cwd=ROOT)
    assert run.returncode == 1, run.stderr
    assert sorted(path.name for path in (tmp_path / "out").iterdir()) == ["02.svg", "03.svg", "lanterns.svg"]
    assert f"{missing}: Failed to open score: " in run.stderr
    for path in (tmp_path / "out").iterdir():
        svg = path.read_text(encoding="utf-8")
        assert svg.startswith("<svg") and "Generated by typed_client" in svg and 'class="lyric-text">la</text>' in svg
