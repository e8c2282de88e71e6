"""Calls that the module refuses at run time and that the stubs must refuse too.

`mypy --strict --warn-unused-ignores` checks this file: each line carries the error code
that mypy must report there, so a stub that stops catching a misuse leaves an unused
ignore behind and fails the check. Never run.
"""

import io
import pathlib

import vorlia_scores_rs as vs

score = vs.Score.from_str("")
fraction = vs.Fraction(1, 2)
drawing = vs.Drawing()

vs.Score.open(pathlib.Path("chart.sus"))  # type: ignore[arg-type]
vs.sus_to_svg(pathlib.Path("chart.sus"))  # type: ignore[arg-type]
vs.Score.from_str(io.StringIO("#00002: 4"))  # type: ignore[arg-type]
vs.Lyric.load(b"1: la")  # type: ignore[arg-type]
vs.Fraction(1.5)  # type: ignore[arg-type]
int(fraction)  # type: ignore[call-overload]
fraction + 1  # type: ignore[operator]
score.get_time(None)  # type: ignore[arg-type]
score.get_bar_by_time("2")  # type: ignore[arg-type]
title: str = score.title  # type: ignore[assignment]
score.meta.title()  # type: ignore[operator, misc]
score.meta = score.meta  # type: ignore[misc]
vs.Rebase.from_dict('{"offset": 1}')  # type: ignore[arg-type]
vs.Rebase.from_json({"offset": 1})  # type: ignore[arg-type]
vs.Drawing(music_meta=[("fever_score", 0.05)])  # type: ignore[arg-type]
vs.Drawing(font_paths="font.ttf")  # type: ignore[arg-type]
vs.Drawing(skill=1)  # type: ignore[arg-type]
drawing.lane_width = "20"  # type: ignore[assignment]
svg: bytes = drawing.svg(score)  # type: ignore[assignment]
png: str = drawing.png(score)  # type: ignore[assignment]
