"""PNG and JPEG output: the image of exactly the SVG document, note images
from a local folder or the built-in art, threads, limits; the same page as
raw pixels."""
import base64
import gc
import io
import os
import pathlib
import re
import struct
import sys
import textwrap
import threading
import tracemalloc
import urllib.parse
import warnings
import xml.etree.ElementTree as ElementTree

import pytest

import vorlia_scores_rs as vs
from conftest import close, needs_raster, note_centres
from vorlia_scores_rs import Drawing, Score

Image = pytest.importorskip("PIL.Image", exc_type=ImportError)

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


def all_at_once(calls):
    """The results of the calls, each made on a thread of its own, all released together."""
    results = [None] * len(calls)
    barrier = threading.Barrier(len(calls))

    def work(k):
        barrier.wait()
        results[k] = calls[k]()

    threads = [threading.Thread(target=work, args=(k,)) for k in range(len(calls))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return results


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


def png_bytes(colour, size=(64, 64)):
    out = io.BytesIO()
    Image.new("RGB", size, colour).save(out, "PNG")
    return out.getvalue()


def jacket_box(svg):
    found = re.search(r'<image href="data:[^"]*" x="(\d+)" y="(\d+)" width="(\d+)"', svg)
    x, y, size = map(int, found.groups())
    return x + size // 2, y + size // 2


class TestDataImages:
    """Jackets and note images given as data: addresses: decoded in place,
    never fetched, under the same limits as files."""

    GREEN_SVG = '<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><rect width="8" height="8" fill="lime"/></svg>'

    @pytest.mark.parametrize("jacket, colour", [
        ("data:image/png;base64," + base64.b64encode(png_bytes((0, 0, 255))).decode(), (0, 0, 255)),
        # The bytes decide the format, whatever the media type says.
        ("data:application/octet-stream;name=x;BASE64," + base64.b64encode(png_bytes((255, 0, 0))).decode(),
         (255, 0, 0)),
        # Unpadded, broken over lines.
        ("data:;base64," + "\n".join(textwrap.wrap(base64.b64encode(png_bytes((0, 0, 255))).decode().rstrip("="), 76)),
         (0, 0, 255)),
        ("data:image/png," + urllib.parse.quote_from_bytes(png_bytes((255, 0, 255))), (255, 0, 255)),
        # Quotes and angle brackets reach the document escaped.
        ("data:image/svg+xml;charset=utf-8," + GREEN_SVG, (0, 255, 0)),
    ], ids=["base64", "any-media-type", "unpadded-lines", "percent", "svg"])
    def test_jacket_is_drawn(self, taps, jacket, colour):
        taps.set_meta(jacket=jacket)
        drawing = Drawing(score=taps)
        centre = jacket_box(drawing.svg())
        assert image_of(drawing.png()).getpixel(centre) == colour
        assert close(image_of(drawing.jpg(jpeg_quality=95)).getpixel(centre), colour, 8)
        raster = drawing.raster()
        pixels = Image.frombuffer("RGB", (raster.width, raster.height), raster, "raw", "BGRX", raster.row_bytes, 1)
        assert pixels.getpixel(centre) == colour

    @pytest.mark.parametrize("jacket", [
        "data:image/png;base64,@@@@",
        "data:image/png;base64,QUJDR",
        "data:image/png;base64,QUJD",
        "data:,not an image",
        "data:image/png;base64",
        # A PNG header stating 65535 x 65535: past the jacket limit.
        "data:image/png;base64," + base64.b64encode(
            b"\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR" + struct.pack(">II", 65535, 65535) + b"\x08\x06\0\0\0CRC!").decode(),
    ], ids=["bad-character", "lone-character", "not-an-image", "percent-not-an-image", "no-comma", "over-limit"])
    def test_jacket_left_out(self, taps, jacket):
        plain = Drawing(score=taps).png()
        taps.set_meta(jacket=jacket)
        with pytest.warns(vs.RasterWarning, match="^jacket 'data:"):
            assert Drawing(score=taps).png() == plain

    def test_data_note_host_uses_builtin_art(self, taps):
        # Its note addresses are the payload with a name glued on, never an image.
        for host in ("data:image/png;base64," + base64.b64encode(png_bytes((255, 0, 0), (118, 62))).decode(),
                     "data:image/png," + urllib.parse.quote_from_bytes(png_bytes((255, 0, 0), (118, 62)))):
            with pytest.warns(vs.RasterWarning, match="^note_host 'data:"):
                assert Drawing(score=taps, note_host=host).png() == Drawing(score=taps).png()


OVER_LIMIT_PNG = (b"\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR" + struct.pack(">II", 65535, 65535) + b"\x08\x06\0\0\0CRC!")


class TestWarnings:
    """What a raster call leaves out or replaces of what the drawing named
    comes back as one RasterWarning per call; svg() and remote addresses,
    which are never read, say nothing."""

    @staticmethod
    def named(tmp_path, case):
        """(Drawing keywords, jacket, the warning's text) for a case."""
        (tmp_path / "bad").mkdir()
        (tmp_path / "bad" / "notes_2.png").write_bytes(b"not an image")
        over = "data:image/png;base64," + base64.b64encode(OVER_LIMIT_PNG).decode()
        return {
            "missing-note-file": ({"note_host": str(tmp_path)}, None,
                                  "note images notes_0.png, notes_1.png, notes_2.png, notes_3.png, notes_4.png, notes_5.png, notes_6.png,"
                                  f" notes_flick_arrow_03.png are not in '{tmp_path}': the built-in art is drawn"
                                  " instead"),
            "missing-folder": ({"note_host": str(tmp_path / "nowhere")}, None,
                               f"note folder '{tmp_path / 'nowhere'}' does not exist: the built-in art is drawn"),
            "undecodable-note": ({"note_host": str(tmp_path / "bad")}, None,
                                 f"note image '{tmp_path}/bad/notes_2.png' is not an image, or is past the image"
                                 " limits: the built-in art is drawn instead"),
            "data-note-host": ({"note_host": "data:image/png;base64,QUJD"}, None,
                               "note_host 'data:image/png;base64,QUJD' is a data: address, which holds no note"
                               " images: the built-in art is drawn"),
            "missing-jacket": ({}, str(tmp_path / "jacket.png"),
                               f"jacket '{tmp_path}/jacket.png' does not exist: left out"),
            "undecodable-jacket": ({}, "data:image/png;base64,@@@@",
                                   "jacket 'data:image/png;base64,@@@@' does not decode: left out"),
            "over-limit-jacket": ({}, over, f"jacket '{over[:60]}...' is not an image, or is past the image limits:"
                                            " left out"),
            "missing-font": ({"font_paths": [str(tmp_path / "none.ttf")]}, None,
                             f"font file '{tmp_path}/none.ttf' does not exist: skipped"),
        }[case]

    CASES = ["missing-note-file", "missing-folder", "undecodable-note", "data-note-host", "missing-jacket",
             "undecodable-jacket", "over-limit-jacket", "missing-font"]

    @pytest.mark.parametrize("case", CASES)
    @pytest.mark.parametrize("call", ["png", "jpg", "raster"])
    def test_one_warning_says_what_and_why(self, taps, tmp_path, case, call):
        keywords, jacket, text = self.named(tmp_path, case)
        if jacket is not None:
            taps.set_meta(jacket=jacket)
        drawing = Drawing(score=taps, **keywords)
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            drawing.svg()
        with pytest.warns(vs.RasterWarning) as record:
            getattr(drawing, call)()
        assert len(record) == 1
        assert record[0].category is vs.RasterWarning and issubclass(vs.RasterWarning, UserWarning)
        assert text in str(record[0].message)
        assert record[0].filename == __file__

    @pytest.mark.parametrize("make", [
        lambda score: Drawing(score=score).png(),
        lambda score: vs.sus_to_png(str(EXAMPLES / "lanterns.sus")),
        lambda score: Drawing(score=score, note_host="https://example.invalid/art").jpg(),
    ], ids=["default", "one-call", "remote-host"])
    def test_nothing_left_out_says_nothing(self, taps, make):
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            make(taps)

    def test_one_call_functions_warn(self, tmp_path):
        with pytest.warns(vs.RasterWarning, match="^note folder") as record:
            vs.sus_to_jpg(str(EXAMPLES / "lanterns.sus"), note_host=str(tmp_path / "nowhere"))
        assert len(record) == 1

    def test_error_filter_raises_without_leaking(self, taps, tmp_path):
        drawing = Drawing(score=taps, note_host=str(tmp_path / "nowhere"))

        def attempt():
            try:
                drawing.png()
            except vs.RasterWarning as error:
                return str(error)
            return None

        with warnings.catch_warnings():
            warnings.simplefilter("error")
            assert "note folder" in attempt()
            for _ in range(3):
                attempt()
            gc.collect()
            tracemalloc.start()
            try:
                before = tracemalloc.get_traced_memory()[0]
                for _ in range(30):
                    attempt()
                gc.collect()
                grown = tracemalloc.get_traced_memory()[0] - before
            finally:
                tracemalloc.stop()
        # A page's PNG is several kilobytes; thirty of them would show.
        assert grown < 16_000


GOLDEN = pathlib.Path(__file__).resolve().parent / "golden"
# Without text: glyphs differ with the fonts and font settings a system has,
# and the rest of the page does not.
NO_TEXT = THEME + "\ntext { display: none; }\n"


def pixel_difference(numpy, got, expected):
    """(share of pixels with every channel within 4, mean absolute difference) of two RGB images."""
    a = numpy.asarray(got, dtype=numpy.int16)
    b = numpy.asarray(expected, dtype=numpy.int16)
    difference = numpy.abs(a - b)
    return float((difference.max(axis=2) <= 4).mean()), float(difference.mean())


class TestGoldenPixels:
    """The examples' pages, text left out, against the pictures in tests/golden/,
    drawn by the rasteriser before its drawing was sped up; rewrite them with
    VORLIA_REGENERATE_GOLDEN=1 after a change on purpose."""

    @pytest.mark.parametrize(("golden", "chart"), [("lanterns.png", "lanterns.sus"),
                                                   ("harbour_lights.png", "harbour_lights.json")])
    def test_same_picture(self, numpy, golden, chart):
        got = image_of(Drawing(score=Score.open(str(EXAMPLES / chart)), style_sheet=NO_TEXT).png())
        if os.environ.get("VORLIA_REGENERATE_GOLDEN") == "1":
            got.save(GOLDEN / golden, optimize=True)
        expected = Image.open(GOLDEN / golden).convert("RGB")
        assert got.size == expected.size
        within, mean = pixel_difference(numpy, got, expected)
        assert within >= 0.995 and mean <= 0.5, (within, mean)


# Hundreds of taps on twelfths, each with its tick label: enough repeats
# for sprites of both.
TWELFTHS = "".join(f"#{bar:03d}12: {'11' * 12}\n" for bar in range(40))


class TestSprites:
    def test_labels_look_as_when_each_is_drawn(self, numpy):
        # Each label drawn once and composited; a rule that selects by
        # element keeps every one of them text.
        score = Score.from_str(TWELFTHS)
        style_sheet = re.search("<style>(.*?)</style>", Drawing(score=score).svg(), re.S).group(1)
        sprites = image_of(Drawing(score=score).png())
        labels = image_of(Drawing(score=score, style_sheet=style_sheet + "\ntext {}\n").png())
        # A label one pixel off still leaves 99.5 % of this page within 4.
        within, mean = pixel_difference(numpy, sprites, labels)
        assert within >= 0.9999 and mean <= 0.01, (within, mean)

    def test_sprites_kept_from_an_earlier_drawing_give_the_same_page(self):
        # A style sheet of its own, so that the first drawing draws every sprite.
        style_sheet = THEME + f"\n/* {os.getpid()} {id(self)} */\n"
        first = Drawing(score=Score.from_str(TWELFTHS), style_sheet=style_sheet).png()
        assert Drawing(score=Score.from_str(TWELFTHS), style_sheet=style_sheet).png() == first

    def test_changed_note_art_is_drawn_anew(self, tmp_path):
        score = Score.from_str(TWELFTHS)
        drawing = Drawing(score=score, note_host=str(tmp_path))
        [tap, *_] = note_centres(drawing.svg(), 2)
        for colour in [(255, 0, 0), (0, 0, 255), (255, 0, 0)]:
            Image.new("RGB", (118, 62), colour).save(tmp_path / "notes_2.png")
            assert close(image_of(drawing.png()).getpixel(tap), colour, 8)


class TestThreads:
    def test_one_chart_on_four_threads(self):
        # The page memory and the built-in art are shared between threads.
        drawings = [Drawing(score=Score.open(str(EXAMPLES / "lanterns.sus")), style_sheet=THEME) for _ in range(4)]
        alone = drawings[0].png()
        assert all_at_once([drawing.png for drawing in drawings]) == [alone] * 4

    def test_threads_give_the_same_bytes(self, tmp_path):
        charts = [EXAMPLES / "lanterns.sus", EXAMPLES / "harbour_lights.json"]
        drawings = []
        for chart in charts:
            for time_height in (360.0, 200.0):
                drawing = Drawing(score=Score.open(str(chart)), style_sheet=THEME)
                drawing.time_height = time_height
                drawings.append(drawing)
        alone = [drawing.png() for drawing in drawings]
        together = all_at_once([drawing.png for drawing in drawings])
        assert together == alone
        assert len(set(alone)) == len(alone)


@pytest.fixture
def numpy():
    return pytest.importorskip("numpy", exc_type=ImportError)


def raster_rgb(raster):
    """The Raster's pixels as RGB bytes, read through the buffer protocol by PIL."""
    return Image.frombuffer("RGB", (raster.width, raster.height), raster, "raw", "BGRX", raster.row_bytes,
                            1).tobytes()


def tall_drawing(score):
    drawing = Drawing(score=score)
    drawing.time_height = 1e6
    return drawing


class TestRawPixels:
    @pytest.mark.parametrize("style_sheet", [None, THEME])
    def test_same_page_as_png(self, lanterns, numpy, style_sheet):
        drawing = Drawing(score=lanterns, style_sheet=style_sheet)
        raster = drawing.raster()
        assert (raster.width, raster.height) == page_size(drawing.svg())
        assert raster.row_bytes == raster.width * 4
        assert (raster.color_type, raster.alpha_type) == ("bgra_8888", "opaque")
        assert raster_rgb(raster) == image_of(drawing.png()).tobytes()
        assert numpy.asarray(raster)[:, :, 3].min() == 255

    # Each reader gives the page as RGB bytes.
    @pytest.mark.parametrize("read", [
        pytest.param(lambda r, np: Image.frombuffer("RGBA", (r.width, r.height), r, "raw", "BGRA", r.row_bytes, 1)
                     .convert("RGB").tobytes(), id="PIL-BGRA"),
        pytest.param(lambda r, np: np.asarray(r)[:, :, 2::-1].tobytes(), id="numpy"),
        pytest.param(lambda r, np: np.frombuffer(bytes(r), np.uint8).reshape(r.height, r.width, 4)[:, :, 2::-1]
                     .tobytes(), id="bytes"),
        pytest.param(lambda r, np: np.asarray(memoryview(r).cast("B"))
                     .reshape(r.height, r.width, 4)[:, :, 2::-1].tobytes(), id="memoryview"),
    ])
    def test_readers(self, taps, numpy, read):
        raster = Drawing(score=taps).raster()
        assert read(raster, numpy) == raster_rgb(raster)

    def test_views_share_the_pixels(self, taps, numpy):
        raster = Drawing(score=taps).raster()
        first, second = numpy.asarray(raster), numpy.asarray(memoryview(raster))
        assert first.shape == (raster.height, raster.width, 4) and first.dtype == numpy.uint8
        assert first.strides == (raster.row_bytes, 4, 1)
        assert first.__array_interface__["data"][0] == second.__array_interface__["data"][0]
        view = memoryview(raster)
        assert (view.shape, view.format, view.nbytes) == (first.shape, "B", raster.height * raster.row_bytes)
        assert view.c_contiguous and bytes(view) == bytes(raster)

    def test_views_hold_one_reference_each(self, taps):
        raster = Drawing(score=taps).raster()
        before = sys.getrefcount(raster)
        with memoryview(raster) as view:
            assert sys.getrefcount(raster) == before + 1
            view.tobytes()
        bytes(raster)
        assert sys.getrefcount(raster) == before

    def test_read_only(self, taps, numpy):
        raster = Drawing(score=taps).raster()
        view = memoryview(raster)
        assert view.readonly
        with pytest.raises(TypeError):
            view[0, 0, 0] = 0
        array = numpy.asarray(raster)
        with pytest.raises(ValueError):
            array[0, 0, 0] = 0
        with pytest.raises(ValueError):
            array.flags.writeable = True
        # A request for a writable buffer is refused outright.
        with pytest.raises(TypeError):
            io.BytesIO(b"pixels").readinto(raster)

    def test_owns_its_pixels(self):
        score = Score.from_str(TAPS)
        drawing = Drawing(score=score)
        expected = image_of(drawing.png()).tobytes()
        raster = drawing.raster()
        view = memoryview(Drawing(score=score).raster())
        del drawing, score
        gc.collect()
        Drawing(score=Score.from_str(TAPS)).raster()
        # The view alone keeps its Raster, and so the pixels.
        assert raster_rgb(raster) == expected
        assert Image.frombuffer("RGB", (raster.width, raster.height), view, "raw", "BGRX", raster.row_bytes,
                                1).tobytes() == expected

    @pytest.mark.parametrize("construct, call", [
        (lambda taps: Drawing(score=taps), lambda drawing, taps: drawing.raster()),
        (lambda taps: Drawing(), lambda drawing, taps: drawing.raster(score=taps)),
        (lambda taps: Drawing(), lambda drawing, taps: drawing.raster(taps, None)),
    ], ids=["own score", "score keyword", "positional"])
    def test_arguments_as_png(self, taps, construct, call):
        drawing = construct(taps)
        assert raster_rgb(call(drawing, taps)) == image_of(drawing.png(score=taps)).tobytes()

    @pytest.mark.parametrize("drawing_of, error, message", [
        (lambda taps: Drawing(), TypeError, "^score is required when Drawing was created without one$"),
        (lambda taps: tall_drawing(taps), ValueError, "too large to rasterise"),
    ], ids=["no score", "too tall"])
    def test_refusals_as_png(self, taps, drawing_of, error, message):
        drawing = drawing_of(taps)
        for method in (drawing.png, drawing.raster):
            with pytest.raises(error, match=message):
                method()

    def test_threads_give_the_same_pixels(self):
        charts = [EXAMPLES / "lanterns.sus", EXAMPLES / "harbour_lights.json"] * 2
        drawings = [Drawing(score=Score.open(str(chart)), style_sheet=THEME) for chart in charts]
        drawings[2].time_height = drawings[3].time_height = 200.0
        alone = [bytes(drawing.raster()) for drawing in drawings]
        together = all_at_once([lambda drawing=drawing: bytes(drawing.raster()) for drawing in drawings])
        assert together == alone
        assert len(set(alone)) == len(alone)


def test_mirrored_arrows_are_drawn():
    # An up-right flick mirrors the diagonal arrow about its own centre.
    score = Score.from_str("#BPM01: 120\n#00008: 01\n#00018: 13\n#00058: 43\n")
    drawing = Drawing(score=score)
    svg = drawing.svg()
    assert 'transform-origin=' in svg
    image = image_of(drawing.png())
    found = re.search(r'<svg x="(\d+)" y="(\d+)"', svg)
    arrow = re.search(r'<image href="[^"]*_diagonal[^"]*" x="(-?\d+)" y="(-?\d+)" width="(\d+)" height="(\d+)" '
                      r'transform-origin', svg)
    x, y, w, h = map(int, arrow.groups())
    r, g, b = image.getpixel((int(found[1]) + x + w // 2, int(found[2]) + y + h // 2))
    assert r > 200 and g < 140
