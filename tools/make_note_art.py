"""Writes the built-in note art (assets/notes/notes_*.svg).

Run with any Python 3: ``python3 tools/make_note_art.py``. The output is deterministic,
so re-running it reproduces the committed files byte for byte.

Note bodies are drawn in a 112 x 56 box shifted by (3, 3) inside a 118 x 62
image. The renderer shows box x 0..32 as the left cap, box x 80..112 as the
right cap and stretches the column at box x 28 for the middle, so everything
between box x 20 and 92 varies with y only.
"""

from math import cos, radians, sin
from pathlib import Path

OUT = Path(__file__).resolve().parents[1] / "assets" / "notes"

# hi: top of the body, base: main colour, low: bottom of the body, rim: outline.
PALETTES = {
    "gold": {"hi": "#FFEB8F", "base": "#FFC107", "low": "#F29100", "rim": "#6E4200"},
    "green": {"hi": "#A6F7CE", "base": "#2ED68A", "low": "#119E5E", "rim": "#07553A"},
    "blue": {"hi": "#B0E7FF", "base": "#29B6F6", "low": "#0A86D0", "rim": "#06396B"},
    "pink": {"hi": "#FFB8CA", "base": "#FF4F7B", "low": "#DC1F55", "rim": "#6E0C2C"},
}

# kind -> (palette, thin)
NOTE_KINDS = {
    0: ("gold", False),
    1: ("green", False),
    2: ("blue", False),
    3: ("pink", False),
    4: ("green", True),
    5: ("gold", True),
    6: ("pink", True),
}


def num(value):
    """Short decimal text for a coordinate."""
    text = f"{value:.2f}".rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def points(pts):
    return " ".join(f"{num(x)},{num(y)}" for x, y in pts)


def svg(width, height, view_w, view_h, body, extra=""):
    return (
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{num(width)}" height="{num(height)}" '
        f'viewBox="0 0 {num(view_w)} {num(view_h)}"{extra}>\n{body}</svg>\n'
    )


def vertical_gradient(gid, y1, y2, stops):
    inner = "".join(f'<stop offset="{num(o)}" stop-color="{c}"/>' for o, c in stops)
    return (
        f'<linearGradient id="{gid}" gradientUnits="userSpaceOnUse" x1="0" y1="{num(y1)}" '
        f'x2="0" y2="{num(y2)}">{inner}</linearGradient>\n'
    )


def full_note(p, gid):
    """A flat bar filling the whole box: dark rim, glossy body, bright centre line."""
    body = "<defs>\n"
    body += vertical_gradient(gid, 5, 51, [(0, p["hi"]), (0.42, p["base"]), (1, p["low"])])
    body += "</defs>\n"
    body += '<g transform="translate(3 3)">\n'
    body += f'<rect x="0" y="0" width="112" height="56" rx="18" ry="18" fill="{p["rim"]}"/>\n'
    body += f'<rect x="5" y="5" width="102" height="46" rx="13" ry="13" fill="url(#{gid})"/>\n'
    body += '<rect x="11" y="8" width="90" height="10" rx="5" ry="5" fill="#FFFFFF" fill-opacity="0.45"/>\n'
    body += '<rect x="15" y="25" width="82" height="7" rx="3.5" ry="3.5" fill="#FFFFFF"/>\n'
    body += f'<rect x="5" y="44" width="102" height="2" fill="{p["rim"]}" fill-opacity="0.25"/>\n'
    body += "</g>\n"
    return body


def thin_note(p, gid):
    """A half-height bar with pointed ends for trace notes."""
    top, bottom, mid = 14, 42, 28
    outer = [(1, mid), (15, top), (97, top), (111, mid), (97, bottom), (15, bottom)]
    # The body inset by 4 units on the horizontal edges and about 4 along the slanted ends.
    inner = [(8.3, mid), (17.1, 18), (94.9, 18), (103.7, mid), (94.9, 38), (17.1, 38)]
    body = "<defs>\n"
    body += vertical_gradient(gid, 18, 38, [(0, p["hi"]), (0.5, p["base"]), (1, p["low"])])
    body += "</defs>\n"
    body += '<g transform="translate(3 3)">\n'
    body += f'<polygon points="{points(outer)}" fill="{p["rim"]}" stroke="{p["rim"]}" stroke-width="2" stroke-linejoin="round"/>\n'
    body += f'<polygon points="{points(inner)}" fill="url(#{gid})"/>\n'
    body += '<rect x="16" y="26" width="80" height="4" rx="2" ry="2" fill="#FFFFFF"/>\n'
    body += "</g>\n"
    return body


def note_file(kind):
    palette, thin = NOTE_KINDS[kind]
    p = PALETTES[palette]
    gid = f"notes_{kind}-fill"
    body = thin_note(p, gid) if thin else full_note(p, gid)
    return svg(118, 62, 118, 62, body, ' preserveAspectRatio="none"')


def arrow_outline(width, height):
    """An up-pointing arrow in a width x height frame: wide swept head, tapered shaft."""
    cx = width / 2
    head = height * 0.58
    sweep = height * 0.14
    shaft_top = width * 0.19
    shaft_bottom = width * 0.11
    return [
        (cx, 0),
        (width, head),
        (cx + shaft_top, head - sweep),
        (cx + shaft_bottom, height),
        (cx - shaft_bottom, height),
        (cx - shaft_top, head - sweep),
        (0, head),
    ]


def arrow_file(n, critical, diagonal, gid):
    size = 24
    w = 1.5 * size * ((n + 0.5) / 3) ** 0.75
    h = size * ((n + 3) / 3) ** 0.75
    w, h = round(w, 1), round(h, 1)
    vw, vh = w * 10, h * 10
    p = PALETTES["gold" if critical else "pink"]
    pad = 24  # room for the outline, in tenths of a pixel
    if diagonal:
        # Draw a straight arrow in a local frame, turn it 45 degrees to the left, then fit it.
        lw, lh = w * 10 * 0.8, h * 10 * 1.15
        local = arrow_outline(lw, lh)
        c, s = cos(radians(-45)), sin(radians(-45))
        turned = [(x * c - y * s, x * s + y * c) for x, y in local]
    else:
        lw, lh = vw - 2 * pad, vh - 2 * pad
        local = arrow_outline(lw, lh)
        turned = local
    xs = [x for x, _ in turned]
    ys = [y for _, y in turned]
    scale = min((vw - 2 * pad) / (max(xs) - min(xs)), (vh - 2 * pad) / (max(ys) - min(ys)))
    ox = (vw - (max(xs) - min(xs)) * scale) / 2 - min(xs) * scale
    oy = (vh - (max(ys) - min(ys)) * scale) / 2 - min(ys) * scale
    placed = [(x * scale + ox, y * scale + oy) for x, y in turned]
    # Gradient runs along the arrow, from the tip (light) to the tail (deep).
    tip = placed[0]
    tail = ((placed[3][0] + placed[4][0]) / 2, (placed[3][1] + placed[4][1]) / 2)
    pts = points(placed)
    body = "<defs>\n"
    body += (
        f'<linearGradient id="{gid}" gradientUnits="userSpaceOnUse" x1="{num(tip[0])}" y1="{num(tip[1])}" '
        f'x2="{num(tail[0])}" y2="{num(tail[1])}">'
        f'<stop offset="0" stop-color="{p["hi"]}"/><stop offset="0.45" stop-color="{p["base"]}"/>'
        f'<stop offset="1" stop-color="{p["low"]}"/></linearGradient>\n'
    )
    body += "</defs>\n"
    body += f'<polygon points="{pts}" fill="{p["rim"]}" stroke="{p["rim"]}" stroke-width="40" stroke-linejoin="round"/>\n'
    body += f'<polygon points="{pts}" fill="#FFFFFF" stroke="#FFFFFF" stroke-width="18" stroke-linejoin="round"/>\n'
    body += f'<polygon points="{pts}" fill="url(#{gid})"/>\n'
    return svg(w, h, vw, vh, body)


def diamond(cx, cy, r):
    return points([(cx, cy - r), (cx + r, cy), (cx, cy + r), (cx - r, cy)])


def friction_file(palette, gid):
    """A 12 px diamond marking a trace note."""
    p = PALETTES[palette]
    body = "<defs>\n"
    body += vertical_gradient(gid, 4, 44, [(0, p["hi"]), (0.5, p["base"]), (1, p["low"])])
    body += "</defs>\n"
    body += f'<polygon points="{diamond(24, 24, 21)}" fill="#FFFFFF" stroke="{p["rim"]}" stroke-width="5" stroke-linejoin="round"/>\n'
    body += f'<polygon points="{diamond(24, 24, 15)}" fill="url(#{gid})"/>\n'
    body += f'<polygon points="{diamond(24, 24, 5)}" fill="#FFFFFF"/>\n'
    return svg(12, 12, 48, 48, body)


def relay_file(palette, gid):
    """A 16 px diamond marking a relay point on a slide path."""
    p = PALETTES[palette]
    body = "<defs>\n"
    body += vertical_gradient(gid, 10, 54, [(0, p["hi"]), (0.5, p["base"]), (1, p["low"])])
    body += "</defs>\n"
    body += f'<polygon points="{diamond(32, 32, 26)}" fill="{p["base"]}" stroke="{p["rim"]}" stroke-width="5" stroke-linejoin="round"/>\n'
    body += f'<polygon points="{diamond(32, 32, 20)}" fill="#FFFFFF"/>\n'
    body += f'<polygon points="{diamond(32, 32, 15)}" fill="url(#{gid})"/>\n'
    return svg(16, 16, 64, 64, body)


def all_files():
    files = {}
    for kind in NOTE_KINDS:
        files[f"notes_{kind}.svg"] = note_file(kind)
    for critical in (False, True):
        for n in range(1, 7):
            for diagonal in (False, True):
                name = "notes_flick_arrow" + ("_crtcl" if critical else "") + f"_{n:02d}"
                name += "_diagonal" if diagonal else ""
                files[name + ".svg"] = arrow_file(n, critical, diagonal, name + "-fill")
    files["notes_friction_among_long.svg"] = friction_file("green", "notes_friction_among_long-fill")
    files["notes_friction_among_flick.svg"] = friction_file("pink", "notes_friction_among_flick-fill")
    files["notes_friction_among_crtcl.svg"] = friction_file("gold", "notes_friction_among_crtcl-fill")
    files["notes_long_among.svg"] = relay_file("green", "notes_long_among-fill")
    files["notes_long_among_crtcl.svg"] = relay_file("gold", "notes_long_among_crtcl-fill")
    return files


def main():
    for name, text in all_files().items():
        (OUT / name).write_text(text, encoding="utf-8", newline="\n")


if __name__ == "__main__":
    main()
