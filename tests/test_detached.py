"""Calls that build new objects from a file detach from the interpreter while
they work: another thread runs Python meanwhile. A reader blocked on a FIFO is
released only by Python code in the main thread, which could not run if the
reader kept its thread attached; a writer process unblocks it after a while
so that such a failure ends the test instead of hanging it."""
import os
import subprocess
import threading
import time

import pytest

import vorlia_scores_rs as vs
from conftest import needs_raster

SUS = '#TITLE "from the main thread"\n#BPM01: 120\n#00008: 01\n#00012: 11\n'
FALLBACK = '#TITLE "from the fallback writer"\n'
JSON = '{"NoteList": []}'


def read_through_fifo(tmp_path, call, content):
    fifo = tmp_path / "chart"
    os.mkfifo(fifo)
    result = {}
    worker = threading.Thread(target=lambda: result.setdefault("value", call(str(fifo))))
    fallback = subprocess.Popen(["sh", "-c", f"sleep 30; printf '%s' '{FALLBACK}' > '{fifo}'"])
    try:
        worker.start()
        deadline = time.monotonic() + 10
        while True:
            try:
                descriptor = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
                break
            except OSError:  # no reader yet
                assert time.monotonic() < deadline, "the reader never opened the FIFO while Python ran"
                time.sleep(0.01)
        os.set_blocking(descriptor, True)
        with os.fdopen(descriptor, "w", encoding="utf-8") as writer:
            writer.write(content)
        worker.join(60)
    finally:
        fallback.kill()
        fallback.wait()
    return result["value"]


@pytest.mark.parametrize("call", [vs.Score.open, vs.Score.open_sus])
def test_readers(tmp_path, call):
    score = read_through_fifo(tmp_path, call, SUS)
    assert score.title() == "from the main thread"


def test_json_reader(tmp_path):
    assert read_through_fifo(tmp_path, vs.Score.open_json, JSON).note_count() == 0


@pytest.mark.parametrize("call", [vs.sus_to_svg, vs.score_to_svg])
def test_one_call_functions(tmp_path, call):
    assert "from the main thread" in read_through_fifo(tmp_path, call, SUS)


@needs_raster
def test_one_call_raster(tmp_path):
    assert read_through_fifo(tmp_path, vs.sus_to_png, SUS).startswith(b"\x89PNG")


def test_drawing_runs_detached_while_it_holds_its_borrows():
    """Drawing.svg draws detached: the main thread runs Python while the other
    thread draws. Its evidence is the drawing's borrow, which the draw holds
    and the str made afterwards does not: a thread that kept the interpreter
    while drawing would never let the main thread see it."""
    bars = "".join(f"#{bar:03d}12: 14141414\n#{bar:03d}13: 00140014\n" for bar in range(300))
    drawing = vs.Drawing(score=vs.Score.from_str("#BPM01: 120\n#00008: 01\n" + bars))
    stop = threading.Event()
    refused = []

    def draw():
        while not stop.is_set():
            try:
                drawing.svg()
            except RuntimeError:  # the main thread was reading the drawing
                pass

    worker = threading.Thread(target=draw)
    worker.start()
    try:
        deadline = time.monotonic() + 20
        while not refused and time.monotonic() < deadline:
            try:
                drawing.lane_width
            except RuntimeError as error:
                refused.append(str(error))
            time.sleep(0.0002)  # lets the worker take the interpreter
    finally:
        stop.set()
        worker.join()
    assert refused == ["Already mutably borrowed"]
