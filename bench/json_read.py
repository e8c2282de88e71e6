"""Reading chart JSON into a finished Score, against json.loads of the same text.

Run with the module on the path, for example
    PYTHONPATH=build/test python3 bench/json_read.py
The target: Score.from_json takes at most half the time of json.loads.
"""
import json
import pathlib
import timeit

from vorlia_scores_rs import Score

CHARTS = pathlib.Path(__file__).resolve().parents[2] / "shared" / "charts" / "json"


def generated_chart(count):
    """A pretty-printed chart in the shape of the real ones: taps, flicks,
    criticals and slides with relay points, tempo and speed changes."""
    events = [
        {"id": i, "eventType": i % 2, "ticks": i * 7680, "changeValue": 1.0 if i % 2 else 150.0}
        for i in range(40)
    ]
    events.append({"id": 99, "eventType": 3, "ticks": 0, "changeValue": "4/4"})
    notes = []
    for i in range(count):
        kind = i % 10
        lane = (i * 7) % 11
        in_slide = kind >= 6
        step = kind - 6
        base_type = 3 if kind == 1 else (2 if step == 0 else 1 if step == 3 else 5) if in_slide else 1
        notes.append({
            "$id": str(i + 100),
            "id": i,
            "ticks": i * 120,
            "laneStart": lane,
            "laneEnd": lane + 1,
            "category": 0,
            "type": 1 if kind == 2 else 0,
            "speedRatio": 1.0,
            "noteLineType": 0,
            "noteBaseType": base_type,
            "previousConnectionId": i - 1 if in_slide and step > 0 else -1,
            "nextConnectionId": i + 1 if in_slide and step < 3 else -1,
            "direction": 1 if kind == 1 else 0,
            "isSkip": step != 1,
            "IsSingle": not in_slide,
        })
    return json.dumps({"MusicScoreEventDataList": events, "NoteList": notes}, indent=2)


def best_seconds(function, text):
    timer = timeit.Timer(lambda: function(text))
    number, _ = timer.autorange()
    return min(timer.repeat(repeat=7, number=number)) / number


def measure(name, text):
    score = Score.from_json(text)
    ours = best_seconds(Score.from_json, text)
    theirs = best_seconds(json.loads, text)
    ratio = ours / theirs
    verdict = "ok" if ratio <= 0.5 else "ABOVE TARGET"
    print(f"{name:<24} {len(text):>9,} bytes {score.note_count():>6} notes   "
          f"Score.from_json {ours * 1e3:8.3f} ms   json.loads {theirs * 1e3:8.3f} ms   "
          f"ratio {ratio:5.2f} ({verdict})")
    return ratio


def main():
    inputs = []
    if CHARTS.is_dir():
        largest = max(CHARTS.glob("*.json"), key=lambda path: path.stat().st_size, default=None)
        if largest is not None:
            inputs.append((largest.name, largest.read_text(encoding="utf-8")))
    else:
        print(f"{CHARTS} not present; generated charts only")
    inputs.append(("generated, 3000 notes", generated_chart(3000)))
    inputs.append(("generated, 10000 notes", generated_chart(10000)))
    ratios = [measure(name, text) for name, text in inputs]
    print(f"worst ratio {max(ratios):.2f} (target 0.50)")


if __name__ == "__main__":
    main()
