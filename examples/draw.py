"""Draws charts to SVG and PNG and writes an index.html gallery that opens offline.

Usage: python3 examples/draw.py [--out FOLDER] [CHART ...]
Without charts, every chart in this folder is drawn; the default folder is out/ beside the
repository root. A chart's lyrics are taken from the .lyric file of the same name when there is
one. The drawings use the readable theme and the built-in note art, which is copied into the
folder so that the SVG files find it.
"""
import argparse
import html
import pathlib
import shutil

import vorlia_scores_rs as vs

HERE = pathlib.Path(__file__).resolve().parent
ASSETS = HERE.parent / "assets"
MUSIC_META = {
    "skill_score_solo": [1.2, 1.2, 1.3, 1.3, 1.4, 1.5],
    "skill_score_multi": [1.1, 1.1, 1.2, 1.2, 1.3, 1.4],
    "fever_end_time": 30.0,
    "fever_score": 0.05,
}


def draw(chart, output, theme):
    """Writes chart.svg and chart.png into output; returns the gallery entry."""
    lyric_path = chart.with_suffix(".lyric")
    lyric = vs.Lyric.load(lyric_path.read_text(encoding="utf-8")) if lyric_path.exists() else None
    score = vs.Score.open(str(chart))
    options = dict(score=score, lyric=lyric, style_sheet=theme, skill=True, music_meta=MUSIC_META,
                   note_asset_extension="svg")
    # The SVG finds the note art beside it; the PNG reads the same files by their full path.
    svg_path = output / f"{chart.stem}.svg"
    svg_path.write_text(vs.Drawing(note_host="notes", **options).svg(), encoding="utf-8")
    png_path = output / f"{chart.stem}.png"
    png_path.write_bytes(vs.Drawing(note_host=str(output / "notes"), **options).png())
    print(f"{chart.name}: {score.note_count()} notes, {score.event_count()} events -> {svg_path.name}, {png_path.name}")
    title = score.title() or chart.stem
    return (f'<figure><figcaption>{html.escape(title)} (<a href="{svg_path.name}">SVG</a>, '
            f'<a href="{png_path.name}">PNG</a>)</figcaption><img src="{png_path.name}" alt="{html.escape(title)}">'
            "</figure>")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", type=pathlib.Path, default=HERE.parent / "out")
    parser.add_argument("charts", nargs="*", type=pathlib.Path)
    arguments = parser.parse_args()
    output = arguments.out.resolve()
    output.mkdir(parents=True, exist_ok=True)
    shutil.copytree(ASSETS / "notes", output / "notes", dirs_exist_ok=True)
    theme = (ASSETS / "theme.css").read_text(encoding="utf-8")
    charts = arguments.charts or sorted(p for p in HERE.iterdir() if p.suffix in (".sus", ".json"))
    figures = [draw(chart.resolve(), output, theme) for chart in charts]
    (output / "index.html").write_text(
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Charts</title><style>"
        "body{font-family:sans-serif;margin:2em;background:#ECEFF1}figure{margin:0 0 2em}"
        "img{max-width:100%;border:1px solid #B0BEC5;background:#fff}</style></head><body><h1>Charts</h1>\n"
        + "\n".join(figures) + "\n</body></html>\n", encoding="utf-8")
    print(f"gallery: {output / 'index.html'}")


if __name__ == "__main__":
    main()
