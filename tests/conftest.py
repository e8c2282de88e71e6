import pathlib

import pytest

CHARTS = pathlib.Path(__file__).resolve().parents[2] / "shared" / "charts"


def real_charts(kind):
    """The real charts of one kind ("sus" or "json"), or a skip mark when they are absent."""
    folder = CHARTS / kind
    if not folder.is_dir():
        return [pytest.param(None, marks=pytest.mark.skip(reason="shared charts not present"))]
    return sorted(folder.glob(f"*.{kind}"), key=lambda path: path.name)
