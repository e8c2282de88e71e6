"""A typed program that uses the module as a client would: `mypy --strict` must accept it
against the shipped stubs, and tests/test_typing.py runs it on real charts.

It reads each chart, prints its tempo map with exact and float times, re-times it onto a
fixed tempo with a rebase, and draws the result with lyrics, the skill overlay and the
built-in note art into an output folder.
"""

from __future__ import annotations

import io
import pathlib
import sys
from typing import TYPE_CHECKING, Any

import vorlia_scores_rs as vs

if TYPE_CHECKING:
    from vorlia_scores_rs import MusicMeta, RebaseDocument

LYRIC = "1: la/la\n2: la//la\n"
MUSIC_META: MusicMeta = {
    "skill_score_solo": [1.2, 1.2, 1.3, 1.3, 1.4, 1.5],
    "skill_score_multi": (1.1, 1.1, 1.2, 1.2, 1.3, 1.4),
    "fever_end_time": 30,
    "fever_score": 0.05,
}


def music_meta_record(fever_score: float) -> dict[str, Any]:
    """The overlay's figures as a caller holds a record it passes on: a plain dict."""
    record: dict[str, Any] = dict(MUSIC_META)
    record["fever_score"] = fever_score
    return record


def fixed_tempo(bpm: float, title: str) -> RebaseDocument:
    """A rebase that plays the chart at one tempo and names it when it has no title."""
    return {"offset": 0.0, "events": [{"bar": 0, "bpm": bpm, "barLength": 4, "sentenceLength": 4}],
            "meta": {"title": title, "basebpm": bpm}}


def exact(value: vs.Fraction) -> tuple[int, int]:
    """A Fraction compares by identity; its numerator and denominator compare by value."""
    return value.numerator, value.denominator


def tempo_map(score: vs.Score) -> list[str]:
    lines: list[str] = []
    for event in score.events():
        if event.bpm is None:
            continue
        seconds = score.get_time(event.bar)
        lines.append(f"bar {event.bar} ({float(event.bar):.3f}): {float(event.bpm):g} bpm at {seconds}"
                     f" = {float(seconds):.3f} s")
    return lines


def describe(score: vs.Score) -> str:
    meta: vs.Meta = score.meta
    level = score.playlevel() or "?"
    name = score.title() or "(untitled)"
    base = "" if meta.basebpm is None else f", base {meta.basebpm:g} bpm"
    return f"{name} [{(score.difficulty() or '?').upper()} {level}]: {score.note_count()} notes{base}"


def check_round_trip(score: vs.Score, bar: vs.Fraction) -> bool:
    """The bar at the time of a bar is that bar again, to within a millionth."""
    seconds = score.get_time(bar)
    back = score.get_bar_by_time(seconds).limit_denominator(1_000_000)
    return abs(float(back) - float(bar)) < 1e-6


def page_pixels(drawing: vs.Drawing) -> str:
    """The page's size and top-left colour, read from its raw pixels with no PNG in between;
    empty when the module has no raster back end."""
    try:
        raster = drawing.raster()
    except RuntimeError:
        return ""
    first = memoryview(raster).cast("B")[:4].tobytes()
    # B, G, R, A in memory, or A, R, G, B on a big-endian machine.
    blue, green, red = first[:3] if raster.color_type == "bgra_8888" else first[:0:-1]
    return f"{raster.width} x {raster.height} pixels, top left #{red:02x}{green:02x}{blue:02x}"


def draw(chart: pathlib.Path, output: pathlib.Path, assets: pathlib.Path, lyric_text: str) -> pathlib.Path:
    score = vs.Score.open(str(chart))
    print(describe(score))
    for line in tempo_map(score)[:3]:
        print("  " + line)
    if not check_round_trip(score, vs.Fraction(3, 2)):
        raise SystemExit(f"{chart}: bar 3/2 does not come back from its time")
    rebased = vs.Rebase.from_dict(fixed_tempo(150.0, chart.stem))(score)
    first = rebased.get_event(0)
    if first.bpm is None or exact(first.bpm) != (150, 1):
        raise SystemExit(f"{chart}: the rebase did not set 150 bpm at bar 0")
    lyric = vs.Lyric.load(io.StringIO(lyric_text))
    drawing = vs.Drawing(
        score=rebased,
        lyric=lyric,
        style_sheet=(assets / "theme.css").read_text(encoding="utf-8"),
        note_host=str(assets / "notes"),
        note_asset_extension="svg",
        skill=True,
        music_meta=music_meta_record(0.05),
        generator="typed_client",
    )
    drawing.lane_width = drawing.lane_width + 4
    drawing.time_height = 300
    drawing.add_font_dir(str(assets))
    if pixels := page_pixels(drawing):
        print("  " + pixels)
    target = output / f"{chart.stem}.svg"
    target.write_text(drawing.svg(), encoding="utf-8")
    return target


def main(arguments: list[str]) -> int:
    if len(arguments) < 3:
        print("usage: typed_client.py ASSETS OUTPUT CHART...", file=sys.stderr)
        return 2
    assets, output = pathlib.Path(arguments[0]), pathlib.Path(arguments[1])
    output.mkdir(parents=True, exist_ok=True)
    failed = 0
    for name in arguments[2:]:
        try:
            print(f"-> {draw(pathlib.Path(name), output, assets, LYRIC)}")
        except (OSError, ValueError) as error:
            print(f"{name}: {error}", file=sys.stderr)
            failed += 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
