"""Calls per second of Fraction construction and limit_denominator from Python."""
import timeit

from vorlia_scores_rs import Fraction


def rate(statement, number=200_000, **names):
    seconds = min(timeit.repeat(statement, number=number, repeat=5, globals=names))
    return number / seconds


def main():
    f = Fraction(314159265359, 100000000000)
    print(f"Fraction(n, d):                {rate('Fraction(314159265359, 100000000000)', Fraction=Fraction):>12,.0f} calls/s")
    print(f"Fraction(n):                   {rate('Fraction(7)', Fraction=Fraction):>12,.0f} calls/s")
    print(f"f.limit_denominator(None):     {rate('f.limit_denominator(None)', f=f):>12,.0f} calls/s")
    print(f"f.limit_denominator(1000):     {rate('f.limit_denominator(1000)', f=f):>12,.0f} calls/s")
    print(f"f.limit_denominator(max_denominator=1000): "
          f"{rate('f.limit_denominator(max_denominator=1000)', f=f):>12,.0f} calls/s")


if __name__ == "__main__":
    main()
