import pathlib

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
