"""Borrow rules, provoked through re-entrancy: an argument's conversion calls
back into the object that the outer call is using."""
import threading

import pytest

from vorlia_scores_rs import Drawing, Fraction, Rebase, Score

SUS = "#BPM01: 120\n#00008: 01\n#00012: 14\n"


def test_reading_during_a_time_query_fails_at_once():
    score = Score.from_str(SUS)
    seen = []

    class Bar:
        def __float__(self):
            for call in (score.title, score.note_count, lambda: score.meta, lambda: score.get_time(0)):
                try:
                    call()
                except RuntimeError as error:
                    seen.append(str(error))
            return 1.0

    assert score.get_time(Bar()).numerator == 2
    assert seen == ["Already mutably borrowed"] * 3 + ["Already borrowed"]
    assert score.title() is None


def test_conflict_inside_a_named_conversion_carries_the_note():
    score = Score.from_str(SUS)

    class Time:
        def __float__(self):
            score.get_time(1)
            return 0.0

    with pytest.raises(RuntimeError, match="^Already borrowed") as info:
        score.get_bar_by_time(Time())
    assert info.value.__notes__ == ["while processing 'time'"]
    # The failed call released its borrow.
    assert score.get_time(1).numerator == 2


def test_index_callback_during_limit_denominator_can_read_the_fraction():
    fraction = Fraction(22, 7)

    class Maximum:
        def __index__(self):
            return fraction.denominator - 2

    assert str(fraction.limit_denominator(Maximum())) == "3.+1/5"


def test_rebase_apply_refuses_a_score_in_use():
    score = Score.from_str(SUS)
    rebase = Rebase.from_dict({})

    class Bar:
        def __float__(self):
            try:
                rebase.apply(score)
            except RuntimeError as error:
                self.error = error
            return 0.0

    bar = Bar()
    score.get_time(bar)
    assert str(bar.error) == "Already borrowed"
    assert bar.error.__notes__ == ["while processing 'score'"]


def test_drawing_setter_during_drawing_svg_of_same_object_is_refused():
    drawing = Drawing()

    class Width:
        def __index__(self):
            try:
                drawing.svg()
            except RuntimeError as error:
                self.error = error
            return 20

    width = Width()
    drawing.lane_width = width
    assert drawing.lane_width == 20
    assert str(width.error) == "Already borrowed"


def test_threads_share_reads_of_one_score():
    score = Score.from_str(SUS)
    barrier = threading.Barrier(6)
    counts = []

    def work():
        barrier.wait()
        for _ in range(200):
            counts.append(score.note_count())

    threads = [threading.Thread(target=work) for _ in range(6)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert counts == [1] * 1200
