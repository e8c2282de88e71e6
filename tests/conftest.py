import pathlib
import re

import pytest

CHARTS = pathlib.Path(__file__).resolve().parents[2] / "shared" / "charts"


def real_charts(kind):
    """The real charts of one kind ("sus" or "json"), or a skip mark when they are absent."""
    folder = CHARTS / kind
    if not folder.is_dir():
        return [pytest.param(None, marks=pytest.mark.skip(reason="shared charts not present"))]
    return sorted(folder.glob(f"*.{kind}"), key=lambda path: path.name)


def _module_has_raster():
    import vorlia_scores_rs as vs
    try:
        vs.Drawing(score=vs.Score.from_str("#00012: 11")).png()
    except RuntimeError:
        return False
    return True


HAS_RASTER = _module_has_raster()
needs_raster = pytest.mark.skipif(not HAS_RASTER, reason="module built without VORLIA_RASTER")
without_raster = pytest.mark.skipif(HAS_RASTER, reason="module built with VORLIA_RASTER")


def note_centres(svg, kind):
    """Page coordinates in the body of every note symbol of one kind that its
    segment shows, below the art's white centre line."""
    centres = []
    for segment in re.finditer(r'<svg x="(-?\d+)" y="(-?\d+)" width="(\d+)" height="(\d+)">', svg):
        left, top, width, height = map(int, segment.groups())
        end = svg.find("</svg>", segment.end())
        body = svg[segment.end():end]
        for use in re.finditer(rf'<use href="#notes-{kind}-\d+" x="(-?\d+)" y="(-?\d+)" width="(\d+)" height="(\d+)"/>',
                               body):
            x, y, w, h = map(int, use.groups())
            if 0 <= y + h // 2 + 4 < height:
                centres.append((left + x + w // 2, top + y + h // 2 + 4))
    return centres


def close(pixel, colour, tolerance=6):
    return all(abs(a - b) <= tolerance for a, b in zip(pixel, colour))


# Under the address sanitizer a process reserves and touches far more memory
# than the code it runs; memory bounds are checked in the ordinary build.
UNDER_SANITIZER = "libasan" in __import__("os").environ.get("LD_PRELOAD", "")
memory_bounded = pytest.mark.skipif(UNDER_SANITIZER, reason="memory bounds are not measurable under the sanitizer")
