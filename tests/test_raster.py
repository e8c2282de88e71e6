"""PNG and JPEG output: the image of exactly the SVG document, note images
from a local folder or the built-in art, threads, limits."""
import io
import pathlib
import re
import threading
import xml.etree.ElementTree as ElementTree

import pytest

import vorlia_scores_rs as vs
from conftest import close, needs_raster, note_centres
from vorlia_scores_rs import Drawing, Score

Image = pytest.importorskip("PIL.Image")

pytestmark = needs_raster

EXAMPLES = pathlib.Path(__file__).resolve().parents[1] / "examples"
THEME = (pathlib.Path(__file__).resolve().parents[1] / "assets" / "theme.css").read_text(encoding="utf-8")
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
JPEG_SIGNATURE = b"\xff\xd8\xff"

# One tap of width 3 at lane 4 and one flick at lane 8, both in bar 0.
TAPS = """#TITLE "Taps"
#BPM01: 120
#00008: 01
#00012: 0013
#00013: 00000000
#00014: 0000000000000000
#00016: 0000000000000000
#00018: 0000000000000000
#00118: 13
#00158: 13
"""


def image_of(data):
    return Image.open(io.BytesIO(data)).convert("RGB")


def page_size(svg):
    root = ElementTree.fromstring(svg)
    return int(root.get("width")), int(root.get("height"))


@pytest.fixture
def taps():
    return Score.from_str(TAPS)


@pytest.fixture
def lanterns():
    return Score.open(str(EXAMPLES / "lanterns.sus"))


class TestFormats:
    @pytest.mark.parametrize("method, signature", [("png", PNG_SIGNATURE), ("jpg", JPEG_SIGNATURE),
                                                   ("jpeg", JPEG_SIGNATURE)])
    def test_drawing_methods(self, lanterns, method, signature):
        drawing = Drawing(score=lanterns)
        data = getattr(drawing, method)()
        assert isinstance(data, bytes) and data.startswith(signature)
        assert image_of(data).size == page_size(drawing.svg())

    @pytest.mark.parametrize("stem, signature", [("png", PNG_SIGNATURE), ("jpg", JPEG_SIGNATURE),
                                                 ("jpeg", JPEG_SIGNATURE)])
    @pytest.mark.parametrize("family", ["sus", "score"])
    def test_one_call_functions(self, family, stem, signature):
        chart = str(EXAMPLES / "harbour_lights.json")
        data = getattr(vs, f"{family}_to_{stem}")(chart, skill=True, lyric_content="1: la/la")
        assert data.startswith(signature)
        svg = getattr(vs, f"{family}_to_svg")(chart, skill=True, lyric_content="1: la/la")
        assert image_of(data).size == page_size(svg)

    def test_one_call_errors_come_first(self, tmp_path):
        with pytest.raises(OSError, match="^Failed to open score: "):
            vs.sus_to_png(str(tmp_path / "missing.sus"))

    def test_higher_quality_gives_a_larger_file(self, lanterns):
        drawing = Drawing(score=lanterns)
        assert len(drawing.jpg(jpeg_quality=95)) > len(drawing.jpg(jpeg_quality=30))

    def test_quality_out_of_jpeg_range_is_clamped(self, lanterns):
        drawing = Drawing(score=lanterns)
        assert drawing.jpeg(jpeg_quality=255) == drawing.jpeg(jpeg_quality=100)
        assert drawing.jpeg(jpeg_quality=0) == drawing.jpeg(jpeg_quality=1)

    def test_image_folder_is_removed(self, taps, tmp_path, monkeypatch):
        monkeypatch.setenv("TMPDIR", str(tmp_path))
        assert Drawing(score=taps).png().startswith(PNG_SIGNATURE)
        assert list(tmp_path.iterdir()) == []

    def test_oversized_page_is_refused(self, taps):
        drawing = Drawing(score=taps)
        drawing.time_height = 1e6
        assert page_size(drawing.svg())[1] > 32767
        with pytest.raises(ValueError, match="too large to rasterise"):
            drawing.png()


class TestPixels:
    def test_style_sheet_colours(self, taps):
        drawing = Drawing(score=taps, style_sheet=".background { fill: #102030; }\n.lane { fill: #00FF00; }")
        svg = drawing.svg()
        image = image_of(drawing.png())
        assert image.getpixel((2, 2)) == (16, 32, 48)
        segment = re.search(r'<svg x="(\d+)" y="(\d+)"', svg)
        # Lane 2's middle in the segment's top margin: lane fill only.
        assert close(image.getpixel((int(segment[1]) + 48, int(segment[2]) + 5)), (0, 255, 0))

    @pytest.mark.parametrize("as_url, extension, kind", [(False, "png", "PNG"), (True, "png", "PNG"),
                                                         (False, "jpg", "JPEG"), (False, "gif", "GIF"),
                                                         (False, "webp", "WEBP")])
    def test_local_note_images(self, taps, tmp_path, as_url, extension, kind):
        Image.new("RGB", (118, 62), (255, 0, 0)).save(tmp_path / f"notes_2.{extension}", kind)
        host = tmp_path.as_uri() if as_url else str(tmp_path)
        drawing = Drawing(score=taps, note_host=host, note_asset_extension=extension)
        svg = drawing.svg()
        image = image_of(drawing.png())
        [tap] = note_centres(svg, 2)
        assert close(image.getpixel(tap), (255, 0, 0), 8)
        # notes_3 is not in the folder: the built-in flick art stands in.
        [flick] = note_centres(svg, 3)
        r, g, b = image.getpixel(flick)
        assert r > 200 and g < 140 and b < 160

    def test_builtin_art_for_a_remote_host(self, taps):
        drawing = Drawing(score=taps)
        svg = drawing.svg()
        assert "https://" in svg
        image = image_of(drawing.png())
        [tap] = note_centres(svg, 2)
        r, g, b = image.getpixel(tap)
        assert b > 200 and r < 160

    def test_unreadable_note_image_falls_back(self, taps, tmp_path):
        (tmp_path / "notes_2.png").write_bytes(b"not an image")
        (tmp_path / "notes_3.png").mkdir()
        local = Drawing(score=taps, note_host=str(tmp_path)).png()
        assert local == Drawing(score=taps).png()

    def test_jacket(self, taps, tmp_path):
        jacket = tmp_path / "jacket.png"
        Image.new("RGB", (64, 64), (0, 0, 255)).save(jacket)
        plain = Drawing(score=taps).png()
        taps.set_meta(jacket=str(jacket))
        drawing = Drawing(score=taps)
        svg = drawing.svg()
        found = re.search(r'<image href="[^"]*jacket.png" x="(\d+)" y="(\d+)" width="(\d+)"', svg)
        x, y, size = map(int, found.groups())
        assert image_of(drawing.png()).getpixel((x + size // 2, y + size // 2)) == (0, 0, 255)
        # A jacket that cannot be read is left out.
        taps.set_meta(jacket=str(tmp_path / "missing.png"))
        assert Drawing(score=taps).png() == plain

    def test_cjk_title_draws_glyphs(self, lanterns):
        lanterns.set_meta(title="灯籠の夜", artist="")
        drawing = Drawing(score=lanterns, style_sheet=THEME)
        svg = drawing.svg()
        found = re.search(r'<text x="(\d+)" y="(\d+)" class="title">', svg)
        x, y = int(found[1]), int(found[2])
        image = image_of(drawing.png())
        area = image.crop((x, y - 96, min(x + 480, image.width), y + 8))
        ink = sum(area.convert("L").histogram()[:100])
        assert ink > 1500


    @pytest.mark.parametrize("fonts", [{"font_paths": ["/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"]},
                                       {"font_dirs": ["/usr/share/fonts/truetype/dejavu"]},
                                       {"font_paths": ["/no/such/font.ttf"], "font_dirs": ["/no/such/folder"]}])
    def test_font_options_are_accepted(self, taps, fonts):
        # Registered fonts join fontconfig's for the whole process; a path
        # that holds no font is skipped.
        assert Drawing(score=taps, **fonts).png() == Drawing(score=taps).png()


class TestThreads:
    def test_threads_give_the_same_bytes(self, tmp_path):
        charts = [EXAMPLES / "lanterns.sus", EXAMPLES / "harbour_lights.json"]
        drawings = []
        for chart in charts:
            for time_height in (360.0, 200.0):
                drawing = Drawing(score=Score.open(str(chart)), style_sheet=THEME)
                drawing.time_height = time_height
                drawings.append(drawing)
        alone = [drawing.png() for drawing in drawings]
        together = [None] * len(drawings)
        barrier = threading.Barrier(len(drawings))

        def work(k):
            barrier.wait()
            together[k] = drawings[k].png()

        threads = [threading.Thread(target=work, args=(k,)) for k in range(len(drawings))]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        assert together == alone
        assert len(set(alone)) == len(alone)
