"""Python call overhead of the Score members: get_time on a cached bar, on distinct bars (which fill the
bounded cache and empty it again), and events().

Uses the real SUS chart with the most events from ../shared/charts when present, else a generated one.
"""
import pathlib
import timeit

from vorlia_scores_rs import Fraction, Score

CHARTS = pathlib.Path(__file__).resolve().parents[2] / "shared" / "charts" / "sus"


def chart_text():
    if CHARTS.is_dir():
        texts = {path.name: path.read_text(encoding="utf-8") for path in CHARTS.glob("*.sus")}
        name = max(texts, key=lambda key: Score.from_str(texts[key]).event_count())
        return name, texts[name]
    lines = ["#BPM01: 120", "#00008: 01"]
    for measure in range(200):
        lines.append(f"#{measure:03d}08: 01")
        lines.append(f"#{measure:03d}12: 14001400")
    return "generated", "\n".join(lines)


def rate(statement, number, **names):
    return number / min(timeit.repeat(statement, number=number, repeat=5, globals=names))


def main():
    name, text = chart_text()
    score = Score.from_str(text)
    bar = Fraction(7, 2)
    score.get_time(bar)
    print(f"chart {name}: {score.note_count()} notes, {score.event_count()} events")
    print(f"get_time(Fraction) cached: {rate('score.get_time(bar)', 500_000, score=score, bar=bar):>12,.0f} calls/s")
    print(f"get_time('7/2') cached:    {rate('score.get_time(t)', 500_000, score=score, t='7/2'):>12,.0f} calls/s")
    print(f"get_time(3.5) cached:      {rate('score.get_time(t)', 500_000, score=score, t=3.5):>12,.0f} calls/s")
    bars = [Fraction(k, 7) for k in range(200_000)]
    seconds = min(timeit.repeat("for b in bars: fresh.get_time(b)", setup="fresh = Score.from_str(text)", number=1,
                                repeat=3, globals={"Score": Score, "text": text, "bars": bars}))
    print(f"get_time distinct bars:    {len(bars) / seconds:>12,.0f} calls/s")
    print(f"note_count():              {rate('score.note_count()', 500_000, score=score):>12,.0f} calls/s")
    count = score.event_count()
    per_call = rate("score.events()", 2_000, score=score)
    print(f"events() ({count} events):    {per_call:>12,.0f} calls/s ({per_call * count:,.0f} events/s)")


if __name__ == "__main__":
    main()
