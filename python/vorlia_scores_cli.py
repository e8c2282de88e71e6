"""The vorlia-scores command: draws charts to files and prints what a chart holds.

    vorlia-scores draw CHART... [-o DIR] [--format svg|png|jpg] [--lyric FILE] [--rebase FILE]
                               [--skill] [--theme readable | --no-theme] [--style-sheet FILE]
                               [--note-host DIR] [--note-extension EXT] [-j N]
    vorlia-scores info CHART... [--json]

Also runs as `python3 -m vorlia_scores_cli`. Exit status: 0 when every chart succeeded, 1 when
any failed (each failure is reported on stderr with its path, and the others go on), 2 for a
usage error.
"""
import argparse
import concurrent.futures
import json
import os
import pathlib
import sys

import vorlia_scores_rs as vs

FORMATS = ("svg", "png", "jpg")
THEMES = ("readable",)
# Below this many charts a progress bar only flickers.
PROGRESS_MIN_CHARTS = 4


def installed_asset(relative, kind):
    """The module's installed asset, or the repository's own when running from a build tree."""
    candidates = [
        pathlib.Path(vs.__file__).resolve().parent / "vorlia_scores_rs_assets" / relative,
        pathlib.Path(__file__).resolve().parent.parent / "assets" / relative,
    ]
    for candidate in candidates:
        if candidate.exists():
            return candidate
    raise FileNotFoundError(f"{kind} not found; looked for "
                            + " and ".join(str(c) for c in candidates))


def theme_path(name):
    assert name in THEMES
    return installed_asset("theme.css", f"theme {name!r}")


def notes_path():
    return installed_asset("notes", "the note art")


def drawing_function(chart, output_format):
    # The one-call functions read .sus files as SUS and everything else as a chart document.
    reader = "sus" if chart.suffix.lower() == ".sus" else "score"
    return getattr(vs, f"{reader}_to_{output_format}")


def describe(error):
    text = f"{type(error).__name__}: {error}"
    for note in getattr(error, "__notes__", ()):
        text += f"\n  {note}"
    return text


class Progress:
    """A one-line bar on stderr, redrawn as charts finish; silent when off."""

    def __init__(self, total, enabled):
        self.total = total
        self.done = 0
        self.enabled = enabled

    def clear(self):
        if self.enabled:
            sys.stderr.write("\r\x1b[K")

    def step(self, name):
        self.done += 1
        if not self.enabled:
            return
        width = 30
        filled = width * self.done // self.total
        line = f"[{'#' * filled}{'-' * (width - filled)}] {self.done}/{self.total} {name}"
        # A line that wraps could not be redrawn in place.
        try:
            columns = os.get_terminal_size(sys.stderr.fileno()).columns
        except OSError:
            columns = 0
        if columns > 1:  # a terminal that reports no size gets the whole line
            line = line[:columns - 1]
        sys.stderr.write(f"\r\x1b[K{line}")
        if self.done == self.total:
            sys.stderr.write("\n")
        sys.stderr.flush()

    def report(self, message):
        """Writes a message on its own lines, then the bar again below it."""
        self.clear()
        print(message, file=sys.stderr, flush=True)


def read_option_file(parser, option, path):
    if path is None:
        return None
    try:
        return pathlib.Path(path).read_text(encoding="utf-8")
    except (OSError, UnicodeDecodeError) as error:
        parser.error(f"{option} {path}: {error}")


def run_draw(parser, arguments):
    charts = [pathlib.Path(chart) for chart in arguments.charts]
    output = pathlib.Path(arguments.output)
    targets = [output / f"{chart.stem}.{arguments.format}" for chart in charts]
    # Two charts with the same stem would silently overwrite each other's drawing.
    seen = {}
    for chart, target in zip(charts, targets):
        if target in seen:
            parser.error(f"{seen[target]} and {chart} would both be drawn to {target}")
        seen[target] = chart

    options = {"skill": arguments.skill}
    options["lyric_content"] = read_option_file(parser, "--lyric", arguments.lyric)
    options["rebase_json"] = read_option_file(parser, "--rebase", arguments.rebase)
    # A given host is passed as given: an SVG viewer resolves a relative folder against the SVG
    # file, the raster back end against the current folder.
    options["note_host"] = arguments.note_host
    options["note_asset_extension"] = arguments.note_extension
    if arguments.note_host is None:
        try:
            notes = notes_path()
        except OSError as error:
            parser.error(str(error))
        # A file URI keeps a folder with spaces, '#' or '%' in its name resolvable from an SVG
        # opened anywhere; the raster back end reads a plain local path.
        options["note_host"] = notes.as_uri() if arguments.format == "svg" else str(notes)
        options["note_asset_extension"] = arguments.note_extension or "svg"
    theme = arguments.theme
    if theme is None and arguments.style_sheet is None and not arguments.no_theme:
        theme = "readable"
    sheets = []
    if theme is not None:
        try:
            sheets.append(theme_path(theme).read_text(encoding="utf-8"))
        except OSError as error:
            parser.error(str(error))
    if arguments.style_sheet is not None:
        sheets.append(read_option_file(parser, "--style-sheet", arguments.style_sheet))
    if sheets:
        options["style_sheet"] = "\n".join(sheets)
    try:
        output.mkdir(parents=True, exist_ok=True)
    except OSError as error:
        parser.error(f"-o {output}: {error}")

    def draw(chart, target):
        drawn = drawing_function(chart, arguments.format)(str(chart), **options)
        if isinstance(drawn, str):
            target.write_text(drawn, encoding="utf-8")
        else:
            target.write_bytes(drawn)

    progress = Progress(len(charts), sys.stderr.isatty() and len(charts) >= PROGRESS_MIN_CHARTS)
    failed = 0
    # The one-call functions release the interpreter while they read and draw, so threads
    # run them side by side.
    with concurrent.futures.ThreadPoolExecutor(max_workers=arguments.jobs) as pool:
        futures = {pool.submit(draw, chart, target): chart for chart, target in zip(charts, targets)}
        for future in concurrent.futures.as_completed(futures):
            chart = futures[future]
            error = future.exception()
            if error is not None:
                failed += 1
                progress.report(f"{chart}: {describe(error)}")
            progress.step(chart.name)
    return 1 if failed else 0


def chart_info(path):
    score = vs.Score.open(path)
    events = score.events()
    # The module lists events but not notes, so the duration runs to the last event's bar
    # (tempo, bar length, speed, section or text change); 0 for a chart without events.
    last_bar = max((event.bar for event in events), key=float, default=None)
    duration = float(score.get_time(last_bar)) if last_bar is not None else 0.0
    return {
        "path": path,
        "title": score.title(),
        "artist": score.artist(),
        "difficulty": score.difficulty(),
        "notes": score.note_count(),
        "events": score.event_count(),
        "duration": round(duration, 3),
    }


def quoted(text):
    # Quotes keep spaces visible; any script prints as itself, and only quotes, backslashes and
    # control characters are escaped, so each chart stays on one line.
    return json.dumps(text, ensure_ascii=False)


def run_info(arguments):
    failed = 0
    found = []
    for path in arguments.charts:
        try:
            info = chart_info(path)
        except Exception as error:
            failed += 1
            print(f"{path}: {describe(error)}", file=sys.stderr, flush=True)
            continue
        if arguments.json:
            found.append(info)
        else:
            print(f"{path}: title={quoted(info['title'])} artist={quoted(info['artist'])} "
                  f"difficulty={quoted(info['difficulty'])} notes={info['notes']} "
                  f"events={info['events']} duration={info['duration']:.2f}s", flush=True)
    if arguments.json:
        json.dump(found, sys.stdout, ensure_ascii=False, indent=2)
        sys.stdout.write("\n")
    return 1 if failed else 0


def positive_int(text):
    value = int(text)
    if value < 1:
        raise argparse.ArgumentTypeError(f"must be at least 1, not {value}")
    return value


def parser():
    top = argparse.ArgumentParser(prog="vorlia-scores", description=__doc__.splitlines()[0])
    top.add_argument("--version", action="version", version=f"%(prog)s {vs.__version__}")
    commands = top.add_subparsers(dest="command", required=True, metavar="COMMAND")

    draw = commands.add_parser("draw", help="draw charts to SVG, PNG or JPEG files",
                               description="Draws each chart to DIR/<chart stem>.<format>. A .sus "
                               "chart is read as SUS, any other as a chart JSON document.")
    draw.add_argument("charts", nargs="+", metavar="CHART")
    draw.add_argument("-o", "--output", metavar="DIR", default=".",
                      help="folder for the drawings, made when missing (default: the current folder)")
    draw.add_argument("--format", choices=FORMATS, default="svg",
                      help="png and jpg need a module built with the raster back end (default: svg)")
    draw.add_argument("--lyric", metavar="FILE", help="lyric text drawn on every chart")
    draw.add_argument("--rebase", metavar="FILE", help="rebase JSON applied to every chart")
    draw.add_argument("--skill", action="store_true", help="mark the skill sections")
    sheets = draw.add_mutually_exclusive_group()
    sheets.add_argument("--theme", choices=THEMES,
                        help="style sheet installed with the module (default: readable, unless "
                        "--style-sheet is given)")
    sheets.add_argument("--no-theme", action="store_true",
                        help="draw with the module's own colours, without the installed theme")
    draw.add_argument("--style-sheet", metavar="FILE",
                      help="CSS file passed as style_sheet, after the theme when --theme is given "
                      "(replaces the default theme otherwise)")
    draw.add_argument("--note-host", metavar="DIR",
                      help="folder (or URL) of the note images, used as given (default: the note "
                      "art installed with the module)")
    draw.add_argument("--note-extension", metavar="EXT",
                      help="file extension of the note images (default: svg for the installed "
                      "art, the module's png for a --note-host)")
    draw.add_argument("-j", "--jobs", type=positive_int, metavar="N",
                      default=os.process_cpu_count() or 1,
                      help="charts drawn at once (default: the number of CPUs)")

    info = commands.add_parser("info", help="print title, artist, difficulty, counts and duration",
                               description="Prints one line per chart: title, artist, difficulty, "
                               "note and event counts, and the duration in seconds up to the last "
                               "event (tempo, bar length, speed, section or text change).")
    info.add_argument("charts", nargs="+", metavar="CHART")
    info.add_argument("--json", action="store_true", help="print a JSON list of objects instead")
    return top


def main(argv=None):
    command_line = parser()
    arguments = command_line.parse_args(argv)
    if arguments.command == "draw":
        return run_draw(command_line, arguments)
    return run_info(arguments)


if __name__ == "__main__":
    sys.exit(main())
