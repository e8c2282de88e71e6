"""The example charts drawn whole, compared byte for byte with the files in tests/golden/.

A change in drawing shows up here as the first line that differs. After a change on purpose,
rewrite the files with

    VORLIA_REGENERATE_GOLDEN=1 python3 -m pytest tests/test_golden.py

and read the diff before committing it.
"""
import os
import pathlib

import pytest

import vorlia_scores_rs as vs

ROOT = pathlib.Path(__file__).resolve().parents[1]
EXAMPLES = ROOT / "examples"
GOLDEN = ROOT / "tests" / "golden"
REGENERATE = os.environ.get("VORLIA_REGENERATE_GOLDEN") == "1"

# (golden file, chart in examples/, draw with its .lyric file, drawing options)
CASES = [
    ("lanterns.svg", "lanterns.sus", False, {}),
    ("harbour_lights.svg", "harbour_lights.json", False, {}),
    ("lanterns_lyric_skill.svg", "lanterns.sus", True, {"skill": True}),
]


def first_difference(expected, got):
    """(line number, expected line, got line) of the first differing line, None past the end."""
    expected_lines = expected.splitlines()
    got_lines = got.splitlines()
    for number in range(max(len(expected_lines), len(got_lines))):
        want = expected_lines[number] if number < len(expected_lines) else None
        have = got_lines[number] if number < len(got_lines) else None
        if want != have:
            return number + 1, want, have
    # Same lines, so the difference is in the line endings.
    return len(expected_lines) + 1, repr(expected[-2:]), repr(got[-2:])


def test_first_difference_names_line_and_both_sides():
    assert first_difference("a\nb\nc\n", "a\nx\nc\n") == (2, "b", "x")
    assert first_difference("a\n", "a\nb\n") == (2, None, "b")
    assert first_difference("a\nb\n", "a\n") == (2, "b", None)
    assert first_difference("a\n", "a") == (2, "'a\\n'", "'a'")


@pytest.mark.parametrize(("golden", "chart", "with_lyric", "options"), CASES, ids=[case[0] for case in CASES])
def test_example_drawing_matches_golden(golden, chart, with_lyric, options):
    chart_path = EXAMPLES / chart
    lyric = None
    if with_lyric:
        lyric = vs.Lyric.load(chart_path.with_suffix(".lyric").read_text(encoding="utf-8"))
    svg = vs.Drawing(score=vs.Score.open(str(chart_path)), lyric=lyric, **options).svg()
    path = GOLDEN / golden
    if REGENERATE:
        path.write_bytes(svg.encode("utf-8"))
    expected = path.read_bytes().decode("utf-8")
    if svg != expected:
        line, want, have = first_difference(expected, svg)
        pytest.fail(f"{golden} differs from the drawing first at line {line}:\n"
                    f"  expected: {want}\n  got:      {have}\n"
                    "after a change on purpose: VORLIA_REGENERATE_GOLDEN=1 python3 -m pytest tests/test_golden.py",
                    pytrace=False)
