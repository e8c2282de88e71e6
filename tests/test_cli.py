"""The vorlia-scores command (python/vorlia_scores_cli.py), run as `python3 -m vorlia_scores_cli`
in a subprocess against the module under test."""
import fcntl
import html
import json
import os
import pathlib
import pty
import re
import shutil
import struct
import subprocess
import sys
import termios
import urllib.request

import pytest
import vorlia_scores_rs as vs

from conftest import CHARTS, close, needs_raster, note_centres, real_charts, without_raster

ROOT = pathlib.Path(__file__).resolve().parents[1]
EXAMPLES = ROOT / "examples"
LANTERNS = EXAMPLES / "lanterns.sus"
HARBOUR = EXAMPLES / "harbour_lights.json"
THEME = ROOT / "assets" / "theme.css"
# The note art the command finds: the module's own, or the repository's beside a build tree.
INSTALLED_NOTES = pathlib.Path(vs.__file__).resolve().parent / "vorlia_scores_rs_assets" / "notes"
NOTES = INSTALLED_NOTES if INSTALLED_NOTES.is_dir() else ROOT / "assets" / "notes"
ART = {"note_host": NOTES.as_uri(), "note_asset_extension": "svg"}
READABLE = THEME.read_text(encoding="utf-8")
EXTRA = ".title { fill: #123456; }\n"
TAP_BLUE = (41, 182, 246)
REBASE = '{"offset": 0.5, "events": [{"bar": 0, "bpm": 150}], "meta": {"title": "Lanterns (150)"}}'
MAGIC = {"svg": b"<svg", "png": b"\x89PNG", "jpg": b"\xff\xd8"}


def environment():
    # The module under test wherever it was imported from, and the command beside the sources
    # (an installed copy would shadow an edit in the working tree).
    path = [str(pathlib.Path(vs.__file__).resolve().parent), str(ROOT / "python")]
    return {**os.environ, "PYTHONPATH": os.pathsep.join(path)}


def run(*arguments, cwd=None):
    return subprocess.run([sys.executable, "-m", "vorlia_scores_cli", *map(str, arguments)],
                          env=environment(), cwd=cwd, capture_output=True, text=True, check=False)


@pytest.mark.parametrize("output_format", [
    "svg",
    pytest.param("png", marks=needs_raster),
    pytest.param("jpg", marks=needs_raster),
])
def test_draw_writes_one_file_per_chart(tmp_path, output_format):
    result = run("draw", LANTERNS, HARBOUR, "-o", tmp_path / "out", "--format", output_format)
    assert (result.returncode, result.stdout, result.stderr) == (0, "", "")
    written = sorted(path.name for path in (tmp_path / "out").iterdir())
    assert written == [f"harbour_lights.{output_format}", f"lanterns.{output_format}"]
    for name in written:
        assert (tmp_path / "out" / name).read_bytes().startswith(MAGIC[output_format])


def test_draw_defaults_to_the_current_folder(tmp_path):
    result = run("draw", LANTERNS, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert [path.name for path in tmp_path.iterdir()] == ["lanterns.svg"]


@pytest.mark.parametrize("chart", [LANTERNS, HARBOUR], ids=lambda chart: chart.name)
@pytest.mark.parametrize("arguments, options", [
    ([], {**ART, "style_sheet": READABLE}),
    (["--skill"], {**ART, "style_sheet": READABLE, "skill": True}),
    (["--lyric", EXAMPLES / "lanterns.lyric"],
     {**ART, "style_sheet": READABLE, "lyric_content": (EXAMPLES / "lanterns.lyric").read_text()}),
    (["--rebase", "rebase.json"], {**ART, "style_sheet": READABLE, "rebase_json": REBASE}),
    (["--theme", "readable"], {**ART, "style_sheet": READABLE}),
    (["--note-host", "art", "--note-extension", "svg"],
     {"note_host": "art", "note_asset_extension": "svg", "style_sheet": READABLE}),
    (["--note-host", "https://cdn.example/notes"], {"note_host": "https://cdn.example/notes", "style_sheet": READABLE}),
    (["--note-extension", "png"], {**ART, "note_asset_extension": "png", "style_sheet": READABLE}),
    (["--no-theme"], ART),
    (["--style-sheet", "extra.css"], {**ART, "style_sheet": EXTRA}),
    (["--no-theme", "--style-sheet", "extra.css"], {**ART, "style_sheet": EXTRA}),
    (["--theme", "readable", "--style-sheet", "extra.css"], {**ART, "style_sheet": READABLE + "\n" + EXTRA}),
    (["--skill", "--lyric", EXAMPLES / "harbour_lights.lyric", "--theme", "readable", "-j", "1"],
     {**ART, "skill": True, "lyric_content": (EXAMPLES / "harbour_lights.lyric").read_text(),
      "style_sheet": READABLE}),
], ids=["plain", "skill", "lyric", "rebase", "theme", "note-host", "note-host-alone", "note-extension",
        "no-theme", "style-sheet", "no-theme-style-sheet", "theme-and-style-sheet", "combined"])
def test_draw_passes_its_options_to_the_one_call_function(tmp_path, chart, arguments, options):
    """The file holds exactly what the one-call function draws with the matching options."""
    (tmp_path / "rebase.json").write_text(REBASE, encoding="utf-8")
    (tmp_path / "extra.css").write_text(EXTRA, encoding="utf-8")
    result = run("draw", chart, *arguments, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    drawn = (tmp_path / f"{chart.stem}.svg").read_text(encoding="utf-8")
    function = vs.sus_to_svg if chart.suffix == ".sus" else vs.score_to_svg
    assert drawn == function(str(chart), **options)


def note_addresses(svg):
    addresses = {html.unescape(address) for address in re.findall(r'<image href="([^"]*)"', svg)}
    # The jacket stays on the module's placeholder host; every other image is note art.
    return {address for address in addresses if "/thumbnail/" not in address}


def test_default_drawing_points_at_note_art_that_exists(tmp_path):
    assert run("draw", LANTERNS, HARBOUR, "-o", tmp_path).returncode == 0
    for chart in ("lanterns", "harbour_lights"):
        addresses = note_addresses((tmp_path / f"{chart}.svg").read_text(encoding="utf-8"))
        assert addresses and all(address.startswith(NOTES.as_uri() + "/") for address in addresses)
        assert all(pathlib.Path(urllib.request.url2pathname(address[len("file://"):])).is_file()
                   for address in addresses), addresses


# Loads each address as an <img> from a page beside the SVG, so it resolves the way the SVG's
# own <image> does, and writes back the width each one loaded with (0 for a broken one).
PROBE = """<!DOCTYPE html><pre id="loaded"></pre><script>
Promise.all(ADDRESSES.map(address => new Promise(done => {
  const image = new Image();
  image.onload = () => done([address, image.naturalWidth]);
  image.onerror = () => done([address, 0]);
  image.src = address;
}))).then(loaded => { document.getElementById("loaded").textContent = JSON.stringify(loaded); });
</script>"""


@pytest.mark.skipif(shutil.which("chromium") is None, reason="chromium is not installed")
def test_every_note_image_of_a_default_drawing_loads_in_chromium(tmp_path):
    # A folder name a browser would misread if the command wrote paths instead of addresses.
    output = tmp_path / "drawn #1 %20"
    assert run("draw", LANTERNS, "-o", output).returncode == 0
    addresses = sorted(note_addresses((output / "lanterns.svg").read_text(encoding="utf-8")))
    probe = output / "probe.html"
    probe.write_text(PROBE.replace("ADDRESSES", json.dumps(addresses)), encoding="utf-8")
    result = subprocess.run(
        [shutil.which("chromium"), "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         f"--user-data-dir={tmp_path / 'profile'}", "--virtual-time-budget=10000", "--dump-dom",
         probe.as_uri()],
        capture_output=True, text=True, timeout=120,
        # The browser runs without the sanitizer that the module's tests may preload.
        env={name: value for name, value in os.environ.items() if name != "LD_PRELOAD"})
    assert result.returncode == 0, result.stderr[-2000:]
    loaded = json.loads(html.unescape(re.search(r'<pre id="loaded">(.*?)</pre>', result.stdout, re.S)[1]))
    assert [address for address, _ in loaded] == addresses and len(addresses) > 3
    assert [address for address, width in loaded if width == 0] == []


@needs_raster
@pytest.mark.parametrize("output_format", ["png", "jpg"])
def test_raster_default_draws_the_note_art(tmp_path, output_format):
    Image = pytest.importorskip("PIL.Image", exc_type=ImportError)
    assert run("draw", LANTERNS, "-o", tmp_path, "--format", output_format).returncode == 0
    taps = note_centres(vs.sus_to_svg(str(LANTERNS), **ART, style_sheet=READABLE), 2)
    image = Image.open(tmp_path / f"lanterns.{output_format}").convert("RGB")
    assert taps and all(close(image.getpixel(tap), TAP_BLUE, 60) for tap in taps)


def test_draw_reports_each_failing_chart_and_draws_the_others(tmp_path):
    missing = tmp_path / "missing.sus"
    broken = tmp_path / "broken.json"
    broken.write_text("{not json", encoding="utf-8")
    result = run("draw", LANTERNS, missing, broken, HARBOUR, "-o", tmp_path / "out", "-j", "2")
    assert result.returncode == 1
    assert sorted(path.name for path in (tmp_path / "out").iterdir()) == ["harbour_lights.svg", "lanterns.svg"]
    lines = result.stderr.splitlines()
    assert f"{missing}: FileNotFoundError: Failed to open score: No such file or directory (os error 2)" in lines
    assert any(line.startswith(f"{broken}: OSError: Failed to open score: ") for line in lines), lines
    assert not any(str(LANTERNS) in line or str(HARBOUR) in line for line in lines)


@without_raster
@pytest.mark.parametrize("output_format", ["png", "jpg"])
def test_raster_formats_fail_per_chart_without_the_raster_back_end(tmp_path, output_format):
    result = run("draw", LANTERNS, HARBOUR, "-o", tmp_path, "--format", output_format)
    assert result.returncode == 1
    assert list(tmp_path.iterdir()) == []
    # Indented lines are the notes the module adds to its error.
    reported = [line.split(": ")[:2] for line in result.stderr.splitlines() if not line.startswith("  ")]
    assert sorted(reported) == [[str(HARBOUR), "RuntimeError"], [str(LANTERNS), "RuntimeError"]]


@pytest.mark.parametrize("arguments, message", [
    ([], "required: COMMAND"),
    (["paint", LANTERNS], "invalid choice: 'paint'"),
    (["draw"], "required: CHART"),
    (["info"], "required: CHART"),
    (["draw", LANTERNS, "--format", "gif"], "invalid choice: 'gif'"),
    (["draw", LANTERNS, "--theme", "dark"], "invalid choice: 'dark'"),
    (["draw", LANTERNS, "-j", "0"], "must be at least 1"),
    (["draw", LANTERNS, "-j", "two"], "invalid positive_int value"),
    (["draw", LANTERNS, "--lyric", "no-such.lyric"], "--lyric no-such.lyric: "),
    (["draw", LANTERNS, "--rebase", "no-such.json"], "--rebase no-such.json: "),
    (["draw", LANTERNS, "--style-sheet", "no-such.css"], "--style-sheet no-such.css: "),
    (["draw", LANTERNS, "--theme", "readable", "--no-theme"], "not allowed with argument --theme"),
    (["draw", LANTERNS, "sub/lanterns.sus"], "would both be drawn to"),
], ids=["no-command", "unknown-command", "draw-no-chart", "info-no-chart", "format", "theme",
        "jobs-zero", "jobs-text", "lyric-missing", "rebase-missing", "style-sheet-missing",
        "theme-and-no-theme", "same-stem"])
def test_usage_errors_exit_2_before_drawing(tmp_path, arguments, message):
    result = run(*arguments, cwd=tmp_path)
    assert result.returncode == 2
    assert result.stderr.startswith("usage: vorlia-scores")
    assert message in result.stderr
    assert list(tmp_path.iterdir()) == []


def test_info_prints_one_line_per_chart():
    result = run("info", "lanterns.sus", "harbour_lights.json", cwd=EXAMPLES)
    assert (result.returncode, result.stderr) == (0, "")
    assert result.stdout.splitlines() == [
        'lanterns.sus: title="Lanterns over the River" artist="vorlia examples" difficulty="EXPERT" '
        "notes=46 events=11 duration=10.67s",
        'harbour_lights.json: title="Harbour Lights" artist="vorlia examples" difficulty="master" '
        "notes=23 events=5 duration=9.86s",
    ]


def test_info_prints_titles_as_text(tmp_path):
    document = json.loads(HARBOUR.read_text(encoding="utf-8"))
    document["userCustomMusicScoreInfoJson"] = json.dumps(
        {"title": '芥川\u3000"龍之介"', "artist": "O'Brien\tBand"}, ensure_ascii=False)
    chart = tmp_path / "chart.json"
    chart.write_text(json.dumps(document, ensure_ascii=False), encoding="utf-8")
    result = run("info", chart.name, cwd=tmp_path)
    assert (result.returncode, result.stderr) == (0, "")
    assert result.stdout == ('chart.json: title="芥川\u3000\\"龍之介\\"" artist="O\'Brien\\tBand" '
                             'difficulty="master" notes=23 events=5 duration=9.86s\n')


def test_info_json_matches_the_score_and_skips_failures(tmp_path):
    missing = tmp_path / "missing.json"
    result = run("info", "--json", LANTERNS, missing, HARBOUR)
    assert result.returncode == 1
    assert result.stderr.startswith(f"{missing}: FileNotFoundError: ")
    found = json.loads(result.stdout)
    assert [entry["path"] for entry in found] == [str(LANTERNS), str(HARBOUR)]
    for entry in found:
        score = vs.Score.open(entry["path"])
        assert (entry["title"], entry["artist"], entry["difficulty"], entry["notes"], entry["events"]) == (
            score.title(), score.artist(), score.difficulty(), score.note_count(), score.event_count())


def run_on_terminal(*arguments, cwd, columns=0):
    """Runs the command with stderr on a pseudo-terminal of that width (0: one that reports no
    size); returns (exit status, what it showed)."""
    controller, terminal = pty.openpty()
    fcntl.ioctl(terminal, termios.TIOCSWINSZ, struct.pack("HHHH", 24 if columns else 0, columns, 0, 0))
    process = subprocess.Popen([sys.executable, "-m", "vorlia_scores_cli", *map(str, arguments)],
                               env=environment(), cwd=cwd, stdout=subprocess.DEVNULL, stderr=terminal)
    os.close(terminal)
    shown = b""
    while True:
        try:
            chunk = os.read(controller, 4096)
        except OSError:  # EIO: the command closed the terminal
            break
        if not chunk:
            break
        shown += chunk
    os.close(controller)
    return process.wait(), shown.decode()


@pytest.mark.parametrize("count, terminal, shown", [
    (5, True, True),
    (3, True, False),
    (5, False, False),
], ids=["many-on-terminal", "few-on-terminal", "many-piped"])
def test_progress_bar_only_on_a_terminal_for_more_than_three_charts(tmp_path, count, terminal, shown):
    charts = []
    for number in range(count):
        chart = tmp_path / f"chart{number}.sus"
        chart.write_text(LANTERNS.read_text(encoding="utf-8"), encoding="utf-8")
        charts.append(chart.name)
    if terminal:
        status, stderr = run_on_terminal("draw", *charts, "-o", "out", cwd=tmp_path)
    else:
        result = run("draw", *charts, "-o", "out", cwd=tmp_path)
        status, stderr = result.returncode, result.stderr
    assert status == 0
    assert len(list((tmp_path / "out").iterdir())) == count
    assert (f"] {count}/{count} " in stderr) == shown
    if not shown:
        assert stderr == ""


def test_progress_bar_keeps_failures_readable(tmp_path):
    charts = [f"missing{number}.sus" for number in range(4)]
    status, shown = run_on_terminal("draw", *charts, "-o", "out", "-j", "1", cwd=tmp_path)
    assert status == 1
    # Each report starts on a cleared line, so the bar never runs into it.
    for chart in charts:
        assert f"\r\x1b[K{chart}: FileNotFoundError" in shown
    assert "] 4/4 " in shown


def test_progress_bar_fits_the_terminal(tmp_path):
    charts = [f"{'long-name-' * 8}{number}.sus" for number in range(4)]
    for chart in charts:
        (tmp_path / chart).write_text(LANTERNS.read_text(encoding="utf-8"), encoding="utf-8")
    status, shown = run_on_terminal("draw", *charts, "-o", "out", cwd=tmp_path, columns=50)
    assert status == 0
    bars = [piece.rstrip("\r\n") for piece in shown.split("\r\x1b[K") if piece]
    assert len(bars) == 4 and bars[-1].startswith("[" + "#" * 30 + "] 4/4 long-name-")
    assert max(map(len, bars)) == 49


def test_version():
    result = run("--version")
    assert (result.returncode, result.stdout) == (0, f"vorlia-scores {vs.__version__}\n")


@pytest.mark.skipif(not CHARTS.is_dir(), reason="shared charts not present")
def test_draw_and_info_on_every_real_chart(tmp_path):
    charts = real_charts("sus") + real_charts("json")
    # The two kinds share their stems (01.sus, 01.json), so each goes to its own folder.
    for kind in ("sus", "json"):
        result = run("draw", *real_charts(kind), "-o", tmp_path / kind, "-j", "2")
        assert (result.returncode, result.stderr) == (0, "")
        assert sorted(path.name for path in (tmp_path / kind).iterdir()) == sorted(
            f"{chart.stem}.svg" for chart in real_charts(kind))
    result = run("info", "--json", *charts)
    assert result.returncode == 0, result.stderr
    for entry in json.loads(result.stdout):
        score = vs.Score.open(entry["path"])
        assert entry["notes"] == score.note_count()
        assert 0 <= entry["duration"] < 600
