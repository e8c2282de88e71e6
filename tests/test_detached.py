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
