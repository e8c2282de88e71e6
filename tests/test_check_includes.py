"""tools/check_includes on small src/ trees beside a README.md that maps them."""
import pathlib
import subprocess
import sys

import pytest

CHECK = pathlib.Path(__file__).resolve().parents[1] / "tools" / "check_includes"


def check(tmp_path, includes, layout):
    """Runs the checker on src/<folder>/unit.hpp holding `#include "target/x.hpp"` per target."""
    for folder, targets in includes.items():
        (tmp_path / "src" / folder).mkdir(parents=True)
        lines = [f'#include "{target}/x.hpp"' for target in targets]
        (tmp_path / "src" / folder / "unit.hpp").write_text("\n".join(lines) + "\n")
    (tmp_path / "README.md").write_text(f"# x\n\n## Layout\n\n{layout}\n\n## After\n\n- `src/c`: not here.\n")
    return subprocess.run([sys.executable, CHECK, tmp_path], capture_output=True, text=True)


@pytest.mark.parametrize("includes, layout, message", [
    ({"a": ["b"], "b": ["a"]},
     "- `src/a`: A. May include: b.\n- `src/b`: B. May include: nothing.",
     "include cycles between the folders of src/:\n  a -> b\n  b -> a\n"
     "src/b includes src/a, which README.md's Layout section does not allow\n"),
    ({"a": ["b"], "b": []},
     "- `src/a`: A. May include: b.\n- `src/b`: B. May include: a.",
     "README.md's Layout section allows include cycles:\n  a -> b\n  b -> a\n"),
    ({"a": ["b"], "b": []},
     "- `src/a`: A. May include: nothing.\n- `src/b`: B. May include: nothing.",
     "src/a includes src/b, which README.md's Layout section does not allow\n"),
    ({"a": ["b"], "b": []},
     "- `src/a`: A. May include: b.",
     "src/b has no item in README.md's Layout section\n"),
    ({"a": []},
     "- `src/a`: A. May include: nothing.\n- `src/gone`: G. May include: a.",
     "README.md's Layout section describes src/gone, which does not exist\n"),
    ({"a": []},
     "- `src/a`: A, with no list.",
     "README.md's Layout item for src/a has no \"May include: ...\" list\n"),
], ids=["cycle", "allowed cycle", "undeclared arrow", "folder not in the layout", "layout folder gone", "no list"])
def test_fails_naming_the_fault(tmp_path, includes, layout, message):
    result = check(tmp_path, includes, layout)
    assert (result.returncode, result.stderr, result.stdout) == (1, message, "")


def test_passes_and_prints_the_arrows_when_the_layout_allows_them(tmp_path):
    # A list may run onto the item's next line; an allowed arrow need not be used.
    layout = "- `src/a`: A, which\n  goes on. May include: b,\n  c.\n- `src/b`: B. May include: c.\n" \
             "- `src/c`: C. May include: nothing.\n- `tests/`: not a folder of src."
    result = check(tmp_path, {"a": ["b", "c", "std"], "b": [], "c": []}, layout)
    assert (result.returncode, result.stdout, result.stderr) == (0, "a -> b\na -> c\n", "")
