"""Draws every example chart in this folder to an SVG file.

Usage: python3 examples/draw.py [OUTPUT_FOLDER]   (default: out/ beside the repository root)
A chart's lyrics are taken from the .lyric file of the same name when there is one.
"""
import pathlib
import sys

import vorlia_scores_rs as vs

HERE = pathlib.Path(__file__).resolve().parent
MUSIC_META = {
    "skill_score_solo": [1.2, 1.2, 1.3, 1.3, 1.4, 1.5],
    "skill_score_multi": [1.1, 1.1, 1.2, 1.2, 1.3, 1.4],
    "fever_end_time": 30.0,
    "fever_score": 0.05,
}


def main():
    output = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else HERE.parent / "out"
    output.mkdir(parents=True, exist_ok=True)
    charts = sorted(path for path in HERE.iterdir() if path.suffix in (".sus", ".json"))
    for chart in charts:
        lyric = chart.with_suffix(".lyric")
        svg = vs.score_to_svg(
            str(chart),
            lyric_content=lyric.read_text(encoding="utf-8") if lyric.exists() else None,
            skill=True,
            music_meta=MUSIC_META,
        )
        target = output / f"{chart.stem}.svg"
        target.write_text(svg, encoding="utf-8")
        score = vs.Score.open(str(chart))
        print(f"{chart.name}: {score.note_count()} notes, {score.event_count()} events -> {target} ({len(svg):,} bytes)")


if __name__ == "__main__":
    main()
