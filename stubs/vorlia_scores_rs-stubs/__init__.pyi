"""Type information for vorlia_scores_rs, the chart reader and drawer.

Parameters take exactly what the module accepts at run time, with two
deliberate narrowings that catch mistakes the module would only report later:

- paths are `str` only: the module refuses path objects (pass `str(path)`);
- lists of texts (`font_paths`, `font_dirs`, what `readlines()` returns) are
  lists or tuples, because a single `str` is refused there although it is a
  sequence of strings.

The dictionaries that the module reads key by key (`music_meta`, a rebase
document) are `TypedDict`s; they exist for type checkers only, so import them
under `typing.TYPE_CHECKING`.
"""

from collections.abc import Sequence
from typing import Any, Protocol, Self, SupportsFloat, SupportsIndex, TypeAlias, TypedDict, final, type_check_only

__version__: str

__all__ = [
    "Fraction",
    "Meta",
    "Event",
    "Score",
    "Lyric",
    "Rebase",
    "Drawing",
    "Raster",
    "RasterWarning",
    "sus_to_svg",
    "sus_to_png",
    "sus_to_jpg",
    "sus_to_jpeg",
    "score_to_svg",
    "score_to_png",
    "score_to_jpg",
    "score_to_jpeg",
]

_TextList: TypeAlias = list[str] | tuple[str, ...]

@type_check_only
class _ReadsText(Protocol):
    """A file-like object whose read() returns the whole text (a file opened in text mode, io.StringIO)."""

    def read(self) -> str: ...

@type_check_only
class _ReadsLines(Protocol):
    """A file-like object without read() whose readlines() returns the lines with their line ends."""

    def readlines(self) -> _TextList: ...

# Content given as text or read from a file-like object.
_Content: TypeAlias = str | _ReadsText | _ReadsLines
# A number that converts to a float: float, int, or anything with __float__ or __index__.
_Real: TypeAlias = SupportsFloat | SupportsIndex
# A bar position: a Fraction, an int, a float (or anything with __float__), or a text such as "3/4" or "0.75".
_BarLike: TypeAlias = Fraction | str | SupportsIndex | SupportsFloat

@type_check_only
class MusicMeta(TypedDict, total=False):
    """The `music_meta` dictionary of the skill and fever overlay; other keys are ignored."""

    skill_score_solo: Sequence[_Real]
    skill_score_multi: Sequence[_Real]
    fever_end_time: _Real
    fever_score: _Real

@type_check_only
class RebaseEvent(TypedDict, total=False):
    """One element of a rebase document's "events"."""

    bar: float
    bpm: float
    barLength: float
    sentenceLength: int
    section: str
    text: str

@type_check_only
class RebaseMeta(TypedDict, total=False):
    """A rebase document's "meta": fills the fields that the chart leaves unset."""

    title: str | float
    subtitle: str | float
    artist: str | float
    genre: str | float
    designer: str | float
    difficulty: str | float
    playlevel: str | float
    songid: str | float
    wave: str | float
    waveoffset: str | float
    jacket: str | float
    background: str | float
    movie: str | float
    movieoffset: str | float
    basebpm: str | float

@type_check_only
class RebaseDocument(TypedDict, total=False):
    """A rebase document given as a dictionary (its JSON text has the same keys)."""

    offset: float
    events: list[RebaseEvent] | tuple[RebaseEvent, ...]
    meta: RebaseMeta

@final
class Fraction:
    """An exact bar position, tempo, bar length or time.

    Equality is identity: compare `numerator` and `denominator`, as_integer_ratio()
    or fractions.Fraction(value), or use float().
    """

    def __new__(cls, numerator: SupportsIndex, denominator: SupportsIndex = 1) -> Self: ...
    @property
    def numerator(self) -> int: ...
    @property
    def denominator(self) -> int: ...
    def limit_denominator(self, max_denominator: SupportsIndex | None) -> Fraction: ...
    def as_integer_ratio(self) -> tuple[int, int]: ...
    def __float__(self) -> float: ...

@final
class Meta:
    @property
    def title(self) -> str | None: ...
    @property
    def subtitle(self) -> str | None: ...
    @property
    def artist(self) -> str | None: ...
    @property
    def genre(self) -> str | None: ...
    @property
    def designer(self) -> str | None: ...
    @property
    def difficulty(self) -> str | None: ...
    @property
    def playlevel(self) -> str | None: ...
    @property
    def songid(self) -> str | None: ...
    @property
    def wave(self) -> str | None: ...
    @property
    def waveoffset(self) -> str | None: ...
    @property
    def jacket(self) -> str | None: ...
    @property
    def background(self) -> str | None: ...
    @property
    def movie(self) -> str | None: ...
    @property
    def movieoffset(self) -> float | None: ...
    @property
    def basebpm(self) -> float | None: ...

@final
class Event:
    @property
    def bar(self) -> Fraction: ...
    @property
    def bpm(self) -> Fraction | None: ...
    @property
    def bar_length(self) -> Fraction | None: ...
    @property
    def sentence_length(self) -> int | None: ...
    @property
    def speed(self) -> float | None: ...
    @property
    def section(self) -> str | None: ...
    @property
    def text(self) -> str | None: ...

@final
class Score:
    @staticmethod
    def open(path: str) -> Score: ...
    @staticmethod
    def open_sus(path: str) -> Score: ...
    @staticmethod
    def open_json(path: str) -> Score: ...
    @staticmethod
    def from_str(content: str) -> Score: ...
    @staticmethod
    def from_json(value: dict[str, Any] | _Content) -> Score: ...
    @staticmethod
    def from_dict(dict: dict[str, Any] | _Content) -> Score: ...
    @staticmethod
    def load(value: dict[str, Any] | _Content) -> Score: ...
    @property
    def meta(self) -> Meta: ...
    def set_meta(
        self,
        title: str | None = None,
        artist: str | None = None,
        difficulty: str | None = None,
        playlevel: str | None = None,
        jacket: str | None = None,
        songid: str | None = None,
        subtitle: str | None = None,
    ) -> None: ...
    def note_count(self) -> int: ...
    def event_count(self) -> int: ...
    def title(self) -> str | None: ...
    def artist(self) -> str | None: ...
    def difficulty(self) -> str | None: ...
    def playlevel(self) -> str | None: ...
    def events(self) -> list[Event]: ...
    def get_time(self, bar: _BarLike) -> Fraction: ...
    def get_event(self, bar: _BarLike) -> Event: ...
    def get_time_delta(self, bar_from: _BarLike, bar_to: _BarLike) -> Fraction: ...
    def get_bar_by_time(self, time: _Real) -> Fraction: ...

@final
class Lyric:
    @staticmethod
    def load(content: _Content) -> Lyric: ...
    def word_count(self) -> int: ...

@final
class Rebase:
    @staticmethod
    def load(value: RebaseDocument | _Content) -> Rebase: ...
    @staticmethod
    def from_json(json_str: str) -> Rebase: ...
    # The module serialises any value here; a str would become a JSON string
    # and give an empty rebase, so only a document is accepted.
    @staticmethod
    def from_dict(dict: RebaseDocument) -> Rebase: ...
    @staticmethod
    def load_from_dict(dict: RebaseDocument) -> Rebase: ...
    def apply(self, score: Score) -> Score: ...
    def rebase(self, score: Score) -> Score: ...
    def __call__(self, score: Score) -> Score: ...

@final
class Drawing:
    def __new__(
        cls,
        score: Score | None = None,
        lyric: Lyric | None = None,
        style_sheet: str | None = None,
        note_host: str | None = None,
        skill: bool | None = False,
        music_meta: MusicMeta | dict[str, Any] | None = None,
        target_segment_seconds: _Real | None = None,
        generator: str | None = None,
        note_asset_extension: str | None = None,
        font_paths: _TextList | None = None,
        font_dirs: _TextList | None = None,
    ) -> Self: ...
    def svg(self, score: Score | None = None, lyric: Lyric | None = None) -> str: ...
    def png(self, score: Score | None = None, lyric: Lyric | None = None) -> bytes: ...
    def jpg(self, score: Score | None = None, lyric: Lyric | None = None, jpeg_quality: SupportsIndex = 90) -> bytes: ...
    def jpeg(self, score: Score | None = None, lyric: Lyric | None = None, jpeg_quality: SupportsIndex = 90) -> bytes: ...
    def raster(self, score: Score | None = None, lyric: Lyric | None = None) -> Raster: ...
    def set_font_paths(self, paths: _TextList) -> None: ...
    def add_font_path(self, path: str) -> None: ...
    def set_font_dirs(self, dirs: _TextList) -> None: ...
    def add_font_dir(self, dir: str) -> None: ...
    @property
    def note_size(self) -> int: ...
    @note_size.setter
    def note_size(self, value: SupportsIndex) -> None: ...
    @property
    def time_height(self) -> float: ...
    @time_height.setter
    def time_height(self, value: _Real) -> None: ...
    @property
    def lane_width(self) -> int: ...
    @lane_width.setter
    def lane_width(self, value: SupportsIndex) -> None: ...

@final
class Raster:
    """A drawing's page as pixels, unencoded, from Drawing.raster().

    The buffer protocol hands out the pixels themselves, read-only and without a
    copy: memoryview(raster) and numpy.asarray(raster) have shape
    (height, width, 4) of unsigned bytes and strides (row_bytes, 4, 1);
    bytes(raster) gives the rows, top first.
    """

    @property
    def width(self) -> int: ...
    @property
    def height(self) -> int: ...
    @property
    def row_bytes(self) -> int: ...
    # "bgra_8888" (blue, green, red, alpha in memory); "argb_8888" on a big-endian machine.
    @property
    def color_type(self) -> str: ...
    # "opaque": every alpha byte is 255.
    @property
    def alpha_type(self) -> str: ...
    def __buffer__(self, flags: int, /) -> memoryview: ...

class RasterWarning(UserWarning):
    """A PNG, JPEG or Raster call left out or replaced an image or font that the drawing named.

    One per call, after the image is made; its text names each address or path
    and why. Under warnings.simplefilter("error") the call raises it instead.
    """

def sus_to_svg(
    sus_path: str,
    note_host: str | None = None,
    style_sheet: str | None = None,
    rebase_json: str | None = None,
    lyric_content: str | None = None,
    skill: bool | None = False,
    music_meta: MusicMeta | dict[str, Any] | None = None,
    target_segment_seconds: _Real | None = None,
    generator: str | None = None,
    note_asset_extension: str | None = None,
    font_paths: _TextList | None = None,
    font_dirs: _TextList | None = None,
) -> str: ...
def sus_to_png(
    sus_path: str,
    note_host: str | None = None,
    style_sheet: str | None = None,
    rebase_json: str | None = None,
    lyric_content: str | None = None,
    skill: bool | None = False,
    music_meta: MusicMeta | dict[str, Any] | None = None,
    target_segment_seconds: _Real | None = None,
    generator: str | None = None,
    note_asset_extension: str | None = None,
    font_paths: _TextList | None = None,
    font_dirs: _TextList | None = None,
) -> bytes: ...
def sus_to_jpg(
    sus_path: str,
    note_host: str | None = None,
    style_sheet: str | None = None,
    rebase_json: str | None = None,
    lyric_content: str | None = None,
    skill: bool | None = False,
    music_meta: MusicMeta | dict[str, Any] | None = None,
    target_segment_seconds: _Real | None = None,
    generator: str | None = None,
    note_asset_extension: str | None = None,
    font_paths: _TextList | None = None,
    font_dirs: _TextList | None = None,
    jpeg_quality: SupportsIndex = 90,
) -> bytes: ...
def sus_to_jpeg(
    sus_path: str,
    note_host: str | None = None,
    style_sheet: str | None = None,
    rebase_json: str | None = None,
    lyric_content: str | None = None,
    skill: bool | None = False,
    music_meta: MusicMeta | dict[str, Any] | None = None,
    target_segment_seconds: _Real | None = None,
    generator: str | None = None,
    note_asset_extension: str | None = None,
    font_paths: _TextList | None = None,
    font_dirs: _TextList | None = None,
    jpeg_quality: SupportsIndex = 90,
) -> bytes: ...
def score_to_svg(
    score_path: str,
    note_host: str | None = None,
    style_sheet: str | None = None,
    rebase_json: str | None = None,
    lyric_content: str | None = None,
    skill: bool | None = False,
    music_meta: MusicMeta | dict[str, Any] | None = None,
    target_segment_seconds: _Real | None = None,
    generator: str | None = None,
    note_asset_extension: str | None = None,
    font_paths: _TextList | None = None,
    font_dirs: _TextList | None = None,
) -> str: ...
def score_to_png(
    score_path: str,
    note_host: str | None = None,
    style_sheet: str | None = None,
    rebase_json: str | None = None,
    lyric_content: str | None = None,
    skill: bool | None = False,
    music_meta: MusicMeta | dict[str, Any] | None = None,
    target_segment_seconds: _Real | None = None,
    generator: str | None = None,
    note_asset_extension: str | None = None,
    font_paths: _TextList | None = None,
    font_dirs: _TextList | None = None,
) -> bytes: ...
def score_to_jpg(
    score_path: str,
    note_host: str | None = None,
    style_sheet: str | None = None,
    rebase_json: str | None = None,
    lyric_content: str | None = None,
    skill: bool | None = False,
    music_meta: MusicMeta | dict[str, Any] | None = None,
    target_segment_seconds: _Real | None = None,
    generator: str | None = None,
    note_asset_extension: str | None = None,
    font_paths: _TextList | None = None,
    font_dirs: _TextList | None = None,
    jpeg_quality: SupportsIndex = 90,
) -> bytes: ...
def score_to_jpeg(
    score_path: str,
    note_host: str | None = None,
    style_sheet: str | None = None,
    rebase_json: str | None = None,
    lyric_content: str | None = None,
    skill: bool | None = False,
    music_meta: MusicMeta | dict[str, Any] | None = None,
    target_segment_seconds: _Real | None = None,
    generator: str | None = None,
    note_asset_extension: str | None = None,
    font_paths: _TextList | None = None,
    font_dirs: _TextList | None = None,
    jpeg_quality: SupportsIndex = 90,
) -> bytes: ...
