import inspect
import io
import pathlib
import re
import xml.etree.ElementTree as ElementTree

import pytest

import vorlia_scores_rs as vs
from conftest import needs_raster, real_charts, without_raster
from vorlia_scores_rs import Drawing, Lyric, Score

RASTER = ("PNG/JPEG output requires the `skia-image` feature; install `vorlia-scores-rs-skia-image` or build "
          "with `--features python,skia-image`")

SUS = """#TITLE "Song & <Friends>"
#ARTIST "Someone"
#BPM01: 120
#BPM02: 180
#00008: 01
#00208: 02
#00002: 3.0
#00010: 00000012
#00012: 1414
#00112: 1113
#00150: 13
#0001A0: 1122
#0011A0: 1222
"""


@pytest.fixture
def score():
    return Score.from_str(SUS)


@pytest.fixture
def sus_file(tmp_path):
    path = tmp_path / "chart.sus"
    path.write_text(SUS, encoding="utf-8")
    return str(path)


def well_formed(svg):
    root = ElementTree.fromstring(svg)
    assert root.tag.endswith("svg")
    return root


def test_drawing_needs_a_score():
    with pytest.raises(TypeError, match="^score is required when Drawing was created without one$"):
        Drawing().svg()
    with pytest.raises(TypeError, match="^score is required"):
        Drawing().png()


def test_score_from_object_or_call_agree(score):
    first = Drawing(score=score).svg()
    assert first == Drawing().svg(score)
    assert first == Drawing().svg(score=score)
    well_formed(first)


def test_drawing_keeps_copies(score):
    drawing = Drawing(score=score)
    before = drawing.svg()
    score.set_meta(title="Changed")
    assert drawing.svg() == before


@without_raster
def test_raster_entry_points(score, tmp_path):
    drawing = Drawing(score=score)
    chart = tmp_path / "chart.sus"
    chart.write_text("#00012: 14\n", encoding="utf-8")
    for method in (drawing.png, drawing.jpg, drawing.jpeg, drawing.raster,
                   lambda: vs.sus_to_png(str(chart))):
        with pytest.raises(RuntimeError) as info:
            method()
        assert str(info.value) == RASTER
        # The fixed text names nothing that exists here; the note says how to get PNG.
        [note] = info.value.__notes__
        assert "tools/wheel --raster" in note and "VORLIA_RASTER=ON" in note


@pytest.mark.parametrize("quality", [-1, 256, 300])
def test_jpeg_quality_range(score, quality):
    with pytest.raises(OverflowError) as info:
        Drawing(score=score).jpg(jpeg_quality=quality)
    assert info.value.__notes__ == ["while processing 'jpeg_quality'"]


def test_middle_slice_stretches(score):
    svg = Drawing(score=score, note_host="notes", note_asset_extension="webp").svg()
    for kind in range(7):
        assert (f'<symbol id="notes-{kind}-middle" viewBox="0 0 134400 56"><image href="notes/notes_{kind}.webp" '
                'x="-37200" y="-3" width="141600" height="62" preserveAspectRatio="none"/></symbol>') in svg
    assert svg.count('preserveAspectRatio') == 7


def test_properties(score):
    drawing = Drawing(score=score)
    assert (drawing.note_size, drawing.time_height, drawing.lane_width) == (16, 360.0, 16)
    narrow = drawing.svg()
    drawing.lane_width = 20
    wide = drawing.svg()
    assert wide != narrow
    with pytest.raises(TypeError):
        drawing.lane_width = "wide"
    assert drawing.lane_width == 20
    drawing.time_height = 100
    assert drawing.time_height == 100.0
    with pytest.raises((AttributeError, TypeError)):
        del drawing.note_size


def test_target_segment_seconds_has_no_effect(score):
    assert Drawing(score=score, target_segment_seconds=1.0).svg() == Drawing(score=score).svg()
    with pytest.raises(TypeError) as info:
        Drawing(target_segment_seconds="fast")
    assert info.value.__notes__ == ["while processing 'target_segment_seconds'"]


# Pixels per second: anything but a finite number above 0 is refused when
# set, before it can draw a page of no height or of endless height.
@pytest.mark.parametrize("height", [float("nan"), float("inf"), float("-inf"), 0.0, -0.0, -360.0])
def test_time_height_must_be_finite_and_above_zero(score, height):
    drawing = Drawing(score=score)
    with pytest.raises(ValueError, match="^time_height must be a finite number above 0$"):
        drawing.time_height = height
    assert drawing.time_height == 360.0
    drawing.time_height = 1e-3
    assert drawing.time_height == 1e-3


# A value that does not convert, or a number that is not finite, keeps its
# error and gains notes naming the parameter, the key and, inside a list,
# the index.
@pytest.mark.parametrize("meta, error, key_note", [
    ({"fever_score": "high"}, TypeError, "in key 'fever_score'"),
    ({"fever_score": float("nan")}, ValueError, "in key 'fever_score'"),
    ({"fever_end_time": float("-inf")}, ValueError, "in key 'fever_end_time'"),
    ({"skill_score_solo": [1.0, float("inf")]}, ValueError, "in key 'skill_score_solo' at index 1"),
    ({"skill_score_multi": [float("nan")]}, ValueError, "in key 'skill_score_multi' at index 0"),
    ({"fever_end_time": None}, TypeError, "in key 'fever_end_time'"),
    ({"skill_score_solo": "1,2"}, TypeError, "in key 'skill_score_solo'"),
    ({"skill_score_multi": 5}, TypeError, "in key 'skill_score_multi'"),
    ({"skill_score_solo": [1.0, 2.0, "x"]}, TypeError, "in key 'skill_score_solo' at index 2"),
    ({"skill_score_multi": (0.5, 10**400)}, OverflowError, "in key 'skill_score_multi' at index 1"),
    ([("fever_score", 1.0)], TypeError, None),
])
@pytest.mark.parametrize("call", [lambda meta, path: Drawing(music_meta=meta),
                                  lambda meta, path: vs.sus_to_svg(path, music_meta=meta)])
def test_music_meta_errors(meta, error, key_note, call, sus_file):
    Drawing(music_meta={"fever_score": 0.05, "skill_score_solo": [1, 2.5]})
    with pytest.raises(error) as info:
        call(meta, str(sus_file))
    assert type(info.value) is error
    assert info.value.__notes__ == ["while processing 'music_meta'"] + ([key_note] if key_note else [])


def test_font_operations():
    drawing = Drawing(font_paths=["", "a.ttf"], font_dirs=[])
    assert drawing.set_font_paths(["", "   ", "b.ttf"]) is None
    assert drawing.add_font_dir("   ") is None
    drawing.add_font_path("c.ttf")
    drawing.set_font_dirs(dirs=["fonts"])
    with pytest.raises(TypeError):
        drawing.set_font_paths("a.ttf")
    for name in ("set_font_paths", "add_font_path", "set_font_dirs", "add_font_dir"):
        inspect.signature(getattr(drawing, name))


def test_escaping_keeps_documents_well_formed(score):
    svg = Drawing(score=score, note_host='https://x.example/a?b=1&c="2"', note_asset_extension="P&G",
                  style_sheet=".x { content: \"<&>\" }", generator="<me & you>").svg()
    well_formed(svg)
    assert "&amp;" in svg


# The str is built at its final width: characters past U+FFFF (four bytes in
# UTF-8) must come through whole, around the two-byte ones of the style sheet.
@pytest.mark.parametrize("title", ["caf\u00e9", "\u89d2\uff2d", "\U0001f3b5 \u00e9 \u89d2 \U00020000"])
def test_document_text_survives_every_width(title):
    svg = Drawing(score=Score.from_str(f'#TITLE "{title}"\n#00012: 14\n'), style_sheet=f"/* {title} */").svg()
    well_formed(svg)
    assert svg.count(title) == 2
    assert svg.encode("utf-8").decode("utf-8") == svg


# Long enough that the drawing reaches the str in several parts.
LONG_SUS = "#BPM01: 120\n#00008: 01\n" + "".join(f"#{bar:03d}1a: 1314151617\n" for bar in range(1000))


@pytest.mark.parametrize("word", ["word", "\u00e9", "\u8a9e", "\U0001f3b5"])
@pytest.mark.parametrize("sheet", [{}, {"style_sheet": ".lyric-text { fill: red; }"}], ids=["default", "ascii"])
def test_a_wider_character_late_in_a_long_document(tmp_path, word, sheet):
    # The last bar's word reaches the str after the first part, which set
    # the str's width: ASCII with the ASCII sheet, two bytes with the default.
    path = tmp_path / "long.sus"
    path.write_text(LONG_SUS, encoding="utf-8")
    score = Score.from_str(LONG_SUS)
    lyric = f"0: first\n999: {word}"
    svg = Drawing(score=score, lyric=Lyric.load(lyric), **sheet).svg()
    plain = Drawing(score=score, lyric=Lyric.load("0: first\n999: word"), **sheet).svg()
    assert len(svg) > 1_000_000
    assert svg.replace(f">{word}<", ">word<") == plain
    # Equal strs of different widths compare unequal: the str must have the narrowest.
    assert svg == "".join([svg[:1], svg[1:]])
    assert vs.sus_to_svg(str(path), lyric_content=lyric, **sheet) == svg


def test_lyrics_and_skill_overlay(score):
    lyric = Lyric.load("0: la/la\n1: lo")
    meta = {"skill_score_solo": [1.0, 2.0, 3.0, 4.0, 5.0, 6.0], "skill_score_multi": [1.0] * 6,
            "fever_end_time": 4.0, "fever_score": 0.05}
    plain = Drawing(score=score).svg()
    drawn = Drawing(score=score, lyric=lyric, skill=True, music_meta=meta).svg()
    assert drawn != plain
    well_formed(drawn)
    assert Drawing(score=score).svg(lyric=lyric) == Drawing(score=score, lyric=lyric).svg()


def test_far_away_note_is_refused():
    far = Score.from_dict({"NoteList": [{"id": 1, "ticks": 10**15, "laneStart": 2, "laneEnd": 3, "noteBaseType": 1}]})
    assert far.note_count() == 1
    with pytest.raises(ValueError, match="^chart is too long to draw"):
        Drawing(score=far).svg()
    far_sus = Score.from_str("#99912: 14\n")
    Drawing(score=far_sus).svg()


def test_empty_score_draws():
    well_formed(Drawing(score=Score.from_str("")).svg())


@pytest.mark.parametrize("function", [vs.sus_to_svg, vs.score_to_svg])
def test_one_call_svg(function, sus_file, score):
    assert function(sus_file) == Drawing(score=score).svg()
    rebased = function(sus_file, rebase_json='{"events": [{"bar": 0, "bpm": 60}]}', lyric_content="0: a")
    well_formed(rebased)


@pytest.mark.parametrize("function", [vs.sus_to_png, vs.sus_to_jpg, vs.sus_to_jpeg, vs.score_to_png,
                                      vs.score_to_jpg, vs.score_to_jpeg])
@without_raster
def test_one_call_raster(function, sus_file, tmp_path):
    with pytest.raises(OSError, match="^Failed to open score: "):
        function(str(tmp_path / "missing.sus"))
    with pytest.raises(RuntimeError) as info:
        function(sus_file)
    assert str(info.value) == RASTER


def test_one_call_errors(sus_file, tmp_path):
    with pytest.raises(ValueError, match="^Invalid rebase JSON: EOF while parsing an object at line 1 column 1$"):
        vs.sus_to_svg(sus_file, rebase_json="{")
    with pytest.raises(TypeError) as info:
        vs.sus_to_svg(tmp_path / "chart.sus")
    assert info.value.__notes__ == ["while processing 'sus_path'"]
    with pytest.raises(TypeError) as info:
        vs.score_to_svg(sus_file, font_dirs="fonts")
    assert info.value.__notes__ == ["while processing 'font_dirs'"]
    with pytest.raises(TypeError):
        vs.sus_to_svg(sus_file, jpeg_quality=90)
    json_file = tmp_path / "chart.json"
    json_file.write_text('{"notes": []}', encoding="utf-8")
    well_formed(vs.sus_to_svg(str(json_file)))


def test_one_call_signatures():
    assert str(inspect.signature(vs.sus_to_jpeg)).endswith("font_dirs=None, jpeg_quality=90)")
    assert str(inspect.signature(vs.score_to_svg)).startswith("(score_path, note_host=None")
    assert vs.sus_to_svg.__doc__.startswith("Convenience function: parse a score file and generate SVG in one call")
    assert "100000" in vs.score_to_svg.__doc__ and "100000" in Drawing.svg.__doc__
    assert "268435456" in vs.score_to_svg.__doc__ and "268435456" in Drawing.svg.__doc__


@pytest.mark.parametrize("path", real_charts("sus") + real_charts("json"), ids=lambda p: getattr(p, "name", "none"))
def test_real_charts_draw(path):
    well_formed(vs.score_to_svg(str(path), skill=True, lyric_content="1: a/b"))


ROOT = pathlib.Path(__file__).resolve().parents[1]
EXAMPLES = ROOT / "examples"
THEME = (ROOT / "assets" / "theme.css").read_text(encoding="utf-8")
# One tap: the chart fits one column, 352 pixels with the page margins.
ONE_TAP = "#BPM01: 120\n#00008: 01\n#00012: 14\n"
# A last tap in bar 39: ten columns of four bars.
TEN_COLUMNS = ONE_TAP + "#03912: 14\n"
LONG_TITLES = {
    "latin": ("Lanterns over the River, and the Long Way Home", "The Harbour Lights Ensemble"),
    "japanese": ("灯籠流しの夜に川面を渡る風の歌", "港の灯り合唱団"),
}
# The bold faces a viewer falls back to for the header's families: the
# usual sans-serif, wide in Latin, and the CJK face (Japanese first).
FALLBACK_FONTS = ["/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                  "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc"]
# Titles of the widest letters each face has.
LATIN_TITLES = ["W" * 40, "mmmm wwww MMMM " * 3, "Щит и меч " * 4, "ΩΨ Æther Œuvre %@ " * 3]
CJK_TITLES = ["灯籠" * 20, "ＷＩＤＥ　全角" * 5, "Mixed 混在 かな " * 4]


def titled(chart, title, artist=""):
    return Score.from_str(f'#TITLE "{title}"\n#ARTIST "{artist}"\n' + chart)


def header_of(svg):
    """The page size, the columns' start tags and the header's elements."""
    root = well_formed(svg)
    name = "{http://www.w3.org/2000/svg}"
    texts = {text.get("class"): text for text in root.iter(name + "text") if text.get("class") in ("title", "subtitle")}
    bands = [rect for rect in root.findall(name + "rect") if rect.get("class") in ("background", "meta")]
    return {
        "width": int(root.get("width")),
        "height": int(root.get("height")),
        "columns": re.findall(r'<svg x="[^"]*" y="[^"]*" width="[^"]*" height="[^"]*">', svg),
        "band_widths": [int(rect.get("width")) for rect in bands] + [int(root.find(name + "line").get("x2"))],
        "text_x": int(texts["title"].get("x")),
        "texts": texts,
        "jacket": root.find(name + "image"),
    }


class TestHeaderFits:
    @pytest.mark.parametrize("kind", LONG_TITLES)
    def test_a_long_title_widens_the_page_to_the_right(self, kind):
        long = header_of(Drawing(score=titled(ONE_TAP, *LONG_TITLES[kind])).svg())
        short = header_of(Drawing(score=titled(ONE_TAP, "A")).svg())
        assert long["width"] > short["width"] > 352
        assert (long["columns"], long["height"], long["text_x"]) == (short["columns"], short["height"], short["text_x"])
        assert long["band_widths"] == [long["width"]] * 3
        jacket = long["jacket"]
        assert int(jacket.get("x")) + int(jacket.get("width")) < long["text_x"]

    @pytest.mark.parametrize("font, title", [
        pytest.param(font, title, id=f"{pathlib.Path(font).stem}-{title[:6]}")
        for font, titles in ((FALLBACK_FONTS[0], LATIN_TITLES), (FALLBACK_FONTS[1], LATIN_TITLES + CJK_TITLES))
        for title in titles])
    def test_the_page_holds_the_title_in_every_fallback_font(self, font, title):
        ImageFont = pytest.importorskip("PIL.ImageFont", exc_type=ImportError)
        if not pathlib.Path(font).is_file():
            pytest.skip(f"{font} is not installed")
        header = header_of(Drawing(score=titled(ONE_TAP, title)).svg())
        assert header["text_x"] + ImageFont.truetype(font, 96).getlength(title) <= header["width"]

    @pytest.mark.parametrize("chart, title, width", [
        (TEN_COLUMNS, "Lanterns over the River", 80 + 10 * 272),
        (TEN_COLUMNS, LONG_TITLES["japanese"][0], 80 + 10 * 272),
        (ONE_TAP + "#10012: 14\n", "W" * 40, 80 + 25 * 272),
    ])
    def test_a_header_that_fits_keeps_the_page(self, chart, title, width):
        assert header_of(Drawing(score=titled(chart, title)).svg())["width"] == width

    def test_an_empty_chart_holds_its_header(self):
        header = header_of(Drawing(score=Score.from_str("")).svg())
        assert header["width"] > header["text_x"] > int(header["jacket"].get("width"))

    @needs_raster
    @pytest.mark.parametrize("chart", ["latin", "japanese", "lanterns"])
    def test_png_shows_both_header_lines_whole(self, chart):
        Image = pytest.importorskip("PIL.Image", exc_type=ImportError)
        score = Score.open(str(EXAMPLES / "lanterns.sus")) if chart == "lanterns" else titled(ONE_TAP, *LONG_TITLES[chart])
        drawing = Drawing(score=score, style_sheet=THEME)
        header = header_of(drawing.svg())
        image = Image.open(io.BytesIO(drawing.png())).convert("L")
        assert image.size == (header["width"], header["height"])
        for name, size in (("title", 96), ("subtitle", 48)):
            baseline = int(header["texts"][name].get("y"))
            band = image.crop((0, baseline - size, image.width, baseline + size // 3))
            left, _, right, _ = band.point(lambda value: 255 if value < 128 else 0).getbbox()
            # Ink from where the text starts to well before the page's edge.
            assert header["text_x"] - 8 <= left < header["text_x"] + size, name
            assert right < image.width - 40, name
