import inspect
import pathlib
import re
import threading

import pytest

import vorlia_scores_rs as m

CLASSES = ["Fraction", "Meta", "Event", "Score", "Lyric", "Rebase", "Drawing", "Raster"]
WARNINGS = ["RasterWarning"]
FUNCTIONS = [
    "sus_to_svg", "sus_to_png", "sus_to_jpg", "sus_to_jpeg",
    "score_to_svg", "score_to_png", "score_to_jpg", "score_to_jpeg",
]


def test_all_lists_the_public_names_in_registration_order():
    assert m.__all__ == CLASSES + WARNINGS + FUNCTIONS
    assert m.__doc__ == ""
    for name in m.__all__:
        assert getattr(m, name) is not None


def test_raster_warning_is_a_user_warning():
    # Present without the raster back end too, so that filters naming it work in either build.
    assert m.RasterWarning.__bases__ == (UserWarning,)
    assert repr(m.RasterWarning) == "<class 'vorlia_scores_rs.RasterWarning'>"


def test_version_is_the_project_version():
    pyproject = (pathlib.Path(__file__).resolve().parents[1] / "pyproject.toml").read_text(encoding="utf-8")
    assert m.__version__ == re.search(r'^version = "([^"]+)"$', pyproject, re.M)[1]
    assert "__version__" not in m.__all__


@pytest.mark.parametrize("name", CLASSES)
def test_class_shape(name):
    cls = getattr(m, name)
    assert cls.__module__ == "builtins"
    assert repr(cls) == f"<class 'builtins.{name}'>"
    assert cls.__bases__ == (object,)
    assert cls.__weakrefoffset__ == 0
    assert "__dict__" not in dir(cls)
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})


@pytest.mark.parametrize("name", ["Meta", "Event", "Score", "Lyric", "Rebase", "Raster"])
def test_only_fraction_and_drawing_are_constructible(name):
    with pytest.raises(TypeError):
        getattr(m, name)()


def test_fraction_and_drawing_construct():
    m.Fraction(1)
    m.Drawing()


def test_class_docstrings():
    assert m.Meta.__doc__ == ""
    assert m.Event.__doc__ == "Lightweight event view exposed to Python"
    assert m.Score.__doc__ == "Python wrapper for Score"
    assert m.Lyric.__doc__ == "Python wrapper for Lyric"
    assert m.Rebase.__doc__ == "Python wrapper for Rebase"
    assert str(inspect.signature(m.Fraction)) == "(numerator, denominator=1)"


def members():
    for cls in (m.Fraction, m.Score, m.Lyric, m.Rebase, m.Drawing):
        for name, value in vars(cls).items():
            if callable(value) and not name.startswith("__"):
                yield pytest.param(getattr(cls, name), id=f"{cls.__name__}.{name}")
    for name in FUNCTIONS:
        yield pytest.param(getattr(m, name), id=name)


@pytest.mark.parametrize("member", list(members()))
def test_every_member_has_a_signature(member):
    inspect.signature(member)


def test_instances_have_no_dict():
    f = m.Fraction(1)
    with pytest.raises(AttributeError):
        f.x = 1


def test_concurrent_use_of_fractions_from_threads():
    fraction = m.Fraction(22, 7)
    barrier = threading.Barrier(8)
    results = []

    def work():
        barrier.wait()
        results.append(str(fraction.limit_denominator(5)))

    threads = [threading.Thread(target=work) for _ in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert results == ["3.+1/5"] * 8
