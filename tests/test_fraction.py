import fractions

import pytest

from vorlia_scores_rs import Fraction


@pytest.mark.parametrize(
    "args, numerator, denominator",
    [((2, -4), -1, 2), ((0, -5), 0, 1), ((6, 3), 2, 1), ((5,), 5, 1), ((True, 2), 1, 2),
     ((-2**63, 1), -2**63, 1), ((2**63 - 1, -(2**63 - 1)), -1, 1)],
)
def test_constructor_reduces(args, numerator, denominator):
    f = Fraction(*args)
    assert (f.numerator, f.denominator) == (numerator, denominator)


def test_keywords():
    f = Fraction(denominator=4, numerator=2)
    assert (f.numerator, f.denominator) == (1, 2)


@pytest.mark.parametrize(
    "value, text",
    [((5,), "5."), ((0,), "0."), ((1, 2), "1/2"), ((-1, 2), "-1/2"), ((7, 2), "3.+1/2"), ((-7, 2), "-3.+-1/2")],
)
def test_display(value, text):
    f = Fraction(*value)
    assert str(f) == repr(f) == text
    assert eval(text) == float(f)


def test_float_conversion_and_python_defaults():
    assert float(Fraction(5)) == 5.0
    assert float(Fraction(1, 3)) == 1 / 3
    a, b = Fraction(1, 2), Fraction(1, 2)
    assert a != b and a == a
    assert bool(Fraction(0))
    with pytest.raises(TypeError):
        int(Fraction(3))
    with pytest.raises(TypeError):
        Fraction(1) + Fraction(1)


@pytest.mark.parametrize(
    "args, error, note",
    [((1.5,), TypeError, "numerator"), (("1",), TypeError, "numerator"), ((None,), TypeError, "numerator"),
     ((1, 2.0), TypeError, "denominator"), ((2**63,), OverflowError, "numerator"),
     ((1, -2**63 - 1), OverflowError, "denominator")],
)
def test_constructor_conversion_errors(args, error, note):
    with pytest.raises(error) as info:
        Fraction(*args)
    assert info.value.__notes__ == [f"while processing '{note}'"]


def test_zero_denominator_is_an_error():
    with pytest.raises(ZeroDivisionError, match="denominator == 0"):
        Fraction(1, 0)


@pytest.mark.parametrize("args", [(-2**63, -1), (1, -2**63)])
def test_values_without_a_64_bit_form_raise(args):
    with pytest.raises(OverflowError):
        Fraction(*args)


@pytest.mark.parametrize(
    "value, maximum, expected",
    [((13, 21), 5, (3, 5)), ((22, 7), 5, (16, 5)), ((3, 7), 2, (1, 2)), ((7, 10), 3, (2, 3)),
     ((1, 2), 1, (0, 1)), ((3, 2), 1, (1, 1)), ((5, 2), 1, (2, 1)), ((2, 3), 1, (1, 1)),
     ((-1, 2), 1, (0, 1)), ((-3, 2), 1, (-1, 1)), ((5, 7), 10, (5, 7)),
     ((314159265359, 100000000000), None, (3126535, 995207)),
     # Candidates 1e-18 apart, which a comparison in doubles cannot order.
     ((-340500169, 1701519831), 10**9, (-116777396, 583550533)),
     ((340500169, 1701519831), 10**9, (116777396, 583550533))],
)
def test_limit_denominator(value, maximum, expected):
    f = Fraction(*value).limit_denominator(maximum)
    assert (f.numerator, f.denominator) == expected


def test_limit_denominator_arguments():
    f = Fraction(22, 7)
    assert str(f.limit_denominator(max_denominator=5)) == "3.+1/5"
    with pytest.raises(TypeError):
        f.limit_denominator()
    with pytest.raises(TypeError) as info:
        f.limit_denominator("5")
    assert info.value.__notes__ == ["while processing 'max_denominator'"]
    with pytest.raises(ValueError, match="at least 1"):
        f.limit_denominator(0)
    with pytest.raises(TypeError, match="unexpected keyword"):
        f.limit_denominator(5, extra=1)
    with pytest.raises(TypeError):
        f.limit_denominator(5, max_denominator=5)


def test_properties_are_read_only():
    f = Fraction(1, 2)
    with pytest.raises(AttributeError):
        f.numerator = 3


@pytest.mark.parametrize("value", [(0, 1), (1, 2), (-3, 4), (2**63 - 1, 1), (-2**63, 1), (1, 2**63 - 1),
                                   (-(2**63 - 1), 2**63 - 2)])
def test_as_integer_ratio_gives_exact_values_to_the_standard_library(value):
    f = Fraction(*value)
    ratio = f.as_integer_ratio()
    assert ratio == (f.numerator, f.denominator) and all(type(part) is int for part in ratio)
    assert fractions.Fraction(f) == fractions.Fraction(*value)
    assert f != Fraction(*value)  # equality stays identity
