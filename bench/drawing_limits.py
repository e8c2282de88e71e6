"""Time and peak memory of Drawing.svg() on charts that reach the document size limit and on the real charts
with the largest documents: time to the refusal or to the finished str, peak RSS growth during the call, and
the document's size in UTF-8 bytes.

Every case runs in a child process of its own; the peak is the process's high-water mark, reset just before
the call, so reading the chart does not count. The first call also fills the score's timing caches (a few
MiB at most); "again" draws the same Drawing a second time. The str of a document takes two bytes a
character, the default style sheet naming Japanese fonts, so a finished call holds about twice the
document's size. Real charts come from ../shared/charts when present.

Usage: python3 bench/drawing_limits.py
"""
import json
import pathlib
import subprocess
import sys
import time

CHARTS = pathlib.Path(__file__).resolve().parents[2] / "shared" / "charts"
BAR_TICKS = 4 * 480
MIB = 1 << 20


def far_note_chart(tempos):
    """A small chart JSON: one note at bar 99,999 and `tempos` tempo changes in the first bars."""
    note = {"id": 1, "ticks": 99_999 * BAR_TICKS, "laneStart": 2, "laneEnd": 3, "noteBaseType": 1}
    events = [{"ticks": k * 120, "eventType": 0, "changeValue": 120 + k % 60} for k in range(tempos)]
    return json.dumps({"ticksPerBeat": 480, "NoteList": [note], "MusicScoreEventDataList": events},
                      separators=(",", ":"))


def status(field):
    for line in pathlib.Path("/proc/self/status").read_text().splitlines():
        if line.startswith(field + ":"):
            return int(line.split()[1]) * 1024
    raise KeyError(field)


def measured_call(drawing):
    """Seconds, peak RSS growth, document bytes (0 when refused) and the refusal message of one call."""
    import gc

    gc.collect()
    pathlib.Path("/proc/self/clear_refs").write_text("5")  # resets the high-water mark
    base = status("VmRSS")
    start = time.perf_counter()
    try:
        svg, refusal = drawing.svg(), None
    except ValueError as error:
        svg, refusal = None, str(error)
    seconds = time.perf_counter() - start
    growth = status("VmHWM") - base
    size = len(svg.encode()) if svg is not None else 0
    return {"seconds": seconds, "growth": growth, "size": size, "refusal": refusal}


def child(case):
    from vorlia_scores_rs import Drawing, Score

    kind, value = case.split(":", 1)
    score = Score.load(far_note_chart(int(value))) if kind == "far" else Score.open(value)
    drawing = Drawing(score=score)
    first = measured_call(drawing)
    again = measured_call(drawing) if first["refusal"] is None else None
    print(json.dumps({"first": first, "again": again}))


def run(label, case):
    result = subprocess.run([sys.executable, __file__, "--child", case], capture_output=True, text=True, check=True)
    report = json.loads(result.stdout)
    first, again = report["first"], report["again"]
    if first["refusal"] is not None:
        print(f"{label:<40} refused {first['seconds']:7.3f} s  peak +{first['growth'] / MIB:7.1f} MiB  "
              f"({first['refusal']})")
        return
    size = first["size"]
    print(f"{label:<40} drawn   {first['seconds']:7.3f} s  peak +{first['growth'] / MIB:7.1f} MiB  "
          f"document {size / MIB:7.2f} MiB  peak/document {first['growth'] / size:4.2f}  "
          f"again {again['seconds']:7.3f} s, {again['growth'] / size:4.2f}")


def main():
    if sys.argv[1:2] == ["--child"]:
        child(sys.argv[2])
        return
    for tempos in (800, 200, 50):
        run(f"note at bar 99,999, {tempos} tempos ({len(far_note_chart(tempos)) // 1024} KB)", f"far:{tempos}")
    if CHARTS.is_dir():
        from vorlia_scores_rs import Drawing, Score

        paths = [path for path in CHARTS.glob("*/*") if path.suffix in (".sus", ".json")]
        sizes = {path: len(Drawing(score=Score.open(str(path))).svg()) for path in paths}
        for path in sorted(paths, key=sizes.get)[-4:]:
            run(f"{path.parent.name}/{path.name} ({path.stat().st_size // 1024} KB)", f"chart:{path}")


if __name__ == "__main__":
    main()
