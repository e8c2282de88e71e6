"""The readable theme: every text it styles reaches a contrast of 4.5:1 against
the fill it sits on (the white page and header band of the default sheet)."""
import pathlib
import re

import pytest

import vorlia_scores_rs as vs

THEME = (pathlib.Path(__file__).resolve().parents[1] / "assets" / "theme.css").read_text(encoding="utf-8")
DEFAULT = vs.Drawing(score=vs.Score.from_str("#00012: 11")).svg().split("<style>")[1].split("</style>")[0]


def declared(css, selector, property):
    value = None
    for rule in re.finditer(r"([^{}]+)\{([^}]*)\}", re.sub(r"/\*.*?\*/", "", css, flags=re.S)):
        if selector in (part.strip() for part in rule[1].split(",")):
            for declaration in rule[2].split(";"):
                name, _, given = declaration.partition(":")
                if name.strip() == property:
                    value = given.strip()
    return value


def luminance(colour):
    channels = [int(colour[i:i + 2], 16) / 255 for i in (1, 3, 5)]
    linear = [c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4 for c in channels]
    return 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2]


def contrast(a, b):
    high, low = sorted((luminance(a), luminance(b)), reverse=True)
    return (high + 0.05) / (low + 0.05)


@pytest.mark.parametrize("text, ground", [(".title", ".meta"), (".subtitle", ".meta"),
                                          (".bar-count-text", ".background"), (".lyric-text", ".background"),
                                          (".tick-text", ".background"), (".event-text", ".background"),
                                          (".skill-score", ".background")])
def test_theme_texts_are_readable(text, ground):
    sheet = DEFAULT + "\n" + THEME
    fill = declared(sheet, text, "fill")
    assert contrast(fill, declared(sheet, ground, "fill")) >= 4.5
    # Without the theme these texts were hard or impossible to read.
    assert declared(DEFAULT, text, "fill") != fill
