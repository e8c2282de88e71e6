"""The raster wheel where it is installed on a machine with glibc, Python and
nothing else (tools/raster_wheel_check): it draws with the libraries and the
font it carries. Skipped for a module that carries no libraries."""
import io
import pathlib
import re
import subprocess
import sys

import pytest

import vorlia_scores_rs as vs
from conftest import CHARTS, close, note_centres

Image = pytest.importorskip("PIL.Image", exc_type=ImportError)

LIBRARIES = pathlib.Path(vs.__file__).resolve().parent / "vorlia_scores_rs.libs"
pytestmark = pytest.mark.skipif(not LIBRARIES.is_dir(), reason="not the installed raster wheel")

REPOSITORY = pathlib.Path(__file__).resolve().parents[1]
THEME = (REPOSITORY / "assets" / "theme.css").read_text(encoding="utf-8")
CHARTS_DRAWN = [REPOSITORY / "examples" / "lanterns.sus", CHARTS / "sus" / "09.sus", CHARTS / "json" / "02.json"]
RED = (255, 0, 0)


def library_stem(path):
    """libpango-1-a9e452ab.0.so.0.5800.2 and libpango-1.0.so.0 are both libpango-1."""
    name = pathlib.Path(path).name
    return re.sub(r"(-[0-9a-f]{8})?(\.\d+)*\.so(\.\d+)*$", "", name.split(".so")[0] + ".so")


def mapped_libraries(maps):
    return {fields[5] for fields in map(str.split, maps.splitlines()) if len(fields) == 6 and ".so" in fields[5]}


def test_the_module_maps_only_its_own_copies():
    # A fresh interpreter without PIL, whose own libraries would blur the count;
    # what Python maps before the import (zlib, expat) is Python's.
    script = """
before = open("/proc/self/maps").read()
import vorlia_scores_rs as vs
vs.Drawing(score=vs.Score.open("examples/lanterns.sus")).png()
print(before, "\\f", open("/proc/self/maps").read())
"""
    before, after = subprocess.run([sys.executable, "-c", script], cwd=REPOSITORY, check=True, capture_output=True,
                                   text=True).stdout.split("\f")
    added = mapped_libraries(after) - mapped_libraries(before)
    carried = {library_stem(path) for path in LIBRARIES.iterdir()}
    inside = {library_stem(path) for path in added if pathlib.Path(path).parent == LIBRARIES}
    outside = {library_stem(path): path for path in added if pathlib.Path(path).parent != LIBRARIES}
    assert {"librsvg-2", "libcairo", "libpango-1", "libfontconfig", "libglib-2", "libstdc++"} <= inside
    assert not {stem: path for stem, path in outside.items() if stem in carried}


@pytest.fixture(scope="module")
def red_notes(tmp_path_factory):
    folder = tmp_path_factory.mktemp("notes")
    Image.new("RGB", (118, 62), RED).save(folder / "notes_2.png")
    return folder


def chart_id(path):
    return path.name


@pytest.mark.parametrize("method, tolerance", [("png", 8), ("jpg", 40)])
@pytest.mark.parametrize("art", ["built-in", "local"])
@pytest.mark.parametrize("chart", CHARTS_DRAWN, ids=chart_id)
def test_notes_in_the_art_colours(chart, art, method, tolerance, red_notes):
    if not chart.is_file():
        pytest.skip("shared charts not present")
    options = {"note_host": str(red_notes), "note_asset_extension": "png"} if art == "local" else {}
    drawing = vs.Drawing(score=vs.Score.open(str(chart)), **options)
    svg = drawing.svg()
    image = Image.open(io.BytesIO(getattr(drawing, method)())).convert("RGB")
    width, height = re.search(r'<svg[^>]* width="(\d+)" height="(\d+)"', svg).groups()
    assert image.size == (int(width), int(height))
    taps = note_centres(svg, 2)
    assert taps
    if art == "local":
        coloured = [tap for tap in taps if close(image.getpixel(tap), RED, tolerance)]
    else:
        coloured = [tap for tap in taps if image.getpixel(tap)[2] > 200 and image.getpixel(tap)[0] < 160]
    # A tap may lie under a later note or a slide's path.
    assert len(coloured) >= 0.9 * len(taps)


@pytest.mark.parametrize("method", ["png", "jpg"])
@pytest.mark.parametrize("chart", CHARTS_DRAWN, ids=chart_id)
def test_title_is_inked_with_the_carried_font(chart, method):
    # With no font installed the text comes from the font the wheel carries,
    # which has no CJK letters: hence a Latin title.
    if not chart.is_file():
        pytest.skip("shared charts not present")
    score = vs.Score.open(str(chart))
    score.set_meta(title="Lanterns over the River", artist="")
    drawing = vs.Drawing(score=score, style_sheet=THEME)
    x, y = map(int, re.search(r'<text x="(\d+)" y="(\d+)" class="title">', drawing.svg()).groups())
    image = Image.open(io.BytesIO(getattr(drawing, method)())).convert("L")
    ink = sum(image.crop((x, y - 96, min(x + 480, image.width), y + 8)).histogram()[:100])
    assert ink > 1500
