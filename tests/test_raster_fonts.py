"""Text in raster images on a machine without fonts: the module's own
fallback font draws Latin text, and never joins fonts that the system
provides."""
import io
import os
import pathlib
import shutil
import subprocess
import sys

import pytest

import vorlia_scores_rs as vs
from conftest import needs_raster

Image = pytest.importorskip("PIL.Image", exc_type=ImportError)

pytestmark = needs_raster

ROOT = pathlib.Path(__file__).resolve().parents[1]
MODULE = pathlib.Path(vs.__file__).parent
SERIF = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"

# Draws the lanterns example with the theme, and prints where the title
# starts, then the PNG.
CHILD = r"""
import pathlib, re, sys
import vorlia_scores_rs as vs
root = pathlib.Path(sys.argv[1])
drawing = vs.Drawing(score=vs.Score.open(str(root / "examples" / "lanterns.sus")),
                     style_sheet=(root / "assets" / "theme.css").read_text(encoding="utf-8"))
found = re.search(r'<text x="(\d+)" y="(\d+)" class="title">', drawing.svg())
sys.stdout.buffer.write(f"{found[1]} {found[2]}\n".encode() + drawing.png())
"""


@pytest.fixture(scope="module")
def empty_config(tmp_path_factory):
    """A fontconfig configuration that names no font folder."""
    path = tmp_path_factory.mktemp("fontconfig") / "fonts.conf"
    path.write_text('<?xml version="1.0"?>\n<fontconfig></fontconfig>\n', encoding="utf-8")
    return path


@pytest.fixture(scope="module")
def module_alone(tmp_path_factory):
    """The module copied into a folder without its assets, so without the fallback font."""
    folder = tmp_path_factory.mktemp("module-alone")
    shutil.copy(vs.__file__, folder)
    return folder


def title_ink(module_folder, config=None):
    """The PNG, and the dark pixels in the title's box."""
    env = {**os.environ, "PYTHONPATH": str(module_folder)}
    if config is not None:
        env["FONTCONFIG_FILE"] = str(config)
    done = subprocess.run([sys.executable, "-c", CHILD, str(ROOT)], env=env, capture_output=True, check=True)
    place, png = done.stdout.split(b"\n", 1)
    x, y = map(int, place.split())
    image = Image.open(io.BytesIO(png)).convert("L")
    title = image.crop((x, y - 96, min(x + 900, image.width), y + 16))
    return png, sum(title.histogram()[:128])



def test_title_has_glyphs_without_system_fonts(empty_config, module_alone):
    _, with_system_fonts = title_ink(MODULE)
    _, with_fallback = title_ink(MODULE, empty_config)
    _, boxes = title_ink(module_alone, empty_config)
    # Without any font the title is a row of small empty boxes.
    assert boxes < with_system_fonts / 4
    assert with_fallback > with_system_fonts / 2


def test_system_fonts_are_never_joined_by_the_fallback(tmp_path, module_alone):
    # The system's one font is a serif face, so that the fallback, were it
    # added, would be chosen for the families the sheet names and none has.
    if not os.path.isfile(SERIF):
        pytest.skip("fonts-dejavu-core is not installed")
    (tmp_path / "fonts").mkdir()
    shutil.copy(SERIF, tmp_path / "fonts")
    config = tmp_path / "fonts.conf"
    config.write_text(f'<?xml version="1.0"?>\n<fontconfig><dir>{tmp_path / "fonts"}</dir>'
                      f'<cachedir>{tmp_path / "cache"}</cachedir></fontconfig>\n', encoding="utf-8")
    assert title_ink(MODULE, config)[0] == title_ink(module_alone, config)[0]
