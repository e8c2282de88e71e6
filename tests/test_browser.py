"""What a person sees in a browser: the main job's example drawings and its
gallery, rendered by headless Chromium, with every note image resolved."""
import html
import json
import pathlib
import re
import shutil
import subprocess
import sys

import pytest

import vorlia_scores_rs as vs
from conftest import close, needs_raster, note_centres

Image = pytest.importorskip("PIL.Image", exc_type=ImportError)

ROOT = pathlib.Path(__file__).resolve().parents[1]
EXAMPLES = ROOT / "examples"
CHROMIUM = shutil.which("chromium")
CHARTS = sorted(p.stem for p in EXAMPLES.iterdir() if p.suffix in (".sus", ".json"))
TAP_BLUE = (41, 182, 246)
THEME = (ROOT / "assets" / "theme.css").read_text(encoding="utf-8")
# One column with a long title and artist; one column is 352 pixels wide.
ONE_COLUMN = {
    "latin": ("Lanterns over the River, and the Long Way Home", "The Harbour Lights Ensemble"),
    "japanese": ("灯籠流しの夜に川面を渡る風の歌", "港の灯り合唱団"),
}
# Writes the page size and the boxes Chromium lays the header out in.
MEASURE = """<script>
const svg = document.querySelector("svg");
const box = element => { const b = element.getBBox(); return [b.x, b.y, b.x + b.width, b.y + b.height]; };
document.getElementById("boxes").textContent = JSON.stringify({
  page: [svg.width.baseVal.value, svg.height.baseVal.value],
  title: box(svg.querySelector("text.title")), subtitle: box(svg.querySelector("text.subtitle")),
  jacket: box(svg.querySelector(":scope > image")),
});
</script>"""

pytestmark = [needs_raster, pytest.mark.skipif(CHROMIUM is None, reason="chromium is not installed")]


@pytest.fixture(scope="module")
def gallery(tmp_path_factory):
    folder = tmp_path_factory.mktemp("gallery")
    subprocess.run([sys.executable, str(EXAMPLES / "draw.py"), "--out", str(folder)], check=True,
                   capture_output=True, timeout=300)
    return folder


def run_chromium(page, profile, *arguments):
    return subprocess.run(
        [CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         f"--user-data-dir={profile}", *arguments, page.as_uri()],
        capture_output=True, text=True, timeout=120)


def screenshot(page, target, size):
    result = run_chromium(page, target.parent / "profile", f"--window-size={size[0]},{size[1]}",
                          "--hide-scrollbars", f"--screenshot={target}")
    assert result.returncode == 0, result.stderr[-2000:]
    assert "error on line" not in result.stderr.lower()
    return Image.open(target).convert("RGB")


@pytest.mark.parametrize("chart", CHARTS)
def test_example_notes_resolve(gallery, chart, tmp_path):
    page = gallery / f"{chart}.svg"
    svg = page.read_text(encoding="utf-8")
    addresses = set(re.findall(r'<image href="([^"]*)"', svg))
    notes = {address for address in addresses if address.startswith("notes/")}
    assert notes and all((gallery / address).is_file() for address in notes)
    width, height = map(int, re.search(r'<svg [^>]*width="(\d+)" height="(\d+)"', svg).groups())
    image = screenshot(page, tmp_path / "shot.png", (width, height))
    taps = note_centres(svg, 2)
    assert taps and all(close(image.getpixel(tap), TAP_BLUE, 60) for tap in taps)
    # The PNG beside it shows the same notes.
    png = Image.open(gallery / f"{chart}.png").convert("RGB")
    assert png.size == (width, height)
    assert all(close(png.getpixel(tap), image.getpixel(tap), 24) for tap in taps)


def test_gallery_shows_every_drawing(gallery, tmp_path):
    index = (gallery / "index.html").read_text(encoding="utf-8")
    for chart in CHARTS:
        assert f'src="{chart}.png"' in index and f'href="{chart}.svg"' in index
    # A window that shows every drawing at its own size, however wide its
    # header made it, looked at a quarter of that size.
    width = max(Image.open(gallery / f"{chart}.png").width for chart in CHARTS) + 100
    image = screenshot(gallery / "index.html", tmp_path / "shot.png", (width, 6000))
    small = image.resize((width // 4, 1500))
    blue = sum(count for count, pixel in small.getcolors(small.width * small.height) if close(pixel, TAP_BLUE, 40))
    assert blue > 50


def header_boxes(svg, folder):
    """The page size and the header's boxes as Chromium lays the drawing out."""
    page = folder / "measure.html"
    page.write_text(f'<!DOCTYPE html><meta charset="utf-8"><body>{svg}<pre id="boxes"></pre>{MEASURE}</body>',
                    encoding="utf-8")
    result = run_chromium(page, folder / "profile", "--dump-dom")
    assert result.returncode == 0, result.stderr[-2000:]
    return json.loads(html.unescape(re.search(r'<pre id="boxes">(.*?)</pre>', result.stdout, re.S)[1]))


@pytest.mark.parametrize("chart", CHARTS + list(ONE_COLUMN))
def test_header_lies_inside_the_page(gallery, chart, tmp_path):
    if chart in ONE_COLUMN:
        title, artist = ONE_COLUMN[chart]
        score = vs.Score.from_str(f'#TITLE "{title}"\n#ARTIST "{artist}"\n#00012: 14\n')
        svg = vs.Drawing(score=score, style_sheet=THEME).svg()
    else:
        svg = (gallery / f"{chart}.svg").read_text(encoding="utf-8")
    boxes = header_boxes(svg, tmp_path)
    width, height = boxes["page"]
    for name in ("title", "subtitle", "jacket"):
        left, top, right, bottom = boxes[name]
        assert 0 <= left < right <= width and 0 <= top < bottom <= height, (name, boxes)
