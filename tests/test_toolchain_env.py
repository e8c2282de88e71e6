"""Inside tools/toolchain the environment holds only what the build needs,
whatever the calling shell had (a host PYTHONPATH or PIP_* setting, say)."""
import os

import pytest

# Passed in or set by tools/toolchain, set by tools/test and tools/sanitize
# for their runs, or by the shell and Python themselves.
EXPECTED = {"HOME", "PATH", "LANG", "CI", "TERM", "CMAKE_BUILD_PARALLEL_LEVEL", "PYTHONPATH", "LD_PRELOAD",
            "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "PWD", "OLDPWD", "SHLVL", "_", "LC_CTYPE",
            "PYTEST_CURRENT_TEST", "PYTEST_VERSION"}


@pytest.mark.skipif(os.environ.get("VORLIA_TOOLCHAIN") != "1", reason="not run through tools/toolchain")
def test_only_the_builds_variables_come_in():
    extra = sorted(name for name in os.environ if name not in EXPECTED and not name.startswith("VORLIA_"))
    assert extra == []
