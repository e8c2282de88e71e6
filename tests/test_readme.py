"""Every ```python block of README.md runs, from the repository root, against the built module.

Blocks are independent (each starts from a fresh namespace). A block that makes PNG or JPEG
output is skipped when the module lacks the raster back end, and one that reads the real charts
in ../shared/charts is skipped when they are absent.
"""
import pathlib
import re
import sys

import pytest

from conftest import CHARTS, HAS_RASTER

ROOT = pathlib.Path(__file__).resolve().parents[1]
README = ROOT / "README.md"

RASTER_CALL = re.compile(r"\.(png|jpg|jpeg)\(|_to_(png|jpg|jpeg)\(")


def python_blocks():
    text = README.read_text(encoding="utf-8")
    blocks = []
    for match in re.finditer(r"^```python\n(.*?)^```$", text, re.MULTILINE | re.DOTALL):
        line = text.count("\n", 0, match.start()) + 2
        code = match.group(1)
        marks = []
        if RASTER_CALL.search(code) and not HAS_RASTER:
            marks.append(pytest.mark.skip(reason="module built without VORLIA_RASTER"))
        if "../shared/charts" in code and not CHARTS.is_dir():
            marks.append(pytest.mark.skip(reason="shared charts not present"))
        blocks.append(pytest.param(line, code, id=f"README.md:{line}", marks=marks))
    return blocks


def test_readme_has_python_examples():
    assert len(python_blocks()) >= 10


def shown_outputs(code):
    """{line number: the output that the comment after a print() on that line shows}."""
    shown = {}
    for number, line in enumerate(code.splitlines(), start=1):
        match = re.match(r"\s*print\(.*\)\s+# (.*)$", line)
        if match:
            shown[number] = match.group(1)
    return shown


@pytest.mark.parametrize("line, code", python_blocks())
def test_readme_block_runs(line, code, monkeypatch):
    """The block runs, and a comment after a print() is what that print() writes; a comment
    ending in ", ..." is what the print() on that line writes first, its later writes following."""
    monkeypatch.chdir(ROOT)
    printed = {}

    def recording_print(*values, sep=" ", end="\n", file=None):
        if file is not None:
            return print(*values, sep=sep, end=end, file=file)
        printed.setdefault(sys._getframe(1).f_lineno, []).append(sep.join(map(str, values)))

    exec(compile(code, f"README.md:{line}", "exec"), {"__name__": "readme_example", "print": recording_print})
    for number, comment in shown_outputs(code).items():
        where = f"README.md:{line + number - 1}"
        assert number in printed, f"{where}: the print() never ran"
        if comment.endswith(", ..."):
            assert ", ".join(printed[number]).startswith(comment.removesuffix("...")), (where, printed[number])
        else:
            assert printed[number] == [comment], (where, printed[number])
