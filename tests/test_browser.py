"""The example drawings open in a real browser: headless Chromium renders each
one to a screenshot without errors."""
import pathlib
import shutil
import subprocess

import pytest

import vorlia_scores_rs as vs

EXAMPLES = pathlib.Path(__file__).resolve().parents[1] / "examples"
CHROMIUM = shutil.which("chromium")


@pytest.mark.skipif(CHROMIUM is None, reason="chromium is not installed")
@pytest.mark.parametrize("chart", sorted(p.name for p in EXAMPLES.iterdir() if p.suffix in (".sus", ".json")))
def test_example_renders_in_chromium(chart, tmp_path):
    source = EXAMPLES / chart
    lyric = source.with_suffix(".lyric")
    svg = vs.score_to_svg(str(source), skill=True, lyric_content=lyric.read_text(encoding="utf-8"),
                          music_meta={"skill_score_solo": [1.0] * 6, "skill_score_multi": [1.0] * 6,
                                      "fever_end_time": 20.0, "fever_score": 0.05})
    page = tmp_path / "drawing.svg"
    page.write_text(svg, encoding="utf-8")
    screenshot = tmp_path / "drawing.png"
    result = subprocess.run(
        [CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         f"--user-data-dir={tmp_path / 'profile'}", "--window-size=1600,1200",
         f"--screenshot={screenshot}", page.as_uri()],
        capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stderr[-2000:]
    assert "error on line" not in result.stderr.lower()
    assert screenshot.stat().st_size > 10_000
