"""What a person sees in a browser: the main job's example drawings and its
gallery, rendered by headless Chromium, with every note image resolved."""
import pathlib
import re
import shutil
import subprocess
import sys

import pytest

from conftest import close, needs_raster, note_centres

Image = pytest.importorskip("PIL.Image")

ROOT = pathlib.Path(__file__).resolve().parents[1]
EXAMPLES = ROOT / "examples"
CHROMIUM = shutil.which("chromium")
CHARTS = sorted(p.stem for p in EXAMPLES.iterdir() if p.suffix in (".sus", ".json"))
TAP_BLUE = (41, 182, 246)

pytestmark = [needs_raster, pytest.mark.skipif(CHROMIUM is None, reason="chromium is not installed")]


@pytest.fixture(scope="module")
def gallery(tmp_path_factory):
    folder = tmp_path_factory.mktemp("gallery")
    subprocess.run([sys.executable, str(EXAMPLES / "draw.py"), "--out", str(folder)], check=True,
                   capture_output=True, timeout=300)
    return folder


def screenshot(page, target, size):
    result = subprocess.run(
        [CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         f"--user-data-dir={target.parent / 'profile'}", f"--window-size={size[0]},{size[1]}",
         "--hide-scrollbars", f"--screenshot={target}", page.as_uri()],
        capture_output=True, text=True, timeout=120)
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
    image = screenshot(gallery / "index.html", tmp_path / "shot.png", (1000, 6000))
    small = image.resize((250, 1500))
    blue = sum(close(small.getpixel((x, y)), TAP_BLUE, 40) for x in range(250) for y in range(1500))
    assert blue > 50
