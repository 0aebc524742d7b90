#!/usr/bin/python3
"""Draws every sprite the game names and packs them into the five atlases.

    /usr/bin/python3 tools/make_art.py            # draw and write assets/sprites/
    /usr/bin/python3 tools/make_art.py --check    # only verify the atlases hold every name
    /usr/bin/python3 tools/make_art.py --assets DIR

Where the names come from (read fresh on every run, so a new scene or table is picked up by
running the tool again):
  - assets/Config*/*.json: every text under a member whose name ends in "icon", "Icon" or "Bg";
  - assets/Config/zhhans*.txt: the values of the "reward_icon_*" keys (the audit texts swap
    icons there);
  - every other JSON under assets/ (scenes, views, figures): every text under "sprite" or a member
    ending in "Sprite", with the size of the node or part that shows it;
  - the name lists assets/scenes/sprites.txt, assets/Spine/sprites.txt and assets/sprites/*.txt;
  - the names the code builds itself: "icon_head_1" ... "icon_head_15", the flight icons, the
    shop card backgrounds and the two reward buttons.

Each name is drawn by its pattern ("menu_" dishes, "deco_table_" tables, "figure_" figure parts,
"icon_head_" faces ...); a name nobody taught the tool gets a clean labelled badge, so the game
never meets a missing sprite. Output: assets/sprites/<atlas>.png and <atlas>.json per atlas (ui,
bg, menu, decoration, character), {"image", "sprites": natural sizes, "rects": pixel rectangles};
an atlas too big for one 2048 x 2048 page continues in <atlas>_1.png / <atlas>_1.json. Same input,
same bytes: names are drawn in sorted order and the PNGs carry no time stamps.

Pillow (python3-pil) and the standard library only. Chinese words use the font fontconfig picks
for zh-cn (fonts-wqy-microhei); without one the words are left out with a warning.
"""

import argparse
import json
import math
import os
import re
import subprocess
import sys
from contextlib import contextmanager

try:
    from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont
except ImportError:  # --check needs only the standard library
    Image = ImageChops = ImageDraw = ImageFilter = ImageFont = None

# ---------------------------------------------------------------------------------------------
# Palette: one warm set for the whole game. Figures bring their own look colours on top.

OUTLINE = (84, 50, 32)
INK = (66, 38, 24)
CREAM = (255, 245, 224)
CREAM_2 = (247, 228, 194)
CREAM_3 = (232, 206, 162)
WHITE = (255, 252, 246)
WOOD_1 = (236, 186, 124)
WOOD_2 = (206, 140, 80)
WOOD_3 = (160, 98, 54)
WOOD_4 = (112, 64, 38)
TOMATO = (226, 78, 58)
TOMATO_L = (244, 132, 106)
TOMATO_D = (176, 48, 40)
GOLD = (246, 196, 70)
GOLD_L = (255, 228, 140)
GOLD_D = (206, 148, 42)
JADE = (66, 166, 124)
JADE_L = (132, 206, 166)
JADE_D = (40, 116, 86)
DOUGH = (255, 248, 232)
DOUGH_SH = (238, 220, 188)
FRIED = (220, 146, 62)
FRIED_D = (174, 100, 40)
SCALLION = (110, 180, 84)
SHADOW = (84, 50, 32, 60)

ATLASES = ("ui", "bg", "menu", "decoration", "character")
PAGE = 2048
PAD = 2

# Names the code builds rather than reads from data.
BUILT_IN = (["icon_head_%d" % i for i in range(1, 16)] +
            ["ui_icon_hb_2", "ui_icon_cp_6", "ui_bg_ctgl_2", "ui_bg_ctgl_3", "ui_btn_lq",
             "ui_btn_gk", "host_panel", "host_button"])


def atlas_of(name):
    """Which atlas a name lives in, the way the game looks it up."""
    if name.startswith("menu_"):
        return "menu"
    if name.startswith("deco_"):
        return "decoration"
    if name.startswith(("figure_", "staff_")):
        return "character"
    # The shop cards and visitor title bars are fetched as background sprites.
    if name.startswith(("bg_", "ui_bg_")):
        return "bg"
    return "ui"


# ---------------------------------------------------------------------------------------------
# Collecting names


def read_json(path):
    try:
        with open(path, encoding="utf-8-sig") as f:
            return json.load(f)
    except (OSError, ValueError) as e:
        print("warning: %s: %s; skipped" % (path, e), file=sys.stderr)
        return None


SPRITE_LIKE = re.compile(r"^[A-Za-z][A-Za-z0-9_]*$")


class Names:
    """Every referenced sprite name, with where it was seen and the sizes nodes give it."""

    def __init__(self):
        self.where = {}
        self.sizes = {}

    def add(self, name, source, size=None):
        if not isinstance(name, str) or not SPRITE_LIKE.match(name):
            return
        self.where.setdefault(name, source)
        if size and len(size) == 2 and all(isinstance(v, (int, float)) for v in size):
            w, h = int(round(size[0])), int(round(size[1]))
            if w > 1 and h > 1:
                self.sizes.setdefault(name, []).append((w, h))

    def size_hint(self, names):
        """The size most nodes show these sprites at (on a tie the larger: art shrinks better
        than it grows)."""
        counts = {}
        for n in names:
            for s in self.sizes.get(n, []):
                counts[s] = counts.get(s, 0) + 1
        if not counts:
            return None
        return max(counts, key=lambda s: (counts[s], s[0] * s[1], s))


def walk_config(value, key, source, names):
    if isinstance(value, dict):
        for k, v in value.items():
            walk_config(v, k, source, names)
    elif isinstance(value, list):
        for v in value:
            walk_config(v, key, source, names)
    elif isinstance(value, str) and key and re.search(r"(icon|Icon|Bg)$", key):
        names.add(value, source)


def is_sprite_key(key):
    return key == "sprite" or key.endswith("Sprite") or key == "sprites"


def walk_scene(value, source, names, size=None):
    """Finds sprite names in a scene, view or figure file, with the size of the node showing it."""
    if isinstance(value, dict):
        here = value.get("size", size)
        for k, v in value.items():
            if isinstance(k, str) and is_sprite_key(k):
                for n in (v if isinstance(v, list) else [v]):
                    names.add(n, source, here if isinstance(here, list) else None)
            else:
                walk_scene(v, source, names, here)
    elif isinstance(value, list):
        for v in value:
            walk_scene(v, source, names, size)


def read_list(path, label, names):
    try:
        with open(path, encoding="utf-8-sig") as f:
            for line in f:
                line = line.strip()
                if line and not line.startswith("#"):
                    names.add(line, label)
    except OSError:
        pass


def collect(assets):
    names = Names()
    for folder in ("Config", "Config_Audit"):
        base = os.path.join(assets, folder)
        for fn in sorted(os.listdir(base)) if os.path.isdir(base) else []:
            path = os.path.join(base, fn)
            if fn.endswith(".json"):
                data = read_json(path)
                if data is not None:
                    walk_config(data, None, folder + "/" + fn, names)
            elif fn.startswith("zhhans") and fn.endswith(".txt"):
                with open(path, encoding="utf-8-sig") as f:
                    for line in f:
                        m = re.match(r"\s*(reward_icon_\w+)\s*=\s*(\S+)\s*$", line)
                        if m:
                            names.add(m.group(2), "%s/%s %s" % (folder, fn, m.group(1)))
    for root, dirs, files in os.walk(assets):
        dirs.sort()
        rel = os.path.relpath(root, assets).replace(os.sep, "/")
        top = rel.split("/")[0]
        if top in ("Config", "Config_Audit"):
            continue
        for fn in sorted(files):
            path = os.path.join(root, fn)
            if fn.endswith(".json") and top != "sprites":
                data = read_json(path)
                if data is not None:
                    walk_scene(data, rel + "/" + fn, names)
            elif fn.endswith(".txt") and (top in ("scenes", "Spine", "sprites")):
                read_list(path, rel + "/" + fn, names)
    for n in BUILT_IN:
        names.add(n, "code")
    return names


def figure_parts(assets):
    """Sprite name -> (part kind, view, look palette, hair style, size) from the skeleton files."""
    parts = {}
    spine = os.path.join(assets, "Spine")
    for root, dirs, files in os.walk(spine):
        dirs.sort()
        for fn in sorted(files):
            if not fn.endswith("_SkeletonData.json"):
                continue
            data = read_json(os.path.join(root, fn))
            if not isinstance(data, dict):
                continue
            fig = data.get("figure", {}) if isinstance(data.get("figure"), dict) else {}
            palette = fig.get("palette", {}) if isinstance(fig.get("palette"), dict) else {}
            style = fig.get("hairStyle", "short")
            view = fig.get("view", "zhengmian")
            for p in data.get("parts", []):
                if isinstance(p, dict) and isinstance(p.get("sprite"), str):
                    parts.setdefault(p["sprite"], {"part": p.get("name", ""), "view": view,
                                                   "palette": palette, "style": style,
                                                   "size": p.get("size")})
    return parts


# ---------------------------------------------------------------------------------------------
# Drawing surface: coordinates in final pixels, drawn supersampled and shrunk for smooth edges.


def rgb(c):
    if isinstance(c, str):
        c = c.lstrip("#")
        return tuple(int(c[i:i + 2], 16) for i in (0, 2, 4))
    return tuple(c)


def mix(a, b, t):
    a, b = rgb(a), rgb(b)
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def lighter(c, t=0.35):
    return mix(c, (255, 255, 255), t)


def darker(c, t=0.3):
    return mix(c, (40, 20, 10), t)


_FONT_PATH = None
_FONT_LOOKED = False


def font_path():
    global _FONT_PATH, _FONT_LOOKED
    if not _FONT_LOOKED:
        _FONT_LOOKED = True
        try:
            out = subprocess.run(["fc-match", ":lang=zh-cn", "-f", "%{file}"],
                                 capture_output=True, text=True, timeout=10).stdout.strip()
            if out and os.path.isfile(out):
                _FONT_PATH = out
        except (OSError, subprocess.SubprocessError):
            pass
        if not _FONT_PATH:
            print("warning: no Chinese font found (install fonts-wqy-microhei); pictures are drawn "
                  "without their words", file=sys.stderr)
    return _FONT_PATH


class Pic:
    def __init__(self, w, h, scale=None, outline=None):
        self.w, self.h = int(w), int(h)
        big = max(self.w, self.h)
        self.s = scale or (6 if big <= 64 else 4 if big <= 300 else 2)
        self.ow = outline if outline is not None else (3.0 if min(self.w, self.h) >= 40 else
                                                       max(1.2, min(self.w, self.h) / 13.0))
        self.img = Image.new("RGBA", (self.w * self.s, self.h * self.s), (0, 0, 0, 0))
        self.d = ImageDraw.Draw(self.img)

    # -- coordinate helpers
    def _pts(self, pts):
        return [(x * self.s, y * self.s) for x, y in pts]

    def _box(self, box):
        x0, y0, x1, y1 = box
        return [min(x0, x1) * self.s, min(y0, y1) * self.s, max(x0, x1) * self.s,
                max(y0, y1) * self.s]

    def _w(self, width):
        return max(1, int(round((self.ow if width is None else width) * self.s)))

    # -- primitives; outline=None means no outline, width=None the picture's outline width
    def ellipse(self, box, fill, outline=OUTLINE, width=None):
        self.d.ellipse(self._box(box), fill=fill and rgba(fill),
                       outline=outline and rgba(outline), width=self._w(width) if outline else 0)

    def circle(self, cx, cy, r, fill, outline=OUTLINE, width=None):
        self.ellipse((cx - r, cy - r, cx + r, cy + r), fill, outline, width)

    def rect(self, box, fill, outline=OUTLINE, width=None, radius=0):
        b = self._box(box)
        r = radius * self.s
        if r > 0:
            r = min(r, (b[2] - b[0]) / 2, (b[3] - b[1]) / 2)
            self.d.rounded_rectangle(b, radius=r, fill=fill and rgba(fill),
                                     outline=outline and rgba(outline),
                                     width=self._w(width) if outline else 0)
        else:
            self.d.rectangle(b, fill=fill and rgba(fill), outline=outline and rgba(outline),
                             width=self._w(width) if outline else 0)

    def poly(self, pts, fill, outline=OUTLINE, width=None):
        p = self._pts(pts)
        if fill:
            self.d.polygon(p, fill=rgba(fill))
        if outline:
            self.line(list(pts) + [pts[0], pts[1]], outline, width)

    def line(self, pts, fill=OUTLINE, width=None):
        w = self._w(width)
        p = self._pts(pts)
        self.d.line(p, fill=rgba(fill), width=w, joint="curve")
        # Round caps, so strokes end softly.
        for x, y in (p[0], p[-1]):
            self.d.ellipse([x - w / 2 + 0.5, y - w / 2 + 0.5, x + w / 2 - 0.5, y + w / 2 - 0.5],
                           fill=rgba(fill))

    def arc(self, box, start, end, fill=OUTLINE, width=None):
        self.d.arc(self._box(box), start, end, fill=rgba(fill), width=self._w(width))

    def pie(self, box, start, end, fill, outline=OUTLINE, width=None):
        self.d.pieslice(self._box(box), start, end, fill=fill and rgba(fill),
                        outline=outline and rgba(outline), width=self._w(width) if outline else 0)

    def chord(self, box, start, end, fill, outline=OUTLINE, width=None):
        self.d.chord(self._box(box), start, end, fill=fill and rgba(fill),
                     outline=outline and rgba(outline), width=self._w(width) if outline else 0)

    def text(self, cx, cy, words, size, fill, stroke=0.0, stroke_fill=OUTLINE):
        path = font_path()
        if not path or not words:
            return False
        font = ImageFont.truetype(path, max(1, int(round(size * self.s))), index=0)
        sw = int(round(stroke * self.s))
        self.d.text((cx * self.s, cy * self.s), words, font=font, fill=rgba(fill), anchor="mm",
                    stroke_width=sw, stroke_fill=rgba(stroke_fill))
        return True

    def text_width(self, words, size):
        path = font_path()
        if not path:
            return 0
        font = ImageFont.truetype(path, max(1, int(round(size * self.s))), index=0)
        return font.getlength(words) / self.s

    # -- layers: translucent paint blends, and paint can be kept inside a shape
    @contextmanager
    def layer(self, clip=None, opacity=1.0, blur=0.0):
        saved_img, saved_d = self.img, self.d
        self.img = Image.new("RGBA", saved_img.size, (0, 0, 0, 0))
        self.d = ImageDraw.Draw(self.img)
        try:
            yield self
        finally:
            lay = self.img
            self.img, self.d = saved_img, saved_d
            if blur > 0:
                # Blurred premultiplied, so the soft edge keeps the paint's colour.
                lay = lay.convert("RGBa").filter(ImageFilter.GaussianBlur(blur * self.s))
                lay = lay.convert("RGBA")
            alpha = lay.getchannel("A")
            if clip is not None:
                mask = Image.new("L", lay.size, 0)
                md = ImageDraw.Draw(mask)
                kind, *args = clip
                if kind == "ellipse":
                    md.ellipse(self._box(args[0]), fill=255)
                elif kind == "rect":
                    b = self._box(args[0])
                    r = (args[1] if len(args) > 1 else 0) * self.s
                    md.rounded_rectangle(b, radius=min(r, (b[2] - b[0]) / 2, (b[3] - b[1]) / 2),
                                         fill=255)
                elif kind == "poly":
                    md.polygon(self._pts(args[0]), fill=255)
                alpha = ImageChops.multiply(alpha, mask)
            if opacity < 1.0:
                alpha = alpha.point(lambda v: int(v * opacity))
            lay.putalpha(alpha)
            self.img.alpha_composite(lay)

    def shadow(self, cx, cy, rx, ry, alpha=0.22):
        with self.layer(opacity=alpha):
            self.ellipse((cx - rx, cy - ry, cx + rx, cy + ry), (60, 30, 15), None)

    def done(self):
        if self.s == 1:
            return self.img
        return self.img.resize((self.w, self.h), Image.LANCZOS)


def rgba(c):
    c = tuple(c)
    return c if len(c) == 4 else c + (255,)


def smooth(fn, a, b, n=24):
    """Points of a parametric curve fn(t) for t from a to b."""
    return [fn(a + (b - a) * i / n) for i in range(n + 1)]


def rotate(pts, cx, cy, deg):
    a = math.radians(deg)
    ca, sa = math.cos(a), math.sin(a)
    return [(cx + (x - cx) * ca - (y - cy) * sa, cy + (x - cx) * sa + (y - cy) * ca)
            for x, y in pts]


# ---------------------------------------------------------------------------------------------
# Food


def dumpling(p, cx, cy, w, h, angle=0.0, dough=DOUGH, fried=False, filling=None, width=None,
             ink=OUTLINE, shade=True):
    """A pleated crescent, side on: a round belly, a frilled ridge, both tips curling up."""
    def belly(t):
        u = -1 + 2 * t
        return (cx + u * w / 2, cy + 0.08 * h + 0.36 * h * (1 - u * u) ** 0.7 - 0.2 * h * u * u)

    def ridge(t):
        u = 1 - 2 * t
        frill = 0.05 * h * abs(math.sin(3.5 * math.pi * (u + 1))) * (1 - u * u) ** 0.5
        return (cx + u * w / 2, cy - 0.12 * h - 0.4 * h * (1 - u * u) ** 0.6 - frill)

    outline = smooth(belly, 0, 1, 30) + smooth(ridge, 0, 1, 70)[1:-1]
    outline = rotate(outline, cx, cy, angle)
    p.poly(outline, dough, None)
    with p.layer(clip=("poly", outline), opacity=1.0 if shade else 0.0):
        # Shade under the belly, and the crisp brown bottom of a fried one.
        bottom = rotate([(cx - w / 2, cy + 0.22 * h), (cx + w / 2, cy + 0.22 * h),
                         (cx + w / 2, cy + h), (cx - w / 2, cy + h)], cx, cy, angle)
        p.poly(bottom, FRIED if fried else DOUGH_SH, None)
        if fried:
            band = rotate([(cx - w / 2, cy + 0.34 * h), (cx + w / 2, cy + 0.34 * h),
                           (cx + w / 2, cy + h), (cx - w / 2, cy + h)], cx, cy, angle)
            p.poly(band, FRIED_D, None)
        if filling:
            with p.layer(opacity=0.45):
                for i, (fx, fy) in enumerate(((-0.2, 0.08), (0.14, 0.12), (0.0, 0.0))):
                    pt = rotate([(cx + fx * w, cy + fy * h)], cx, cy, angle)[0]
                    p.circle(pt[0], pt[1], 0.07 * w, filling[i % len(filling)], None)
        hl = rotate([(cx - 0.2 * w, cy - 0.14 * h)], cx, cy, angle)[0]
        p.ellipse((hl[0] - 0.12 * w, hl[1] - 0.05 * h, hl[0] + 0.1 * w, hl[1] + 0.05 * h),
                  (255, 255, 255), None)
    # Slanted pleats along the ridge, the way a folded jiaozi shows them.
    fold = mix(dough, ink, 0.45) if shade else ink
    for k in (-0.55, -0.28, 0.0, 0.28, 0.55):
        y_top = cy - 0.12 * h - 0.4 * h * (1 - k * k) ** 0.6
        top = (cx + k * w / 2, y_top + 0.02 * h)
        mid = (cx + k * w / 2 + 0.05 * w, y_top + 0.12 * h)
        bot = (cx + k * w / 2 + 0.07 * w, y_top + 0.22 * h)
        p.line(rotate([top, mid, bot], cx, cy, angle), fold, (width or p.ow) * 0.55)
    p.poly(outline, None, ink, width)


def bun(p, cx, cy, r, dough=DOUGH, fried=False, top_dot=None, sesame=False, width=None):
    """A round bun seen from above at an angle: a dome with pleats turning in to a knot."""
    rx, ry = r, r * 0.82
    box = (cx - rx, cy - ry, cx + rx, cy + ry)
    p.ellipse(box, dough, None)
    with p.layer(clip=("ellipse", box)):
        p.ellipse((cx - rx * 1.1, cy + ry * 0.35, cx + rx * 1.1, cy + ry * 1.8),
                  FRIED if fried else DOUGH_SH, None)
        p.ellipse((cx - rx * 0.7, cy - ry * 0.8, cx - rx * 0.05, cy - ry * 0.25),
                  (255, 255, 255), None)
    kx, ky = cx, cy - ry * 0.25
    for i in range(7):
        a = math.radians(200 + i * (140 / 6.0))
        pts = [(kx + math.cos(a) * rx * 0.88, ky + math.sin(a) * ry * 0.45 + ry * 0.55)]
        pts = []
        for j in range(6):
            t = j / 5.0
            ang = a + 0.6 * t
            pts.append((kx + math.cos(ang) * rx * 0.85 * (1 - t),
                        ky - math.sin(ang) * ry * 0.75 * (1 - t) * 0.9))
        p.line(pts, mix(dough, OUTLINE, 0.4), (width or p.ow) * 0.5)
    if top_dot:
        p.circle(kx, ky, r * 0.16, top_dot, OUTLINE, (width or p.ow) * 0.6)
    else:
        p.circle(kx, ky, r * 0.08, mix(dough, OUTLINE, 0.35), None)
    if sesame:
        for sx, sy in ((-0.3, -0.1), (0.25, -0.05), (0.05, 0.2), (-0.1, -0.35), (0.35, 0.25)):
            p.ellipse((cx + sx * r - 1, cy + sy * r - 0.6, cx + sx * r + 1, cy + sy * r + 0.6),
                      INK, None)
        for sx, sy in ((0.1, -0.25), (-0.25, 0.15), (0.3, 0.05)):
            p.ellipse((cx + sx * r - 1.6, cy + sy * r - 1.2, cx + sx * r + 1.6, cy + sy * r + 1.2),
                      SCALLION, None)
    p.ellipse(box, None, OUTLINE, width)


def plate(p, cx, cy, rx, ry, rim=JADE, body=WHITE, width=None):
    p.shadow(cx, cy + ry * 0.25, rx * 1.02, ry * 1.0)
    p.ellipse((cx - rx, cy - ry, cx + rx, cy + ry), body, OUTLINE, width)
    p.ellipse((cx - rx * 0.9, cy - ry * 0.86, cx + rx * 0.9, cy + ry * 0.86), None, rim,
              (width or p.ow) * 0.9)
    p.ellipse((cx - rx * 0.72, cy - ry * 0.66, cx + rx * 0.72, cy + ry * 0.66),
              mix(body, CREAM_3, 0.25), None)


def bowl(p, cx, cy, rx, ry, depth, soup, band=TOMATO, width=None):
    """A round bowl from above at an angle: the soup surface is returned for what floats in it."""
    p.shadow(cx, cy + depth * 0.9, rx * 0.95, ry * 0.8)
    body = ([(cx - rx, cy)] +
            smooth(lambda t: (cx - rx + 2 * rx * t, cy + depth * math.sin(math.pi * t) + ry * 0.5 *
                              math.sin(math.pi * t)), 0, 1, 30) + [(cx + rx, cy)])
    p.poly(body, WHITE, OUTLINE, width)
    with p.layer(clip=("poly", body)):
        band_pts = (smooth(lambda t: (cx - rx + 2 * rx * t, cy + depth * 0.3 +
                               (depth * 0.5 + ry * 0.5) * math.sin(math.pi * t)), 0, 1, 30) +
                    smooth(lambda t: (cx + rx - 2 * rx * t, cy + depth * 0.1 +
                               (depth * 0.5 + ry * 0.5) * math.sin(math.pi * t)), 0, 1, 30))
        p.poly(band_pts, band, None)
    p.ellipse((cx - rx, cy - ry, cx + rx, cy + ry), CREAM, OUTLINE, width)
    surface = (cx - rx * 0.86, cy - ry * 0.8, cx + rx * 0.86, cy + ry * 0.8)
    p.ellipse(surface, soup, None)
    return surface


def steamer(p, cx, cy, rx, ry, depth, width=None):
    """A bamboo steamer basket: the rim and the inside seen from above at an angle."""
    p.shadow(cx, cy + depth, rx, ry * 0.8)
    p.rect((cx - rx, cy, cx + rx, cy + depth), WOOD_1, None)
    p.ellipse((cx - rx, cy + depth - ry, cx + rx, cy + depth + ry), WOOD_1, OUTLINE, width)
    p.rect((cx - rx + p.ow / 2, cy, cx + rx - p.ow / 2, cy + depth), WOOD_1, None)
    for i in range(1, 4):
        y = cy + depth * i / 4.0
        p.arc((cx - rx, y - ry, cx + rx, y + ry), 0, 180, WOOD_3, (width or p.ow) * 0.5)
    p.line([(cx - rx, cy), (cx - rx, cy + depth)], OUTLINE, width)
    p.line([(cx + rx, cy), (cx + rx, cy + depth)], OUTLINE, width)
    p.ellipse((cx - rx, cy - ry, cx + rx, cy + ry), WOOD_2, OUTLINE, width)
    inner = (cx - rx * 0.86, cy - ry * 0.8, cx + rx * 0.86, cy + ry * 0.8)
    p.ellipse(inner, (214, 196, 140), OUTLINE, (width or p.ow) * 0.6)
    with p.layer(clip=("ellipse", inner)):
        for i in range(-6, 7):
            x = cx + i * rx / 6.0
            p.line([(x, cy - ry), (x, cy + ry)], (190, 168, 110), (width or p.ow) * 0.4)
    return inner


def pan(p, cx, cy, rx, ry, width=None):
    p.line([(cx + rx * 0.8, cy - ry * 0.2), (cx + rx * 1.25, cy - ry * 0.85)], OUTLINE,
           (width or p.ow) * 3.2)
    p.line([(cx + rx * 0.8, cy - ry * 0.2), (cx + rx * 1.25, cy - ry * 0.85)], WOOD_3,
           (width or p.ow) * 1.6)
    p.shadow(cx, cy + ry * 0.3, rx, ry)
    p.ellipse((cx - rx, cy - ry, cx + rx, cy + ry), (70, 62, 60), OUTLINE, width)
    p.ellipse((cx - rx * 0.86, cy - ry * 0.8, cx + rx * 0.86, cy + ry * 0.8), (46, 40, 40), None)


def chopsticks(p, x0, y0, x1, y1, width=None):
    for dx in (0, 5):
        p.line([(x0 + dx, y0), (x1 + dx * 0.4, y1)], OUTLINE, (width or p.ow) * 1.9)
        p.line([(x0 + dx, y0), (x1 + dx * 0.4, y1)], WOOD_2, (width or p.ow) * 0.9)


def sauce_dish(p, cx, cy, r, sauce=(120, 60, 40)):
    p.ellipse((cx - r, cy - r * 0.6, cx + r, cy + r * 0.6), WHITE, OUTLINE, p.ow * 0.8)
    p.ellipse((cx - r * 0.7, cy - r * 0.4, cx + r * 0.7, cy + r * 0.4), sauce, None)
    p.ellipse((cx - r * 0.4, cy - r * 0.3, cx - r * 0.05, cy - r * 0.12), lighter(sauce, 0.4), None)


def steam(p, xs, y0, height, width=None):
    with p.layer(opacity=0.8):
        for x in xs:
            pts = smooth(lambda t: (x + 3 * math.sin(t * 2 * math.pi), y0 - height * t), 0, 1, 16)
            p.line(pts, WHITE, (width or p.ow) * 0.9)


def dish(name, w, h):
    """The menu: every dish is drawn on its own plate, bowl, steamer or pan."""
    p = Pic(w, h)
    u = w / 96.0
    p.ow = 2.6 * u
    kind = name[len("menu_"):]
    cx, cy = w / 2, h * 0.53
    plated = {
        "zhurou_baicai": dict(rim=JADE, filling=[(150, 200, 120), (240, 190, 170)]),
        "jiucai_jidan": dict(rim=GOLD_D, filling=[(90, 170, 70), (250, 210, 80)]),
        "xiaren": dict(rim=TOMATO, filling=[(246, 140, 110), (250, 170, 140)]),
        "sanxian": dict(rim=JADE_D, filling=[(246, 140, 110), (120, 90, 60), (110, 180, 84)]),
        "yangrou": dict(rim=WOOD_3, filling=[(190, 120, 100), (110, 180, 84)]),
        "bayu": dict(rim=(90, 130, 170), filling=[(200, 210, 220), (110, 180, 84)]),
    }
    if kind in plated:
        o = plated[kind]
        plate(p, cx, cy + 6 * u, 44 * u, 28 * u, rim=o["rim"])
        dough = (250, 252, 240) if kind != "xiaren" else (252, 246, 238)
        spots = [(-19, -6, -8), (17, -7, 8), (0, 2, 0), (-20, 10, 4), (20, 10, -4)]
        if kind == "yangrou":
            sauce_dish(p, cx + 30 * u, cy - 22 * u, 10 * u)
        for dx, dy, a in spots:
            dumpling(p, cx + dx * u, cy + dy * u, 30 * u, 20 * u, a, dough, filling=o["filling"],
                     width=2.2 * u)
        if kind == "bayu":
            fish(p, cx + 28 * u, cy - 24 * u, 11 * u)
        if kind == "sanxian":
            p.ellipse((cx + 24 * u, cy - 30 * u, cx + 38 * u, cy - 20 * u), (246, 140, 110),
                      OUTLINE,
                      1.8 * u)
        if kind == "zhurou_baicai":
            leaf(p, cx + 30 * u, cy - 24 * u, 12 * u, (150, 206, 120))
        if kind == "jiucai_jidan":
            p.circle(cx + 30 * u, cy - 24 * u, 7 * u, (250, 212, 84), OUTLINE, 1.8 * u)
        steam(p, (cx - 14 * u, cx + 2 * u, cx + 16 * u), cy - 16 * u, 14 * u, 1.6 * u)
    elif kind == "jianjiao":
        # Pan-fried: golden lace under a row of crescents with browned bottoms.
        plate(p, cx, cy + 6 * u, 44 * u, 28 * u, rim=GOLD_D)
        lace = (cx - 34 * u, cy - 14 * u, cx + 34 * u, cy + 22 * u)
        p.ellipse(lace, GOLD_L, OUTLINE, 1.6 * u)
        with p.layer(clip=("ellipse", lace)):
            for i in range(-5, 6):
                p.line([(cx + i * 7 * u, cy - 16 * u), (cx + i * 7 * u + 12 * u, cy + 24 * u)],
                       FRIED, 1.6 * u)
        for dx, dy, a in ((-17, -4, -4), (1, -6, 0), (19, -4, 4), (-8, 9, -2), (11, 9, 2)):
            dumpling(p, cx + dx * u, cy + dy * u, 26 * u, 18 * u, a, DOUGH, fried=True,
                     width=2.2 * u)
        sauce_dish(p, cx + 32 * u, cy - 24 * u, 9 * u)
    elif kind == "guotie":
        # Potstickers: long, open-ended and browned, lying in rows.
        plate(p, cx, cy + 6 * u, 44 * u, 28 * u, rim=TOMATO)
        for dx, dy in ((-12, -10), (12, -10), (-12, 6), (12, 6)):
            x, y = cx + dx * u, cy + dy * u
            dumpling(p, x, y, 34 * u, 14 * u, 0, DOUGH, fried=True, width=2 * u)
        chopsticks(p, cx + 18 * u, cy - 38 * u, cx + 40 * u, cy - 14 * u, 1.5 * u)
    elif kind == "suantang" or kind == "huntun":
        soup = (204, 92, 52) if kind == "suantang" else (246, 226, 168)
        surf = bowl(p, cx, cy - 4 * u, 42 * u, 22 * u, 26 * u, soup,
                    band=TOMATO if kind == "suantang" else JADE)
        with p.layer(clip=("ellipse", surf)):
            if kind == "suantang":
                for dx, dy, a in ((-16, -2, -10), (12, -4, 12), (-2, 8, 0)):
                    dumpling(p, cx + dx * u, cy + dy * u - 4 * u, 24 * u, 16 * u, a, DOUGH,
                             width=2 * u)
                for sx, sy in ((-26, -8), (24, 4), (4, -12), (-10, 12)):
                    leaf(p, cx + sx * u, cy + sy * u - 4 * u, 5 * u, SCALLION)
                for sx, sy in ((-6, -6), (18, -10), (-22, 6)):
                    p.circle(cx + sx * u, cy + sy * u - 4 * u, 1.6 * u, (150, 40, 30), None)
            else:
                for dx, dy in ((-14, -2), (10, -6), (2, 8), (22, 6), (-26, 6)):
                    wonton(p, cx + dx * u, cy + dy * u - 4 * u, 11 * u)
                for sx, sy in ((-4, -10), (16, 10), (-18, 10), (26, -4)):
                    p.circle(cx + sx * u, cy + sy * u - 4 * u, 2 * u, SCALLION, None)
        steam(p, (cx - 12 * u, cx + 6 * u), cy - 20 * u, 14 * u, 1.6 * u)
    elif kind in ("xiaolongbao", "zhengjiao", "xiehuang_tangbao"):
        steamer(p, cx, cy - 6 * u, 42 * u, 24 * u, 22 * u)
        if kind == "xiaolongbao":
            for dx, dy in ((-17, -8), (3, -10), (22, -6), (-8, 6), (13, 7)):
                bun(p, cx + dx * u, cy + dy * u - 6 * u, 12 * u, width=2 * u)
        elif kind == "zhengjiao":
            for dx, dy, a in ((-16, -8, -6), (14, -9, 6), (-2, 6, 0)):
                dumpling(p, cx + dx * u, cy + dy * u - 6 * u, 28 * u, 18 * u, a,
                         (248, 246, 226), width=2 * u)
        else:
            bun(p, cx, cy - 10 * u, 24 * u, top_dot=(244, 150, 40), width=2.4 * u)
            p.line([(cx + 4 * u, cy - 20 * u), (cx + 20 * u, cy - 44 * u)], OUTLINE, 4.5 * u)
            p.line([(cx + 4 * u, cy - 20 * u), (cx + 20 * u, cy - 44 * u)], TOMATO, 2.4 * u)
        steam(p, (cx - 14 * u, cx + 10 * u), cy - 26 * u, 14 * u, 1.6 * u)
    elif kind == "shengjian":
        pan(p, cx - 4 * u, cy, 38 * u, 26 * u)
        for dx, dy in ((-20, -8), (0, -12), (18, -6), (-12, 8), (10, 9)):
            bun(p, cx - 4 * u + dx * u, cy + dy * u, 11 * u, fried=True, sesame=True, width=2 * u)
        steam(p, (cx - 14 * u, cx + 6 * u), cy - 22 * u, 12 * u, 1.6 * u)
    else:
        plate(p, cx, cy + 6 * u, 44 * u, 28 * u)
        for dx, dy, a in ((-14, -4, -8), (14, -4, 8), (0, 8, 0)):
            dumpling(p, cx + dx * u, cy + dy * u, 30 * u, 20 * u, a, width=2.2 * u)
    return p.done()


def leaf(p, cx, cy, r, color, angle=-20.0):
    pts = (smooth(lambda t: (cx - r + 2 * r * t, cy - r * 0.5 * math.sin(math.pi * t)), 0, 1, 12) +
           smooth(lambda t: (cx + r - 2 * r * t, cy + r * 0.5 * math.sin(math.pi * t)), 0, 1, 12))
    pts = rotate(pts, cx, cy, angle)
    p.poly(pts, color, OUTLINE, max(1.2, r / 6))
    p.line(rotate([(cx - r * 0.8, cy), (cx + r * 0.7, cy)], cx, cy, angle), darker(color, 0.25),
           max(0.8, r / 9))


def fish(p, cx, cy, r):
    p.poly([(cx + r * 0.6, cy), (cx + r * 1.3, cy - r * 0.5), (cx + r * 1.3, cy + r * 0.5)],
           (120, 150, 180), OUTLINE, 1.6)
    p.ellipse((cx - r, cy - r * 0.5, cx + r * 0.8, cy + r * 0.5), (150, 180, 206), OUTLINE, 1.6)
    p.circle(cx - r * 0.5, cy - r * 0.1, r * 0.12, INK, None)


def wonton(p, cx, cy, r):
    pts = []
    for i in range(24):
        a = 2 * math.pi * i / 24
        k = 1 + 0.22 * math.sin(3 * a + 0.5) + 0.1 * math.sin(7 * a)
        pts.append((cx + math.cos(a) * r * k, cy + math.sin(a) * r * 0.7 * k))
    with p.layer(opacity=0.92):
        p.poly(pts, (252, 246, 230), OUTLINE, 1.6)
    p.circle(cx, cy, r * 0.38, (236, 190, 160), OUTLINE, 1.4)


# ---------------------------------------------------------------------------------------------
# Decorations of the floor: each row's pictures fit the scene node that shows them.

TABLE_LOOKS = {
    "wood": dict(top=WOOD_1, grain=WOOD_2, side=WOOD_2, leg=WOOD_3, trim=None),
    "lacquer": dict(top=TOMATO, grain=TOMATO_L, side=TOMATO_D, leg=TOMATO_D, trim=GOLD),
    "rosewood": dict(top=(132, 60, 44), grain=(160, 84, 60), side=(104, 44, 34),
                     leg=(92, 38, 30), trim=GOLD_D),
}


def table(name, w, h):
    """A dining table seen from above at an angle: the top, its front edge and four legs."""
    look = TABLE_LOOKS.get(name.split("_")[-1], TABLE_LOOKS["wood"])
    p = Pic(w, h)
    x = lambda v: v * w / 130.0
    y = lambda v: v * h / 80.0
    p.shadow(x(65), y(72), x(60), y(8), 0.25)
    # Back legs first, the front edge hides their tops.
    for lx in (24, 100):
        p.rect((x(lx), y(50), x(lx + 7), y(68)), darker(look["leg"], 0.2), OUTLINE, 2.2)
    for lx in (8, 114):
        p.rect((x(lx), y(52), x(lx + 9), y(77)), look["leg"], OUTLINE, 2.4)
        if look["trim"]:
            p.rect((x(lx), y(72), x(lx + 9), y(77)), look["trim"], OUTLINE, 1.8)
    front = [(x(4), y(46)), (x(126), y(46)), (x(124), y(56)), (x(6), y(56))]
    p.poly(front, look["side"], OUTLINE, 2.6)
    if name.endswith("rosewood"):
        # The carved apron under the top of an eight-immortals table.
        for cxv in (30, 65, 100):
            p.arc((x(cxv - 12), y(52), x(cxv + 12), y(64)), 200, 340, look["trim"], 1.6)
    top = [(x(16), y(4)), (x(114), y(4)), (x(126), y(46)), (x(4), y(46))]
    p.poly(top, look["top"], None)
    with p.layer(clip=("poly", top)):
        if name.endswith("wood"):
            for i, gy in enumerate((12, 20, 29, 38)):
                p.line([(x(0), y(gy)), (x(40 + i * 9), y(gy + 1)), (x(130), y(gy - 1))],
                       look["grain"], 1.4)
            p.ellipse((x(70), y(22), x(84), y(28)), None, look["grain"], 1.2)
        else:
            inset = [(x(24), y(10)), (x(106), y(10)), (x(115), y(40)), (x(15), y(40))]
            p.poly(inset, None, look["trim"], 1.6)
            with p.layer(opacity=0.5):
                p.poly([(x(24), y(10)), (x(60), y(10)), (x(30), y(40)), (x(15), y(40))],
                       lighter(look["top"], 0.25), None)
        p.poly([(x(16), y(4)), (x(114), y(4)), (x(116), y(9)), (x(14), y(9))],
               lighter(look["top"], 0.3), None)
    p.poly(top, None, OUTLINE, 2.6)
    return p.done()


COUNTER_LOOKS = {
    "simple": dict(top=WOOD_1, front=WOOD_2, panel=None, trim=WOOD_3),
    "pine": dict(top=(246, 214, 156), front=(230, 186, 118), panel=None, trim=WOOD_2),
    "lacquer": dict(top=TOMATO_L, front=TOMATO, panel=TOMATO_D, trim=GOLD),
    "carved": dict(top=WOOD_2, front=WOOD_3, panel=WOOD_4, trim=WOOD_1),
    "rosewood": dict(top=(160, 84, 60), front=(122, 52, 40), panel=(96, 38, 30), trim=GOLD_D),
    "nanmu": dict(top=GOLD_L, front=(222, 168, 70), panel=(190, 132, 46), trim=GOLD),
}


def counter(name, w, h):
    """The bar counter from the front: a top the chef stands behind and a panelled front with its
    sign."""
    look = COUNTER_LOOKS.get(name.split("_")[-1], COUNTER_LOOKS["simple"])
    p = Pic(w, h)
    x = lambda v: v * w / 300.0
    y = lambda v: v * h / 90.0
    front = (x(8), y(16), x(292), y(87))
    p.rect(front, look["front"], OUTLINE, 3, radius=3)
    with p.layer(clip=("rect", front, 3)):
        if look["panel"] is None:
            # Plain boards, the pine one with knots.
            for i in range(1, 12):
                p.line([(x(8 + i * 24), y(16)), (x(8 + i * 24), y(87))], look["trim"], 1.4)
            if name.endswith("pine"):
                for kx, ky in ((40, 50), (150, 70), (250, 40)):
                    p.ellipse((x(kx), y(ky), x(kx + 8), y(ky + 5)), None, look["trim"], 1.2)
        else:
            # Panels either side of the sign.
            for px0 in (18, 64, 190, 236):
                box = (x(px0), y(26), x(px0 + 46), y(76))
                p.rect(box, look["panel"], look["trim"], 2, radius=4)
                if name.endswith("carved"):
                    p.circle(x(px0 + 23), y(51), y(13), None, look["trim"], 1.8)
                    p.circle(x(px0 + 23), y(51), y(6), look["trim"], None)
                elif name.endswith("lacquer") or name.endswith("nanmu"):
                    p.rect((x(px0 + 7), y(33), x(px0 + 39), y(69)), None, look["trim"], 1.2,
                           radius=2)
        p.rect((x(8), y(80), x(292), y(87)), darker(look["front"], 0.25), None)
    p.rect(front, None, OUTLINE, 3, radius=3)
    top = [(x(2), y(3)), (x(298), y(3)), (x(298), y(17)), (x(2), y(17))]
    p.rect((x(2), y(3), x(298), y(19)), look["top"], OUTLINE, 3, radius=4)
    p.line([(x(10), y(7)), (x(290), y(7))], lighter(look["top"], 0.4), 1.6)
    del top
    # The sign in the middle of the front.
    sign = (x(110), y(34), x(190), y(66))
    p.rect(sign, CREAM, OUTLINE, 2.4, radius=5)
    p.rect((x(114), y(38), x(186), y(62)), None, TOMATO, 1.4, radius=3)
    p.text(x(150), y(50), "收银台", y(18), TOMATO_D)
    return p.done()


def lamp(name, w, h):
    """A hanging lamp: the cord from the ceiling and a lit shade."""
    kind = name.split("_")[-1]
    p = Pic(w, h)
    x = lambda v: v * w / 70.0
    y = lambda v: v * h / 90.0
    cx = x(35)
    with p.layer(opacity=0.35):
        p.circle(cx, y(58), x(30), GOLD_L, None)
    with p.layer(opacity=0.4):
        p.circle(cx, y(60), x(20), (255, 240, 190), None)
    p.line([(cx, y(0)), (cx, y(26))], OUTLINE, 2.2)
    if kind == "bulb":
        p.poly([(cx - x(6), y(26)), (cx + x(6), y(26)), (cx + x(26), y(54)), (cx - x(26), y(54))],
               JADE, OUTLINE, 2.6)
        p.line([(cx - x(20), y(50)), (cx + x(20), y(50))], JADE_L, 1.6)
        p.chord((cx - x(12), y(44), cx + x(12), y(70)), 0, 180, (255, 236, 160), OUTLINE, 2.4)
        p.ellipse((cx - x(4), y(56), cx + x(2), y(61)), WHITE, None)
    elif kind == "bamboo":
        dome = (cx - x(27), y(24), cx + x(27), y(80))
        p.chord(dome, 180, 360, WOOD_1, OUTLINE, 2.6)
        with p.layer(clip=("poly", smooth(lambda t: (cx - x(27) * math.cos(math.pi * t),
                                                       y(52) - y(28) * math.sin(math.pi * t)),
                                           0, 1, 30))):
            for i in range(-6, 7):
                p.line([(cx + x(i * 5), y(20)), (cx + x(i * 5 + 8), y(56))], WOOD_2, 1.2)
                p.line([(cx + x(i * 5), y(20)), (cx + x(i * 5 - 8), y(56))], WOOD_2, 1.2)
        p.rect((cx - x(29), y(50), cx + x(29), y(56)), WOOD_2, OUTLINE, 2.2, radius=2)
        p.chord((cx - x(10), y(50), cx + x(10), y(66)), 0, 180, (255, 236, 160), OUTLINE, 2)
    elif kind == "palace":
        # Hexagonal palace lantern: carved frame, red silk, gold caps and tassels.
        p.rect((cx - x(14), y(20), cx + x(14), y(27)), GOLD, OUTLINE, 2, radius=2)
        body = [(cx - x(14), y(27)), (cx + x(14), y(27)), (cx + x(24), y(40)), (cx + x(24), y(62)),
                (cx + x(14), y(74)), (cx - x(14), y(74)), (cx - x(24), y(62)), (cx - x(24), y(40))]
        p.poly(body, TOMATO, OUTLINE, 2.6)
        with p.layer(clip=("poly", body)):
            p.rect((cx - x(8), y(27), cx + x(8), y(74)), TOMATO_L, None)
            for xx in (-14, 14):
                p.line([(cx + x(xx), y(27)), (cx + x(xx), y(74))], WOOD_4, 2.4)
        p.poly(body, None, OUTLINE, 2.6)
        p.rect((cx - x(14), y(74), cx + x(14), y(80)), GOLD, OUTLINE, 2, radius=2)
        for xx in (-18, 0, 18):
            p.line([(cx + x(xx), y(80)), (cx + x(xx), y(89))], TOMATO_D, 2.2)
    else:
        # Coloured glass: a jade bell with an amber glow under it.
        bell = (smooth(lambda t: (cx - x(6) - x(18) * t ** 1.4, y(26) + y(32) * t), 0, 1, 14) +
                smooth(lambda t: (cx + x(24) * (1 - t) ** 1.4 + x(6) * t, y(58) - y(32) * t),
                       0, 1, 14))
        p.chord((cx - x(10), y(50), cx + x(10), y(70)), 0, 180, (255, 214, 120), OUTLINE, 2)
        with p.layer(opacity=0.92):
            p.poly(bell, JADE_L, None)
        with p.layer(clip=("poly", bell)):
            p.poly([(cx - x(4), y(28)), (cx + x(1), y(28)), (cx - x(10), y(58)), (cx - x(18),
                                                                                  y(58))],
                   lighter(JADE_L, 0.5), None)
            for i in (1, 2):
                p.line([(cx - x(30), y(34 + i * 8)), (cx + x(30), y(34 + i * 8))], JADE, 1.4)
        p.poly(bell, None, OUTLINE, 2.6)
        p.rect((cx - x(8), y(22), cx + x(8), y(28)), GOLD, OUTLINE, 2, radius=2)
    return p.done()


def hanging(name, w, h):
    """Row 14, on the wall: lantern, knot, chime or scroll painting."""
    kind = name.split("_")[-1]
    p = Pic(w, h)
    x = lambda v: v * w / 90.0
    y = lambda v: v * h / 90.0
    cx = x(45)
    if kind == "lantern":
        p.line([(cx, y(0)), (cx, y(16))], OUTLINE, 2)
        p.rect((cx - x(14), y(14), cx + x(14), y(21)), GOLD, OUTLINE, 2.2, radius=2)
        body = (cx - x(32), y(18), cx + x(32), y(70))
        p.ellipse(body, TOMATO, OUTLINE, 3)
        with p.layer(clip=("ellipse", body)):
            for k in (-0.6, -0.25, 0.25, 0.6):
                p.arc((cx - x(32 * abs(k)), y(18), cx + x(32 * abs(k)), y(70)),
                      90 if k < 0 else 270, 270 if k < 0 else 450, TOMATO_D, 1.6)
            p.ellipse((cx - x(22), y(24), cx - x(6), y(40)), TOMATO_L, None)
        p.ellipse(body, None, OUTLINE, 3)
        p.circle(cx, y(44), x(12), GOLD_L, OUTLINE, 1.8)
        p.text(cx, y(44), "福", x(15), TOMATO_D)
        p.rect((cx - x(14), y(67), cx + x(14), y(74)), GOLD, OUTLINE, 2.2, radius=2)
        for xx in (-6, 0, 6):
            p.line([(cx + x(xx), y(74)), (cx + x(xx * 1.3), y(88))], GOLD_D, 2.2)
    elif kind == "knot":
        p.line([(cx, y(0)), (cx, y(12))], TOMATO_D, 2.4)
        p.circle(cx, y(14), x(4), TOMATO, OUTLINE, 1.6)
        diamond = [(cx, y(18)), (cx + x(26), y(42)), (cx, y(66)), (cx - x(26), y(42))]
        p.poly(diamond, TOMATO, OUTLINE, 2.8)
        with p.layer(clip=("poly", diamond)):
            for i in range(-4, 5):
                p.line([(cx + x(i * 8 - 30), y(12)), (cx + x(i * 8 + 30), y(72))], TOMATO_D, 2)
                p.line([(cx + x(i * 8 + 30), y(12)), (cx + x(i * 8 - 30), y(72))], TOMATO_L, 1.4)
        p.poly(diamond, None, OUTLINE, 2.8)
        for sx in (-1, 1):
            p.circle(cx + sx * x(30), y(42), x(7), TOMATO, OUTLINE, 2)
        p.circle(cx, y(68), x(4), GOLD, OUTLINE, 1.6)
        for xx in (-5, -2, 2, 5):
            p.line([(cx + x(xx * 0.5), y(72)), (cx + x(xx), y(88))], TOMATO, 2.2)
    elif kind == "chime":
        p.line([(cx, y(0)), (cx, y(14))], OUTLINE, 2)
        p.ellipse((cx - x(24), y(12), cx + x(24), y(24)), WOOD_2, OUTLINE, 2.4)
        for i, xx in enumerate((-16, -6, 6, 16)):
            p.line([(cx + x(xx), y(20)), (cx + x(xx), y(28))], OUTLINE, 1.2)
            length = (38, 48, 44, 34)[i]
            p.rect((cx + x(xx) - x(3.5), y(28), cx + x(xx) + x(3.5), y(28 + length)), GOLD,
                   OUTLINE, 1.8, radius=2)
            p.line([(cx + x(xx) - x(1.5), y(31)), (cx + x(xx) - x(1.5), y(24 + length))],
                   GOLD_L, 1.2)
        p.line([(cx, y(20)), (cx, y(70))], OUTLINE, 1.2)
        p.circle(cx, y(60), x(5), JADE, OUTLINE, 1.6)
        p.rect((cx - x(6), y(72), cx + x(6), y(88)), CREAM, OUTLINE, 1.6)
    else:
        # A hanging scroll of mountains and water.
        p.line([(cx - x(20), y(10)), (cx, y(1)), (cx + x(20), y(10))], OUTLINE, 1.6)
        paper = (cx - x(24), y(12), cx + x(24), y(80))
        p.rect((cx - x(28), y(10), cx + x(28), y(82)), JADE_D, OUTLINE, 2.4)
        p.rect(paper, CREAM, OUTLINE, 1.6)
        with p.layer(clip=("rect", paper)):
            p.poly([(cx - x(26), y(64)), (cx - x(12), y(34)), (cx - x(4), y(50)), (cx + x(6),
                                                                                   y(26)),
                    (cx + x(26), y(62)), (cx + x(26), y(82)), (cx - x(26), y(82))],
                   (150, 170, 150), OUTLINE, 1.4)
            p.poly([(cx - x(26), y(72)), (cx - x(6), y(56)), (cx + x(12), y(70)), (cx + x(26),
                                                                                   y(64)),
                    (cx + x(26), y(82)), (cx - x(26), y(82))], (96, 130, 110), OUTLINE, 1.2)
            p.circle(cx + x(12), y(22), x(5), TOMATO_L, None)
        p.rect((cx + x(14), y(68), cx + x(20), y(76)), TOMATO, None)
        for yy in (8, 80):
            p.rect((cx - x(32), y(yy), cx + x(32), y(yy + 5)), WOOD_3, OUTLINE, 1.8, radius=2)
    return p.done()


def billboard(name, w, h):
    """The shop sign over the wall, with the shop's name."""
    kind = name.split("_")[-1]
    p = Pic(w, h)
    x = lambda v: v * w / 170.0
    y = lambda v: v * h / 70.0
    board = (x(4), y(8), x(166), y(66))
    title = "饺子馆"
    if kind == "neon":
        p.rect(board, (58, 40, 52), OUTLINE, 3, radius=10)
        p.rect((x(10), y(14), x(160), y(60)), None, (240, 110, 150), 2, radius=7)
        with p.layer(opacity=0.5):
            p.text(x(92), y(37), title, y(30), (255, 120, 170), stroke=3.2,
                   stroke_fill=(255, 120, 170))
        p.text(x(92), y(37), title, y(30), (255, 236, 246))
        with p.layer(opacity=0.5):
            dumpling(p, x(30), y(38), x(30), y(22), 0, (58, 40, 52), width=3.4,
                     ink=(110, 230, 220), shade=False)
        dumpling(p, x(30), y(38), x(30), y(22), 0, (58, 40, 52), width=1.4, ink=(220, 255, 250),
                 shade=False)
    elif kind == "gold":
        p.rect(board, TOMATO_D, OUTLINE, 3, radius=4)
        p.rect((x(10), y(14), x(160), y(60)), None, GOLD, 3, radius=3)
        for cxv in (x(10), x(160)):
            for cyv in (y(14), y(60)):
                p.circle(cxv, cyv, x(4), GOLD, OUTLINE, 1.4)
        p.text(x(85), y(37), title, y(32), GOLD_L, stroke=1.4, stroke_fill=GOLD_D)
    else:
        for xx in (30, 140):
            p.line([(x(xx), y(0)), (x(xx), y(10))], OUTLINE, 2)
        p.rect(board, WOOD_2, OUTLINE, 3, radius=8)
        p.rect((x(10), y(14), x(160), y(60)), WOOD_1, None, radius=5)
        for gy in (26, 46):
            p.line([(x(14), y(gy)), (x(156), y(gy + 1))], WOOD_2, 1.2)
        p.text(x(85), y(37), title, y(30), WOOD_4)
    return p.done()


CARPET_LOOKS = {
    "jute": dict(base=(214, 176, 118), line=(184, 144, 90), border=(160, 120, 70)),
    "pattern": dict(base=TOMATO, line=GOLD, border=TOMATO_D),
    "wool": dict(base=(244, 232, 210), line=JADE_L, border=JADE),
}


def carpet(name, w, h):
    look = CARPET_LOOKS.get(name.split("_")[-1], CARPET_LOOKS["jute"])
    p = Pic(w, h, outline=2.4)
    inset = 8 if name.endswith("wool") else 2
    shape = [(inset + h * 0.3, 2), (w - inset - h * 0.3, 2), (w - inset, h - 3), (inset, h - 3)]
    p.poly(shape, look["base"], None)
    with p.layer(clip=("poly", shape)):
        if name.endswith("jute"):
            for i in range(0, int(w), 7):
                p.line([(i, 0), (i - 6, h)], look["line"], 1.2)
            for yy in (h * 0.35, h * 0.65):
                p.line([(0, yy), (w, yy)], look["line"], 1.2)
        elif name.endswith("pattern"):
            p.poly([(inset + h * 0.3 + 6, 7), (w - inset - h * 0.3 - 6, 7), (w - inset - 8, h - 8),
                    (inset + 8, h - 8)], None, look["line"], 1.8)
            for i in range(8):
                cxv = w * (i + 0.5) / 8
                p.poly([(cxv, h * 0.3), (cxv + 10, h * 0.5), (cxv, h * 0.72), (cxv - 10, h * 0.5)],
                       GOLD_L, GOLD_D, 1.2)
        else:
            for i in range(6):
                cxv = w * (i + 0.5) / 6
                p.ellipse((cxv - 18, h * 0.3, cxv + 18, h * 0.7), None, look["line"], 2)
    p.poly(shape, None, look["border"], 2.4)
    if name.endswith("wool"):
        # Tassels along both slanted ends.
        for yy in range(5, int(h) - 3, 4):
            edge = inset + h * 0.3 * (1 - (yy - 2) / (h - 5.0))
            p.line([(edge - 6, yy), (edge + 1, yy)], look["border"], 1.2)
            p.line([(w - edge - 1, yy), (w - edge + 6, yy)], look["border"], 1.2)
    return p.done()


FLOWERS = {
    "daisy": dict(petal=WHITE, heart=GOLD, count=9, pot=TOMATO),
    "rose": dict(petal=TOMATO, heart=TOMATO_D, count=0, pot=CREAM),
    "peony": dict(petal=(246, 160, 176), heart=GOLD, count=0, pot=JADE),
    "orchid": dict(petal=(196, 150, 210), heart=GOLD_L, count=0, pot=WHITE),
}


def pot(p, cx, top, bottom, half_top, half_bottom, color):
    body = [(cx - half_top, top), (cx + half_top, top), (cx + half_bottom, bottom),
            (cx - half_bottom, bottom)]
    p.shadow(cx, bottom - 1, half_top * 1.1, 3.5, 0.25)
    p.poly(body, color, OUTLINE, 2.2)
    with p.layer(clip=("poly", body)):
        p.rect((cx - half_top, top + (bottom - top) * 0.45, cx + half_top,
                top + (bottom - top) * 0.6), darker(color, 0.15), None)
        p.rect((cx - half_top * 0.7, top, cx - half_top * 0.45, bottom), lighter(color, 0.3), None)
    p.poly(body, None, OUTLINE, 2.2)
    p.rect((cx - half_top - 2, top - 4, cx + half_top + 2, top + 3), darker(color, 0.1), OUTLINE,
           2.0, radius=2)


def flower(name, w, h):
    kind = name.split("_")[-1]
    look = FLOWERS.get(kind, FLOWERS["daisy"])
    p = Pic(w, h, outline=2.2)
    x = lambda v: v * w / 50.0
    y = lambda v: v * h / 70.0
    cx = x(25)
    stems = [(-9, 22), (0, 12), (9, 20)] if kind != "orchid" else [(0, 14)]
    for sx, sy in stems:
        p.line([(cx + x(sx * 0.3), y(50)), (cx + x(sx), y(sy))], JADE_D, 2)
    leaf(p, cx - x(9), y(42), x(8), JADE, -30)
    leaf(p, cx + x(9), y(40), x(8), JADE_L, 30)
    if kind == "orchid":
        p.line(smooth(lambda t: (cx + x(18) * math.sin(t * 1.6), y(14) + y(10) * t * t), 0, 1, 12),
               JADE_D, 1.8)
        for i, (fx, fy) in enumerate(((2, 12), (11, 14), (18, 20))):
            for a in range(5):
                ang = a * 72 + 90
                px = cx + x(fx) + math.cos(math.radians(ang)) * x(5)
                py = y(fy) + math.sin(math.radians(ang)) * x(5)
                p.circle(px, py, x(3.6), look["petal"], OUTLINE, 1.3)
            p.circle(cx + x(fx), y(fy), x(2), look["heart"], OUTLINE, 1)
    else:
        for sx, sy in stems:
            fx, fy = cx + x(sx), y(sy)
            r = x(8) if kind != "peony" else x(9)
            if kind == "daisy":
                for a in range(look["count"]):
                    ang = 2 * math.pi * a / look["count"]
                    p.ellipse((fx + math.cos(ang) * r * 0.7 - r * 0.35,
                               fy + math.sin(ang) * r * 0.7 - r * 0.35,
                               fx + math.cos(ang) * r * 0.7 + r * 0.35,
                               fy + math.sin(ang) * r * 0.7 + r * 0.35),
                              look["petal"], OUTLINE, 1.2)
                p.circle(fx, fy, r * 0.38, look["heart"], OUTLINE, 1.2)
            else:
                p.circle(fx, fy, r, look["petal"], OUTLINE, 1.6)
                p.arc((fx - r * 0.65, fy - r * 0.65, fx + r * 0.65, fy + r * 0.65), 200, 520,
                      darker(look["petal"], 0.2), 1.4)
                p.arc((fx - r * 0.3, fy - r * 0.3, fx + r * 0.3, fy + r * 0.3), 0, 300,
                      darker(look["petal"], 0.3), 1.2)
                if kind == "peony":
                    p.circle(fx, fy, r * 0.2, look["heart"], None)
    pot(p, cx, y(50), y(68), x(13), x(9), look["pot"])
    return p.done()


def plant(name, w, h):
    kind = name[len("deco_plant_"):]
    p = Pic(w, h, outline=2.2)
    x = lambda v: v * w / 60.0
    y = lambda v: v * h / 100.0
    cx = x(30)
    if kind == "lucky_bamboo":
        for i, (sx, top) in enumerate(((-9, 10), (-2, 4), (6, 14), (12, 22))):
            p.rect((cx + x(sx) - x(3), y(top), cx + x(sx) + x(3), y(76)), (120, 186, 90), OUTLINE,
                   1.8, radius=2)
            for k in range(top + 14, 76, 14):
                p.line([(cx + x(sx) - x(3), y(k)), (cx + x(sx) + x(3), y(k))], JADE_D, 1.4)
            leaf(p, cx + x(sx) + x(7), y(top + 4), x(7), JADE_L, -35 + i * 10)
        pot(p, cx, y(72), y(98), x(16), x(14), WHITE)
        p.rect((cx - x(16), y(80), cx + x(16), y(86)), JADE, None)
    elif kind == "money_tree":
        for sx in (-3, 0, 3):
            p.line([(cx + x(sx), y(76)), (cx + x(-sx), y(48)), (cx + x(sx), y(30))], WOOD_3, 3)
        for lx, ly, a in ((-16, 24, -30), (16, 22, 30), (-8, 12, -60), (10, 10, 60), (0, 20, 0),
                          (-20, 36, -10), (20, 36, 10), (0, 6, 90)):
            leaf(p, cx + x(lx), y(ly), x(10), JADE if (lx + ly) % 3 else JADE_L, a)
        pot(p, cx, y(72), y(98), x(18), x(13), TOMATO)
    elif kind == "bonsai":
        p.line([(cx + x(2), y(74)), (cx - x(8), y(56)), (cx + x(6), y(40)), (cx - x(4), y(26))],
               OUTLINE, 7)
        p.line([(cx + x(2), y(74)), (cx - x(8), y(56)), (cx + x(6), y(40)), (cx - x(4), y(26))],
               WOOD_3, 4)
        p.line([(cx + x(4), y(44)), (cx + x(22), y(36))], WOOD_3, 3)
        for px, py, rx in ((-10, 22, 16), (14, 32, 14), (-14, 48, 12)):
            p.ellipse((cx + x(px - rx), y(py - 6), cx + x(px + rx), y(py + 6)), JADE, OUTLINE, 2)
            p.ellipse((cx + x(px - rx * 0.6), y(py - 5), cx + x(px + rx * 0.4), y(py)), JADE_L,
                      None)
        p.rect((cx - x(24), y(74), cx + x(24), y(86)), CREAM_2, OUTLINE, 2.2, radius=2)
        p.rect((cx - x(20), y(86), cx + x(20), y(96)), JADE_D, OUTLINE, 2)
    else:
        # Pothos: heart leaves tumbling over the rim.
        pot(p, cx, y(60), y(98), x(20), x(14), WOOD_2)
        for lx, ly, a in ((-12, 40, -20), (12, 38, 20), (0, 28, 0), (-18, 56, -60), (18, 58, 60),
                          (-6, 50, -10), (8, 52, 10), (-22, 72, -80), (22, 76, 80)):
            leaf(p, cx + x(lx), y(ly), x(11), JADE if (lx // 6 + ly // 10) % 2 else JADE_L, a - 90)
    return p.done()


# ---------------------------------------------------------------------------------------------
# The restaurant behind everything. Wall and floor are drawn from one pattern laid out in canvas
# units (y up, 0 in the middle of the 720 x 1280 canvas), so the pieces meet without a seam
# wherever the scene puts them.

CANVAS_W, CANVAS_H = 720, 1280
WALL_FOOT = 445.0   # canvas height where the back wall meets the floor
PLANKS = [(232, 184, 124), (224, 174, 114), (236, 190, 132), (228, 180, 120)]


def plank_rows(bottom):
    """Canvas heights of the plank edges from the wall foot down to `bottom`, closer near the
    wall so the floor seems to lie back."""
    rows = [WALL_FOOT]
    while rows[-1] > bottom:
        rows.append(rows[-1] - (26.0 + 0.02 * (WALL_FOOT - rows[-1])))
    return rows


def band(name, top, height, width=CANVAS_W):
    """The restaurant between canvas heights top and top - height, across the canvas."""
    p = Pic(width, height, scale=2, outline=2.0)
    row = lambda cy: top - cy          # canvas height -> picture row
    col = lambda cx: cx + CANVAS_W / 2.0
    bottom = top - height
    # Floor.
    rows = plank_rows(bottom - 40)
    p.rect((0, max(0, row(WALL_FOOT)), width, height), PLANKS[0], None)
    for k in range(len(rows) - 1):
        y0, y1 = row(rows[k]), row(rows[k + 1])
        if y1 < 0 or y0 > height:
            continue
        p.rect((0, y0, width, y1), PLANKS[k % len(PLANKS)], None)
        p.line([(0, y0), (width, y0)], WOOD_2, 1.6)
        # Board ends, staggered row by row.
        length = 150 + (k * 37) % 60
        start = -((k * 71) % length)
        xx = start
        while xx < width:
            if xx > 0:
                p.line([(xx, y0), (xx, y1)], WOOD_2, 1.4)
            xx += length
        # A little grain.
        gx = (k * 113) % 500 + 60
        with p.layer(opacity=0.5):
            p.line([(gx, y0 + (y1 - y0) * 0.45), (gx + 70, y0 + (y1 - y0) * 0.5)], WOOD_2, 1.0)
            p.line([(gx + 260, y0 + (y1 - y0) * 0.6), (gx + 320, y0 + (y1 - y0) * 0.55)], WOOD_2,
                   1.0)
    # Soft light falling from the lamp and the window onto the floor.
    with p.layer(opacity=0.3, blur=40):
        p.ellipse((col(-260), row(430), col(260), row(120)), (255, 246, 220), None)
    if top > WALL_FOOT:
        foot = row(WALL_FOOT)
        # Plaster wall, a beam under the ceiling, wainscot and skirting.
        p.rect((0, 0, width, foot), CREAM_2, None)
        with p.layer(opacity=0.35):
            for i in range(0, width, 48):
                p.line([(i, 0), (i, foot)], CREAM_3, 1.0)
        p.rect((0, row(640), width, row(618)), WOOD_3, OUTLINE, 2.4)
        p.rect((0, row(618), width, row(610)), WOOD_4, None)
        wains = row(WALL_FOOT + 36)
        p.rect((0, wains, width, foot), WOOD_2, None)
        p.line([(0, wains), (width, wains)], OUTLINE, 2.2)
        p.rect((0, wains + 3, width, wains + 8), WOOD_1, None)
        for i in range(0, width, 60):
            p.rect((i + 6, wains + 14, i + 54, foot - 8), None, WOOD_3, 1.4, radius=3)
        p.rect((0, foot - 6, width, foot), WOOD_4, None)
        p.line([(0, foot), (width, foot)], OUTLINE, 2.4)
        # A lattice window with a glimpse of sky and a jade frame.
        wx0, wx1 = col(10), col(110)
        wy0, wy1 = row(566), row(488)
        p.rect((wx0 - 6, wy0 - 6, wx1 + 6, wy1 + 6), WOOD_3, OUTLINE, 2.4, radius=3)
        p.rect((wx0, wy0, wx1, wy1), (196, 226, 220), OUTLINE, 2)
        with p.layer(clip=("rect", (wx0, wy0, wx1, wy1))):
            p.circle(wx1 - 24, wy0 + 22, 12, (255, 240, 200), None)
            p.ellipse((wx0 - 20, wy1 - 26, wx0 + 70, wy1 + 20), (150, 200, 160), None)
            p.ellipse((wx0 + 40, wy1 - 18, wx1 + 20, wy1 + 24), (120, 180, 140), None)
        for i in range(1, 4):
            xx = wx0 + (wx1 - wx0) * i / 4
            p.line([(xx, wy0), (xx, wy1)], JADE_D, 2.4)
        for i in range(1, 3):
            yy = wy0 + (wy1 - wy0) * i / 3
            p.line([(wx0, yy), (wx1, yy)], JADE_D, 2.4)
        p.rect((wx0 - 10, wy1 + 4, wx1 + 10, wy1 + 12), WOOD_2, OUTLINE, 2, radius=2)
    return p.done()


def door(name, w, h):
    """The side door the customers come in by."""
    p = Pic(w, h, outline=2.4)
    x = lambda v: v * w / 40.0
    y = lambda v: v * h / 120.0
    p.rect((x(1), y(2), x(39), y(119)), WOOD_3, OUTLINE, 2.6, radius=3)
    leafbox = (x(6), y(12), x(34), y(116))
    p.rect(leafbox, TOMATO_D, OUTLINE, 2.2)
    p.rect((x(10), y(40), x(30), y(72)), None, GOLD_D, 1.4, radius=2)
    p.rect((x(10), y(80), x(30), y(110)), None, GOLD_D, 1.4, radius=2)
    p.circle(x(28), y(76), x(2.6), GOLD, OUTLINE, 1.2)
    # Cloth curtain over the doorway.
    cur = (x(6), y(12), x(34), y(38))
    p.rect(cur, JADE, OUTLINE, 2)
    p.line([(x(20), y(12)), (x(20), y(38))], JADE_D, 1.6)
    p.rect((x(0), y(2), x(40), y(12)), WOOD_2, OUTLINE, 2.2, radius=2)
    return p.done()


def card(name, w, h):
    """A shop card behind a decoration; the one in use is picked out in jade."""
    using = name.endswith("_3")
    p = Pic(w, h)
    p.rect((2, 4, w - 2, h - 1), darker(CREAM_3, 0.15), None, radius=16)
    p.rect((2, 2, w - 2, h - 4), JADE_L if using else CREAM, OUTLINE, 3, radius=16)
    inner = (10, 10, w - 10, h - 12)
    p.rect(inner, lighter(JADE_L, 0.55) if using else CREAM_2, JADE_D if using else WOOD_1, 2.4,
           radius=11)
    with p.layer(opacity=0.45, clip=("rect", inner, 11)):
        p.ellipse((w * 0.1, h * 0.12, w * 0.9, h * 0.6), WHITE, None)
    if using:
        # A check badge in the corner.
        p.circle(w - 22, 22, 14, JADE, OUTLINE, 2.4)
        p.line([(w - 29, 22), (w - 23, 28), (w - 14, 16)], WHITE, 3)
    return p.done()


TITLE_COLOURS = [TOMATO, GOLD_D, JADE]


def title_ribbon(name, w, h):
    """A ribbon the visitor popup writes its title over."""
    m = re.search(r"(\d+)$", name)
    color = TITLE_COLOURS[(int(m.group(1)) - 1) % 3 if m else 0]
    p = Pic(w, h)
    tail = h * 0.55
    for side in (-1, 1):
        ox = 0 if side < 0 else w
        pts = [(ox, h * 0.3), (ox - side * tail, h * 0.3), (ox - side * tail, h * 0.92),
               (ox, h * 0.92), (ox + side * -h * 0.22, h * 0.61)]
        p.poly(pts, darker(color, 0.2), OUTLINE, 3)
    body = [(tail * 0.7, h * 0.08), (w - tail * 0.7, h * 0.08), (w - tail * 0.7, h * 0.78),
            (tail * 0.7, h * 0.78)]
    p.poly(body, color, OUTLINE, 3)
    with p.layer(clip=("poly", body)):
        p.rect((0, h * 0.08, w, h * 0.22), lighter(color, 0.3), None)
    p.line([(tail * 0.7 + 10, h * 0.68), (w - tail * 0.7 - 10, h * 0.68)], lighter(color, 0.25),
           1.8)
    p.poly(body, None, OUTLINE, 3)
    return p.done()


def panel(name, w, h):
    """Any other background: a cream panel in a wooden frame."""
    p = Pic(w, h)
    r = min(24, min(w, h) / 4)
    p.rect((1, 1, w - 1, h - 1), WOOD_2, OUTLINE, 3, radius=r)
    p.rect((8, 8, w - 8, h - 8), CREAM, OUTLINE, 2, radius=max(2, r - 6))
    return p.done()


# ---------------------------------------------------------------------------------------------
# UI: rewards, counters, marks and buttons


def red_packet(p, cx, cy, w, h, width=None, angle=0.0):
    """A red envelope with its gold seal circle."""
    box = [(cx - w / 2, cy - h / 2), (cx + w / 2, cy - h / 2), (cx + w / 2, cy + h / 2),
           (cx - w / 2, cy + h / 2)]
    body = rotate(box, cx, cy, angle)
    p.poly(body, TOMATO, None)
    with p.layer(clip=("poly", body)):
        flap = rotate(smooth(lambda t: (cx - w / 2 + w * t, cy - h * 0.12 + h * 0.16 *
                                        math.sin(math.pi * t)), 0, 1, 20) +
                      [(cx + w / 2, cy - h / 2), (cx - w / 2, cy - h / 2)], cx, cy, angle)
        p.poly(flap, TOMATO_D, None)
        hl = rotate([(cx - w * 0.38, cy + h * 0.1), (cx - w * 0.3, cy + h * 0.1),
                     (cx - w * 0.3, cy + h * 0.42), (cx - w * 0.38, cy + h * 0.42)], cx, cy, angle)
        p.poly(hl, TOMATO_L, None)
    p.line(rotate(smooth(lambda t: (cx - w / 2 + w * t, cy - h * 0.12 + h * 0.16 *
                                    math.sin(math.pi * t)), 0, 1, 20), cx, cy, angle),
           OUTLINE, (width or p.ow) * 0.7)
    p.poly(body, None, OUTLINE, width)
    seal = rotate([(cx, cy + h * 0.04)], cx, cy, angle)[0]
    r = min(w, h) * 0.2
    p.circle(seal[0], seal[1], r, GOLD, OUTLINE, (width or p.ow) * 0.8)
    p.circle(seal[0], seal[1], r * 0.45, GOLD_D, None)


def coin(p, cx, cy, r, width=None, squash=1.0):
    """A round gold coin with a square hole."""
    ry = r * squash
    if squash < 1.0:
        p.ellipse((cx - r, cy - ry + r * 0.16, cx + r, cy + ry + r * 0.16), GOLD_D, OUTLINE, width)
    p.ellipse((cx - r, cy - ry, cx + r, cy + ry), GOLD, OUTLINE, width)
    p.ellipse((cx - r * 0.74, cy - ry * 0.74, cx + r * 0.74, cy + ry * 0.74), None, GOLD_D,
              (width or p.ow) * 0.6)
    with p.layer(clip=("ellipse", (cx - r, cy - ry, cx + r, cy + ry))):
        p.poly([(cx - r * 0.9, cy - ry * 0.2), (cx - r * 0.2, cy - ry * 0.9), (cx, cy - ry * 0.9),
                (cx - r * 0.9, cy)], GOLD_L, None)
    hole = r * 0.26
    p.rect((cx - hole, cy - hole * squash, cx + hole, cy + hole * squash), CREAM, OUTLINE,
           (width or p.ow) * 0.7)


def sparkle(p, cx, cy, r, color=WHITE):
    pts = []
    for i in range(8):
        a = math.pi * i / 4
        k = r if i % 2 == 0 else r * 0.32
        pts.append((cx + math.cos(a) * k, cy + math.sin(a) * k))
    p.poly(pts, color, None)


def icon_red_packet(name, w, h):
    p = Pic(w, h)
    u = min(w, h) / 48.0
    p.ow = max(1.6, 2.4 * u)
    red_packet(p, w / 2, h / 2, 32 * u, 42 * u)
    return p.done()


def icon_coin(name, w, h):
    p = Pic(w, h)
    u = min(w, h) / 48.0
    p.ow = max(1.6, 2.4 * u)
    coin(p, w / 2, h / 2, 21 * u)
    return p.done()


def icon_big_reward(name, w, h):
    """The large reward pictures: a fat red packet or a heap of coins with a shine behind."""
    p = Pic(w, h)
    u = min(w, h) / 120.0
    p.ow = 3 * u
    cx, cy = w / 2, h / 2
    with p.layer(opacity=0.5, blur=4 * u):
        p.circle(cx, cy, 54 * u, GOLD_L, None)
    for i in range(12):
        a = math.pi * i / 6
        with p.layer(opacity=0.35):
            p.poly([(cx, cy), (cx + math.cos(a - 0.12) * 58 * u, cy + math.sin(a - 0.12) * 58 * u),
                    (cx + math.cos(a + 0.12) * 58 * u, cy + math.sin(a + 0.12) * 58 * u)],
                   WHITE, None)
    kind = name[len("ui_icon_"):]
    if kind.startswith("hb"):
        if kind.endswith("pile"):
            for dx, dy, a in ((-22, 6, -16), (22, 6, 16), (0, -2, 0)):
                red_packet(p, cx + dx * u, cy + dy * u, 44 * u, 60 * u, angle=a)
        else:
            red_packet(p, cx, cy, 62 * u, 84 * u)
    else:
        if kind.endswith("pile"):
            for i in range(5):
                coin(p, cx - 26 * u, cy + (30 - i * 10) * u, 20 * u, squash=0.45)
            for i in range(3):
                coin(p, cx + 26 * u, cy + (30 - i * 10) * u, 20 * u, squash=0.45)
            coin(p, cx, cy - 10 * u, 30 * u)
        else:
            coin(p, cx - 14 * u, cy + 14 * u, 30 * u)
            coin(p, cx + 14 * u, cy - 8 * u, 34 * u)
    sparkle(p, cx + 40 * u, cy - 38 * u, 9 * u)
    sparkle(p, cx - 42 * u, cy - 26 * u, 6 * u)
    return p.done()


def icon_timegold(name, w, h):
    """Minutes of income: a coin with a clock face."""
    p = Pic(w, h)
    u = min(w, h) / 120.0
    p.ow = 3 * u
    cx, cy = w / 2, h / 2
    coin(p, cx - 18 * u, cy + 18 * u, 30 * u)
    p.circle(cx + 14 * u, cy - 10 * u, 36 * u, CREAM, OUTLINE)
    p.circle(cx + 14 * u, cy - 10 * u, 29 * u, None, JADE, 3 * u)
    for i in range(12):
        a = math.pi * i / 6
        r0 = 22 * u if i % 3 else 18 * u
        p.line([(cx + 14 * u + math.cos(a) * r0, cy - 10 * u + math.sin(a) * r0),
                (cx + 14 * u + math.cos(a) * 25 * u, cy - 10 * u + math.sin(a) * 25 * u)],
               OUTLINE, 2 * u)
    p.line([(cx + 14 * u, cy - 10 * u), (cx + 14 * u, cy - 30 * u)], OUTLINE, 3.4 * u)
    p.line([(cx + 14 * u, cy - 10 * u), (cx + 28 * u, cy - 4 * u)], TOMATO, 3.4 * u)
    p.circle(cx + 14 * u, cy - 10 * u, 3.6 * u, OUTLINE, None)
    return p.done()


def face(p, cx, cy, r, look, view="front"):
    """A round cartoon face with its hair, the heads' and portraits' shared drawing."""
    skin, hair = rgb(look["skin"]), rgb(look["hair"])
    style = look.get("style", "short")
    ow = p.ow
    # Hair that hangs behind the face.
    if style in ("long", "bob"):
        drop = 1.25 if style == "long" else 0.75
        p.rect((cx - r * 1.08, cy - r * 0.6, cx + r * 1.08, cy + r * drop), hair, OUTLINE,
               radius=r * 0.5)
    if style == "twintails":
        for s in (-1, 1):
            p.ellipse((cx + s * r * 1.15 - r * 0.32, cy - r * 0.1, cx + s * r * 1.15 + r * 0.32,
                       cy + r * 0.9), hair, OUTLINE)
    if style == "ponytail":
        p.ellipse((cx + r * 0.7, cy - r * 0.5, cx + r * 1.3, cy + r * 0.7), hair, OUTLINE)
    if style == "bun":
        p.circle(cx, cy - r * 1.05, r * 0.38, hair, OUTLINE)
    # Ears and face.
    for s in (-1, 1):
        p.circle(cx + s * r * 0.95, cy + r * 0.08, r * 0.2, skin, OUTLINE, ow * 0.8)
    p.circle(cx, cy, r, skin, OUTLINE)
    # Fringe and crown, clipped to a cap over the top of the head.
    cap = (cx - r * 1.06, cy - r * 1.1, cx + r * 1.06, cy + r * 0.95)
    if style == "bald":
        p.arc((cx - r * 1.0, cy - r * 1.0, cx + r * 1.0, cy + r * 1.0), 150, 210, hair, ow * 1.6)
        p.arc((cx - r * 1.0, cy - r * 1.0, cx + r * 1.0, cy + r * 1.0), 330, 390, hair, ow * 1.6)
    elif style == "spiky":
        pts = [(cx - r * 1.02, cy - r * 0.05)]
        for i in range(9):
            t = i / 8.0
            a = math.pi * (1 - t)
            rr = r * (1.3 if i % 2 else 1.0)
            pts.append((cx + math.cos(a) * rr, cy - math.sin(a) * rr * 1.02 - r * 0.05))
        pts += [(cx + r * 1.02, cy - r * 0.05), (cx + r * 0.7, cy - r * 0.45),
                (cx - r * 0.7, cy - r * 0.45)]
        p.poly(pts, hair, OUTLINE)
    else:
        part = {"side": 0.35, "curly": 0.0}.get(style, 0.0)
        fringe = smooth(lambda t: (cx - r * 1.04 + 2.08 * r * t,
                                   cy - r * 0.28 + r * 0.16 * math.sin(t * math.pi * 6) ** 2 -
                                   (r * 0.25 * (1 - abs(t - 0.5 - part * 0.5) * 2)
                                    if style == "side" else 0)), 0, 1, 36)
        crown = smooth(lambda t: (cx + r * 1.04 * math.cos(math.pi * t),
                                  cy - r * 0.28 - r * 0.92 * math.sin(math.pi * t)), 0, 1, 30)
        pts = crown + list(reversed(fringe))
        if style == "curly":
            for i in range(9):
                a = math.pi * i / 8
                p.circle(cx + math.cos(a) * r * 0.9, cy - r * 0.2 - math.sin(a) * r * 0.88,
                         r * 0.3, hair, OUTLINE, ow * 0.8)
        p.poly(pts, hair, OUTLINE)
        with p.layer(clip=("poly", pts)):
            p.ellipse((cx - r * 0.6, cy - r * 1.0, cx - r * 0.1, cy - r * 0.7), lighter(hair, 0.3),
                      None)
    del cap
    if style == "cap":
        cap_color = rgb(look.get("cap", "#2f7fd1"))
        p.chord((cx - r * 1.06, cy - r * 1.12, cx + r * 1.06, cy + r * 0.6), 180, 360, cap_color,
                OUTLINE)
        p.ellipse((cx - r * 1.2, cy - r * 0.36, cx + r * 0.5, cy - r * 0.12), darker(cap_color,
                                                                                     0.2),
                  OUTLINE)
    if style == "chef":
        p.rect((cx - r * 0.8, cy - r * 1.2, cx + r * 0.8, cy - r * 0.55), WHITE, OUTLINE,
               radius=r * 0.1)
        for dx in (-0.45, 0, 0.45):
            p.circle(cx + dx * r, cy - r * 1.25, r * 0.38, WHITE, OUTLINE)
        p.rect((cx - r * 0.78, cy - r * 1.08, cx + r * 0.78, cy - r * 0.55), WHITE, None)
    if style == "headband":
        p.rect((cx - r, cy - r * 0.62, cx + r, cy - r * 0.42), TOMATO, OUTLINE, ow * 0.8)
    # Features.
    ey = cy + r * 0.12
    for s in (-1, 1):
        ex = cx + s * r * 0.38
        if look.get("eyes") == "happy":
            p.arc((ex - r * 0.14, ey - r * 0.1, ex + r * 0.14, ey + r * 0.14), 200, 340, INK,
                  ow * 0.9)
        else:
            p.ellipse((ex - r * 0.1, ey - r * 0.13, ex + r * 0.1, ey + r * 0.13), INK, None)
            p.circle(ex + r * 0.03, ey - r * 0.05, r * 0.035, WHITE, None)
        with p.layer(opacity=0.45):
            p.ellipse((ex + s * r * 0.12 - r * 0.16, ey + r * 0.2, ex + s * r * 0.12 + r * 0.16,
                       ey + r * 0.34), TOMATO_L, None)
    if look.get("glasses"):
        for s in (-1, 1):
            p.circle(cx + s * r * 0.38, ey, r * 0.22, None, INK, ow * 0.7)
        p.line([(cx - r * 0.16, ey), (cx + r * 0.16, ey)], INK, ow * 0.7)
    if look.get("beard"):
        p.chord((cx - r * 0.55, cy + r * 0.2, cx + r * 0.55, cy + r * 0.95), 0, 180, hair, OUTLINE,
                ow * 0.8)
    p.arc((cx - r * 0.2, cy + r * 0.3, cx + r * 0.2, cy + r * 0.58), 20, 160, INK, ow * 0.8)
    if look.get("flower"):
        fx, fy = cx + r * 0.7, cy - r * 0.62
        for i in range(5):
            a = 2 * math.pi * i / 5
            p.circle(fx + math.cos(a) * r * 0.12, fy + math.sin(a) * r * 0.12, r * 0.1, TOMATO_L,
                     OUTLINE, ow * 0.5)
        p.circle(fx, fy, r * 0.07, GOLD, None)


SKINS = ["#f6d2b4", "#f3cba5", "#eec19c", "#fadcc4", "#e2b08a", "#f1c9a8"]
HAIRS = ["#3a2a22", "#5a3825", "#1f1b1d", "#8a5a34", "#e07b39", "#2b2023", "#b8b0a8"]
HEADS = [
    dict(style="short"), dict(style="bun", eyes="happy"), dict(style="twintails"),
    dict(style="long", flower=True), dict(style="cap", cap="#3a8fd0"), dict(style="spiky"),
    dict(style="side", glasses=True), dict(style="bob"), dict(style="curly", eyes="happy"),
    dict(style="ponytail"), dict(style="bald", beard=True), dict(style="headband"),
    dict(style="long", glasses=True), dict(style="cap", cap="#d84a3c", eyes="happy"),
    dict(style="bun", flower=True),
]
HEAD_BACKS = [JADE_L, GOLD_L, TOMATO_L, CREAM_3, (180, 206, 226)]


def head_icon(name, w, h):
    m = re.search(r"(\d+)$", name)
    i = (int(m.group(1)) - 1) % len(HEADS) if m else 0
    look = dict(HEADS[i])
    look["skin"] = SKINS[(i * 5) % len(SKINS)]
    look["hair"] = HAIRS[6] if look["style"] == "bald" else HAIRS[(i * 3) % 6]
    p = Pic(w, h)
    u = min(w, h) / 96.0
    cx, cy = w / 2, h / 2
    p.circle(cx, cy, 46 * u, HEAD_BACKS[i % len(HEAD_BACKS)], OUTLINE)
    with p.layer(clip=("ellipse", (cx - 46 * u, cy - 46 * u, cx + 46 * u, cy + 46 * u))):
        # Shoulders under the face.
        shirt = [TOMATO, JADE, GOLD_D, WOOD_2, (90, 120, 170)][i % 5]
        p.ellipse((cx - 36 * u, cy + 28 * u, cx + 36 * u, cy + 80 * u), shirt, OUTLINE)
        face(p, cx, cy + 2 * u, 27 * u, look)
    p.circle(cx, cy, 46 * u, None, OUTLINE)
    return p.done()


def person(p, cx, cy, r, look, shirt):
    p.ellipse((cx - r * 1.3, cy + r * 0.8, cx + r * 1.3, cy + r * 2.6), shirt, OUTLINE)
    face(p, cx, cy, r, look)


def icon_customer(name, w, h):
    """Extra customers: two smiling guests, one in front of the other."""
    p = Pic(w, h)
    u = min(w, h) / 120.0
    p.ow = 3 * u
    cx, cy = w / 2, h / 2
    with p.layer(clip=("rect", (0, 0, w, h * 0.92))):
        person(p, cx + 20 * u, cy - 16 * u, 22 * u, dict(skin=SKINS[1], hair=HAIRS[2], style="bun",
                                                         eyes="happy"), JADE)
        person(p, cx - 18 * u, cy - 2 * u, 24 * u, dict(skin=SKINS[0], hair=HAIRS[1],
                                                        style="short"), TOMATO)
    p.circle(cx + 38 * u, cy + 30 * u, 15 * u, GOLD, OUTLINE)
    p.line([(cx + 30 * u, cy + 30 * u), (cx + 46 * u, cy + 30 * u)], WHITE, 4 * u)
    p.line([(cx + 38 * u, cy + 22 * u), (cx + 38 * u, cy + 38 * u)], WHITE, 4 * u)
    return p.done()


def icon_customer_mark(name, w, h):
    """The little badge over a customer's head: a smiling face in a jade bubble."""
    p = Pic(w, h, outline=max(1.4, min(w, h) / 14))
    cx, cy, r = w / 2, h / 2, min(w, h) / 2 - 1.5
    p.circle(cx, cy, r, JADE, OUTLINE)
    p.circle(cx - r * 0.35, cy - r * 0.15, r * 0.14, WHITE, None)
    p.circle(cx + r * 0.35, cy - r * 0.15, r * 0.14, WHITE, None)
    p.arc((cx - r * 0.5, cy - r * 0.3, cx + r * 0.5, cy + r * 0.55), 20, 160, WHITE, p.ow * 0.9)
    return p.done()


def icon_event_mark(name, w, h):
    """Over a special visitor: a gold badge with an exclamation mark."""
    p = Pic(w, h, outline=max(1.6, min(w, h) / 14))
    cx, cy, r = w / 2, h / 2, min(w, h) / 2 - 2
    p.circle(cx, cy, r, GOLD, OUTLINE)
    p.circle(cx, cy, r * 0.78, None, GOLD_L, p.ow * 0.7)
    p.rect((cx - r * 0.13, cy - r * 0.58, cx + r * 0.13, cy + r * 0.18), TOMATO_D, None,
           radius=r * 0.1)
    p.circle(cx, cy + r * 0.42, r * 0.14, TOMATO_D, None)
    return p.done()


def icon_seven(name, w, h):
    """The seven-day goal kinds: adverts, level, customers, sign-ins."""
    kind = name.split("_")[-1]
    p = Pic(w, h)
    u = min(w, h) / 80.0
    p.ow = 2.6 * u
    cx, cy = w / 2, h / 2
    back = {"ad": TOMATO_L, "level": GOLD_L, "customer": JADE_L, "sign": CREAM_3}.get(kind, CREAM_3)
    p.rect((4 * u, 4 * u, w - 4 * u, h - 4 * u), back, OUTLINE, radius=16 * u)
    if kind == "ad":
        p.rect((cx - 24 * u, cy - 18 * u, cx + 24 * u, cy + 16 * u), WHITE, OUTLINE, radius=5 * u)
        p.poly([(cx - 7 * u, cy - 10 * u), (cx + 11 * u, cy - 1 * u), (cx - 7 * u, cy + 8 * u)],
               TOMATO, OUTLINE, 2 * u)
        p.line([(cx - 10 * u, cy + 24 * u), (cx + 10 * u, cy + 24 * u)], OUTLINE, 3 * u)
        p.line([(cx, cy + 16 * u), (cx, cy + 24 * u)], OUTLINE, 3 * u)
    elif kind == "level":
        pts = []
        for i in range(10):
            a = -math.pi / 2 + math.pi * i / 5
            rr = 26 * u if i % 2 == 0 else 11 * u
            pts.append((cx + math.cos(a) * rr, cy + 2 * u + math.sin(a) * rr))
        p.poly(pts, GOLD, OUTLINE)
        p.poly([(cx, cy - 8 * u), (cx + 8 * u, cy + 2 * u), (cx + 3 * u, cy + 2 * u),
                (cx + 3 * u, cy + 12 * u), (cx - 3 * u, cy + 12 * u), (cx - 3 * u, cy + 2 * u),
                (cx - 8 * u, cy + 2 * u)], TOMATO, None)
    elif kind == "customer":
        with p.layer(clip=("rect", (4 * u, 4 * u, w - 4 * u, h - 4 * u), 16 * u)):
            person(p, cx, cy - 6 * u, 17 * u, dict(skin=SKINS[3], hair=HAIRS[4], style="twintails",
                                                   eyes="happy"), TOMATO)
        p.rect((4 * u, 4 * u, w - 4 * u, h - 4 * u), None, OUTLINE, radius=16 * u)
    else:
        p.rect((cx - 24 * u, cy - 18 * u, cx + 24 * u, cy + 24 * u), WHITE, OUTLINE, radius=5 * u)
        p.rect((cx - 24 * u, cy - 18 * u, cx + 24 * u, cy - 6 * u), TOMATO, OUTLINE, radius=5 * u)
        for s in (-1, 1):
            p.line([(cx + s * 12 * u, cy - 24 * u), (cx + s * 12 * u, cy - 14 * u)], OUTLINE, 3 * u)
        p.line([(cx - 11 * u, cy + 8 * u), (cx - 3 * u, cy + 16 * u), (cx + 13 * u, cy - 1 * u)],
               JADE, 4 * u)
    return p.done()


def bubble(name, w, h):
    """The order bubble beside a customer: the tail points down-left at the speaker."""
    p = Pic(w, h, outline=max(1.6, min(w, h) / 20))
    body = (3, 2, w - 2, h - 10)
    tail = [(w * 0.18, h - 14), (w * 0.06, h - 2), (w * 0.42, h - 12)]
    p.poly(tail, WHITE, OUTLINE)
    p.ellipse(body, WHITE, OUTLINE)
    p.poly([(w * 0.2, h - 15), (w * 0.1, h - 5), (w * 0.38, h - 14)], WHITE, None)
    return p.done()


def bar_piece(name, w, h):
    fill = name.endswith("fill")
    p = Pic(w, h, scale=8, outline=1.2)
    r = h / 2.0
    if fill:
        # Eating is jade; any other bar (publicity sits on a jade button) is gold.
        color = JADE if "eat" in name else GOLD
        p.rect((0.5, 0.5, w - 0.5, h - 0.5), color, OUTLINE, radius=r)
        p.rect((r * 0.7, h * 0.22, w - r * 0.7, h * 0.42), lighter(color, 0.4), None,
               radius=h * 0.1)
    else:
        p.rect((0.5, 0.5, w - 0.5, h - 0.5), (96, 66, 50), OUTLINE, radius=r)
    return p.done()


def counter_frame(name, w, h):
    """The cash and coin counters at the top: a pill with room for the icon and the number."""
    cash = name.endswith("cash")
    frame = TOMATO if cash else WOOD_2
    p = Pic(w, h)
    r = h / 2.0
    p.rect((1.5, 1.5, w - 1.5, h - 1.5), frame, OUTLINE, radius=r)
    p.rect((h * 0.45, 8, w - 8, h - 8), CREAM, OUTLINE, 2.2, radius=r - 8)
    p.line([(h * 0.45 + r * 0.6, 11.5), (w - 8 - r * 0.6, 11.5)], WHITE, 2)
    return p.done()


def money_pile(name, w, h):
    """Money left on a table: a few coins and a folded note."""
    p = Pic(w, h, outline=2.2)
    u = min(w / 54.0, h / 42.0)
    cx, cy = w / 2, h / 2
    p.shadow(cx, cy + 14 * u, 22 * u, 5 * u, 0.25)
    p.rect((cx - 20 * u, cy - 2 * u, cx + 6 * u, cy + 12 * u), (236, 200, 120), OUTLINE,
           radius=2 * u)
    for i in range(3):
        coin(p, cx + 10 * u, cy + (10 - i * 5) * u, 11 * u, 2 * u, squash=0.45)
    coin(p, cx - 8 * u, cy + 2 * u, 10 * u, 2 * u, squash=0.45)
    coin(p, cx - 2 * u, cy - 8 * u, 12 * u, 2 * u)
    sparkle(p, cx + 18 * u, cy - 12 * u, 5 * u)
    return p.done()


# Buttons that carry their own word (nothing is written over them): receive, watch, clean.
BUTTON_WORDS = {"lq": "领取", "gk": "观看", "clean": "清理"}
BUTTON_COLOURS = {"lq": GOLD_D, "gk": JADE, "clean": JADE}


def button(name, w, h):
    """A chunky rounded button with its word; "gk" (watch) carries a little play mark."""
    key = name[len("ui_btn_"):] if name.startswith("ui_btn_") else name
    word = BUTTON_WORDS.get(key, key.replace("_", " ").upper())
    color = BUTTON_COLOURS.get(key, TOMATO)
    p = Pic(w, h)
    r = h / 2.0
    p.rect((1.5, 4, w - 1.5, h - 1.5), darker(color, 0.3), OUTLINE, radius=r)
    p.rect((1.5, 1.5, w - 1.5, h - 6), color, OUTLINE, radius=r)
    p.rect((r * 0.6, 6, w - r * 0.6, h * 0.34), lighter(color, 0.3), None, radius=h * 0.12)
    size = h * 0.42
    words_x = w / 2
    if key == "gk":
        tri = h * 0.2
        bx = w / 2 - p.text_width(word, size) / 2 - tri * 0.6
        p.circle(bx, h / 2 - 2, tri * 1.1, WHITE, OUTLINE, 1.8)
        p.poly([(bx - tri * 0.35, h / 2 - 2 - tri * 0.5), (bx + tri * 0.55, h / 2 - 2),
                (bx - tri * 0.35, h / 2 - 2 + tri * 0.5)], color, None)
        words_x += tri * 0.9
    if key == "clean":
        # A broom and a sparkle for the table's clean button.
        bx = w * 0.2
        p.line([(bx + h * 0.12, h * 0.18), (bx - h * 0.05, h * 0.55)], WOOD_4, 2.2)
        p.poly([(bx - h * 0.16, h * 0.5), (bx + h * 0.08, h * 0.6), (bx - h * 0.02, h * 0.8),
                (bx - h * 0.28, h * 0.72)], GOLD_L, OUTLINE, 1.6)
        words_x = w * 0.58
        size = h * 0.4
    if not p.text(words_x, h / 2 - 3, word, size, WHITE, stroke=max(1.2, h / 28),
                  stroke_fill=darker(color, 0.45)):
        p.rect((w * 0.3, h * 0.4, w * 0.7, h * 0.52), WHITE, None, radius=3)
    return p.done()


COLOUR_WORDS = {"yellow": GOLD_D, "gold": GOLD_D, "red": TOMATO, "green": JADE, "jade": JADE,
                "orange": (234, 128, 52), "blue": (72, 128, 190), "brown": WOOD_2,
                "gray": (150, 140, 130), "grey": (150, 140, 130)}


def plain_button(name, w, h):
    """A button the view writes its own word on: only the colour comes from the name."""
    color = COLOUR_WORDS.get(name.split("_")[-1], TOMATO)
    p = Pic(w, h)
    r = h / 2.0
    p.rect((1.5, 5, w - 1.5, h - 1.5), darker(color, 0.3), OUTLINE, radius=r)
    p.rect((1.5, 1.5, w - 1.5, h - 7), color, OUTLINE, radius=r)
    p.rect((r * 0.6, 7, w - r * 0.6, h * 0.36), lighter(color, 0.3), None, radius=h * 0.12)
    return p.done()


def close_button(name, w, h):
    p = Pic(w, h)
    cx, cy, r = w / 2, h / 2, min(w, h) / 2 - 2
    p.circle(cx, cy + 2, r, darker(TOMATO, 0.3), OUTLINE)
    p.circle(cx, cy - 1, r - 1, TOMATO, OUTLINE)
    k = r * 0.38
    for a, b in (((-k, -k), (k, k)), ((-k, k), (k, -k))):
        p.line([(cx + a[0], cy - 1 + a[1]), (cx + b[0], cy - 1 + b[1])], WHITE, max(2.5, r * 0.22))
    return p.done()


def toggle(name, w, h):
    """An on/off switch: jade with the knob right when on, sandy with the knob left when off."""
    on = name.endswith("_on")
    p = Pic(w, h)
    r = h / 2.0 - 2
    p.rect((2, 2, w - 2, h - 2), JADE if on else CREAM_3, OUTLINE, radius=r)
    p.rect((r * 0.5, 7, w - r * 0.5, h * 0.4), lighter(JADE if on else CREAM_3, 0.3), None,
           radius=h * 0.1)
    kx = w - 2 - r if on else 2 + r
    p.circle(kx, h / 2, r - 3, WHITE, OUTLINE)
    if on:
        p.line([(kx - r * 0.3, h / 2), (kx - r * 0.05, h / 2 + r * 0.25), (kx + r * 0.35,
                                                                           h / 2 - r * 0.25)],
               JADE, max(2, r * 0.16))
    return p.done()


def popup(name, w, h):
    """A popup window: a cream sheet in a wooden frame, a gold band at the top for its title."""
    p = Pic(w, h)
    r = min(36, min(w, h) / 8)
    p.rect((2, 8, w - 2, h - 1), darker(WOOD_3, 0.2), None, radius=r)
    p.rect((2, 2, w - 2, h - 8), WOOD_2, OUTLINE, 3.2, radius=r)
    inner = (14, 14, w - 14, h - 20)
    p.rect(inner, CREAM, OUTLINE, 2.4, radius=max(4, r - 10))
    band = min(96, h * 0.16)
    with p.layer(clip=("rect", inner, max(4, r - 10))):
        p.rect((14, 14, w - 14, 14 + band), GOLD_L, None)
        p.line([(14, 14 + band), (w - 14, 14 + band)], GOLD_D, 2.4)
    p.rect(inner, None, OUTLINE, 2.4, radius=max(4, r - 10))
    for cxv in (w * 0.5 - band * 1.2, w * 0.5 + band * 1.2):
        sparkle(p, cxv, 14 + band / 2, band * 0.12, GOLD_D)
    return p.done()


def plain_white(name, w, h):
    """A plain white rounded tile: the game tints it with the image's colour."""
    p = Pic(w, h)
    p.rect((1, 1, w - 1, h - 1), (255, 255, 255), None, radius=min(w, h) / 6)
    return p.done()


def plain_square(name, w, h):
    """A plain white square: stretched over the screen and tinted, it dims what lies behind."""
    p = Pic(w, h)
    p.rect((0, 0, w, h), (255, 255, 255), None)
    return p.done()


def toast(name, w, h):
    """The one-line toast behind white words: a dark brown pill, slightly see-through."""
    p = Pic(w, h)
    with p.layer(opacity=0.86):
        p.rect((1, 1, w - 1, h - 1), (70, 44, 30), (46, 28, 18), 2, radius=h / 2 - 1)
    p.rect((h * 0.4, 4, w - h * 0.4, 7), (120, 86, 62), None, radius=1.5)
    return p.done()


NAMED_BUTTONS = {"withdraw": TOMATO, "publicity": JADE, "manage": GOLD_D, "double": (234, 128, 52),
                 "small": WOOD_2, "video": JADE, "round": WOOD_3}


def named_button(name, w, h):
    """Buttons whose word the scene writes on them; the colour tells them apart, and the video
    button carries a play mark at its left end."""
    key = name.split("_")[-1]
    color = NAMED_BUTTONS.get(key) or COLOUR_WORDS.get(key) or \
        [TOMATO, JADE, GOLD_D, WOOD_2][sum(map(ord, name)) % 4]
    p = Pic(w, h)
    r = min(h / 2.0, 26.0)
    p.rect((1.5, 5, w - 1.5, h - 1.5), darker(color, 0.3), OUTLINE, radius=r)
    p.rect((1.5, 1.5, w - 1.5, h - 7), color, OUTLINE, radius=r)
    p.rect((r * 0.6, 7, w - r * 0.6, h * 0.34), lighter(color, 0.3), None, radius=h * 0.1)
    if key == "video":
        cx, cy, rr = h * 0.5, (h - 6) / 2.0, h * 0.24
        p.circle(cx, cy, rr, WHITE, OUTLINE, 2)
        p.poly([(cx - rr * 0.35, cy - rr * 0.5), (cx + rr * 0.55, cy), (cx - rr * 0.35,
                                                                        cy + rr * 0.5)],
               color, None)
    if key == "manage":
        # The shop button: a little awning along its top.
        for i in range(8):
            x0 = r * 0.5 + i * (w - r) / 8.0
            p.chord((x0, 4, x0 + (w - r) / 8.0, 22), 0, 180, TOMATO if i % 2 == 0 else CREAM,
                    OUTLINE, 1.6)
    return p.done()


def round_tile(name, w, h):
    """The backing of a side button: a wooden tile, a cream disc for the icon and a red strip
    for its white word."""
    p = Pic(w, h)
    p.rect((3, 6, w - 3, h - 2), darker(WOOD_3, 0.25), None, radius=22)
    p.rect((3, 3, w - 3, h - 6), WOOD_2, OUTLINE, 3, radius=22)
    p.circle(w / 2, h * 0.4, min(w, h) * 0.33, CREAM_2, OUTLINE, 2)
    p.rect((6, h * 0.7, w - 6, h - 10), TOMATO, OUTLINE, 2, radius=10)
    return p.done()


def star_points(cx, cy, r_out, r_in, n=5):
    pts = []
    for k in range(2 * n):
        a = -math.pi / 2 + math.pi * k / n
        rr = r_out if k % 2 == 0 else r_in
        pts.append((cx + math.cos(a) * rr, cy + math.sin(a) * rr))
    return pts


def gift(p, cx, cy, s, box=TOMATO, ribbon=GOLD):
    p.rect((cx - s, cy - s * 0.3, cx + s, cy + s), box, OUTLINE)
    p.rect((cx - s * 1.1, cy - s * 0.6, cx + s * 1.1, cy - s * 0.2), lighter(box, 0.15), OUTLINE)
    p.rect((cx - s * 0.18, cy - s * 0.6, cx + s * 0.18, cy + s), ribbon, OUTLINE, p.ow * 0.7)
    for side in (-1, 1):
        p.ellipse((cx + side * s * 0.55 - s * 0.38, cy - s * 1.05, cx + side * s * 0.55 + s * 0.38,
                   cy - s * 0.55), ribbon, OUTLINE)


def feature_icon(name, w, h):
    """The pictures on the main page's side buttons."""
    kind = name.split("_")[-1]
    p = Pic(w, h)
    u = min(w, h) / 72.0
    p.ow = 2.6 * u
    cx, cy = w / 2, h / 2
    if kind == "sign":
        p.rect((cx - 24 * u, cy - 20 * u, cx + 24 * u, cy + 24 * u), WHITE, OUTLINE, radius=5 * u)
        p.rect((cx - 24 * u, cy - 20 * u, cx + 24 * u, cy - 6 * u), TOMATO, OUTLINE, radius=5 * u)
        for s in (-1, 1):
            p.line([(cx + s * 12 * u, cy - 26 * u), (cx + s * 12 * u, cy - 15 * u)], OUTLINE,
                   3.4 * u)
        p.circle(cx, cy + 9 * u, 10 * u, None, TOMATO, 3 * u)
        p.text(cx, cy + 9 * u, "签", 12 * u, TOMATO)
    elif kind == "clock":
        for s in (-1, 1):
            p.circle(cx + s * 17 * u, cy - 20 * u, 8 * u, GOLD, OUTLINE)
        p.line([(cx - 14 * u, cy + 22 * u), (cx - 19 * u, cy + 28 * u)], OUTLINE, 3.4 * u)
        p.line([(cx + 14 * u, cy + 22 * u), (cx + 19 * u, cy + 28 * u)], OUTLINE, 3.4 * u)
        p.circle(cx, cy + 2 * u, 24 * u, TOMATO, OUTLINE)
        p.circle(cx, cy + 2 * u, 18 * u, WHITE, OUTLINE, 2 * u)
        p.line([(cx, cy + 2 * u), (cx, cy - 10 * u)], OUTLINE, 3 * u)
        p.line([(cx, cy + 2 * u), (cx + 9 * u, cy + 6 * u)], OUTLINE, 3 * u)
    elif kind == "task":
        p.rect((cx - 20 * u, cy - 22 * u, cx + 20 * u, cy + 28 * u), CREAM, OUTLINE, radius=4 * u)
        p.rect((cx - 10 * u, cy - 28 * u, cx + 10 * u, cy - 18 * u), WOOD_2, OUTLINE, radius=3 * u)
        for i in range(3):
            yy = cy - 8 * u + i * 13 * u
            p.line([(cx - 13 * u, yy), (cx - 9 * u, yy + 4 * u), (cx - 3 * u, yy - 4 * u)], JADE,
                   2.6 * u)
            p.line([(cx + 2 * u, yy), (cx + 13 * u, yy)], WOOD_3, 2.4 * u)
    elif kind == "seven":
        p.poly([(cx - 14 * u, cy + 10 * u), (cx - 22 * u, cy + 30 * u), (cx - 6 * u, cy + 24 * u)],
               TOMATO, OUTLINE)
        p.poly([(cx + 14 * u, cy + 10 * u), (cx + 22 * u, cy + 30 * u), (cx + 6 * u, cy + 24 * u)],
               TOMATO, OUTLINE)
        p.circle(cx, cy - 2 * u, 24 * u, GOLD, OUTLINE)
        p.circle(cx, cy - 2 * u, 18 * u, None, GOLD_D, 2 * u)
        if not p.text(cx, cy - 2 * u, "7", 28 * u, TOMATO_D):
            p.line([(cx - 8 * u, cy - 12 * u), (cx + 8 * u, cy - 12 * u), (cx - 2 * u,
                                                                           cy + 10 * u)],
                   TOMATO_D, 4 * u)
    elif kind == "levelup":
        p.poly(star_points(cx, cy + 2 * u, 28 * u, 12 * u), GOLD, OUTLINE)
        p.poly([(cx, cy - 10 * u), (cx + 9 * u, cy + 1 * u), (cx + 3.5 * u, cy + 1 * u),
                (cx + 3.5 * u, cy + 13 * u), (cx - 3.5 * u, cy + 13 * u), (cx - 3.5 * u,
                                                                           cy + 1 * u),
                (cx - 9 * u, cy + 1 * u)], TOMATO, OUTLINE, 1.6 * u)
    elif kind == "benefit":
        gift(p, cx, cy + 6 * u, 20 * u)
    elif kind == "roulette":
        r = 26 * u
        colours = [TOMATO, CREAM, GOLD, CREAM, JADE, CREAM, GOLD_D, CREAM]
        for i, c in enumerate(colours):
            p.pie((cx - r, cy + 2 * u - r, cx + r, cy + 2 * u + r), i * 45 - 90, i * 45 - 45, c,
                  None)
        p.circle(cx, cy + 2 * u, r, None, OUTLINE)
        p.circle(cx, cy + 2 * u, 6 * u, GOLD, OUTLINE, 2 * u)
        p.poly([(cx - 7 * u, cy - r - 4 * u), (cx + 7 * u, cy - r - 4 * u), (cx, cy - r + 10 * u)],
               TOMATO_D, OUTLINE, 2 * u)
    elif kind == "charge":
        # A treasure bowl heaped with coins: the till's takings.
        for dx, dy in ((-12, -6), (10, -8), (0, -16)):
            coin(p, cx + dx * u, cy + dy * u, 11 * u, 2 * u)
        p.chord((cx - 28 * u, cy - 14 * u, cx + 28 * u, cy + 30 * u), 0, 180, TOMATO, OUTLINE)
        p.rect((cx - 30 * u, cy + 3 * u, cx + 30 * u, cy + 10 * u), GOLD, OUTLINE, 2 * u,
               radius=3 * u)
        p.rect((cx - 10 * u, cy + 26 * u, cx + 10 * u, cy + 31 * u), TOMATO_D, OUTLINE, 2 * u)
    else:
        return badge(name, w, h)
    return p.done()


def icon_double(name, w, h):
    """Double profit: a coin with a red "x2" tag."""
    p = Pic(w, h)
    u = min(w, h) / 120.0
    p.ow = 3 * u
    coin(p, w / 2 - 10 * u, h / 2 + 4 * u, 38 * u)
    p.rect((w / 2 + 2 * u, h / 2 - 46 * u, w / 2 + 54 * u, h / 2 - 10 * u), TOMATO, OUTLINE,
           radius=12 * u)
    if not p.text(w / 2 + 28 * u, h / 2 - 28 * u, "×2", 28 * u, WHITE):
        p.line([(w / 2 + 14 * u, h / 2 - 38 * u), (w / 2 + 30 * u, h / 2 - 18 * u)], WHITE, 4 * u)
        p.line([(w / 2 + 30 * u, h / 2 - 38 * u), (w / 2 + 14 * u, h / 2 - 18 * u)], WHITE, 4 * u)
    sparkle(p, w / 2 - 40 * u, h / 2 - 36 * u, 8 * u)
    return p.done()


def icon_publicity(name, w, h):
    """Publicity: a red megaphone calling out."""
    p = Pic(w, h)
    u = min(w, h) / 120.0
    p.ow = 3 * u
    cx, cy = w / 2 - 10 * u, h / 2
    p.rect((cx - 34 * u, cy - 12 * u, cx - 14 * u, cy + 12 * u), WOOD_2, OUTLINE, radius=4 * u)
    p.poly([(cx - 16 * u, cy - 14 * u), (cx + 22 * u, cy - 34 * u), (cx + 22 * u, cy + 34 * u),
            (cx - 16 * u, cy + 14 * u)], TOMATO, OUTLINE)
    p.ellipse((cx + 14 * u, cy - 34 * u, cx + 30 * u, cy + 34 * u), TOMATO_L, OUTLINE)
    p.line([(cx - 24 * u, cy + 12 * u), (cx - 20 * u, cy + 32 * u)], OUTLINE, 5 * u)
    for i, rr in enumerate((16, 28)):
        p.arc((cx + 30 * u - rr * u, cy - rr * u, cx + 30 * u + rr * u, cy + rr * u), -45, 45,
              GOLD_D, 4 * u)
    return p.done()


def bottom_bar(name, w, h):
    """The wooden bar the bottom buttons sit on."""
    p = Pic(w, h, outline=2.4)
    p.rect((0, 10, w, h), WOOD_3, None)
    p.rect((0, 4, w, 14), WOOD_2, OUTLINE, 2.4)
    for i in range(0, int(w), 90):
        p.line([(i + 45, 20), (i + 45, h)], darker(WOOD_3, 0.15), 1.6)
    return p.done()


def guide_banner(name, w, h):
    """The guide-task strip over the floor: cream with a gold rim, a bell at the left end."""
    p = Pic(w, h)
    r = h / 2.0
    p.rect((1.5, 4, w - 1.5, h - 1.5), darker(GOLD_D, 0.2), None, radius=r)
    p.rect((1.5, 1.5, w - 1.5, h - 5), CREAM, GOLD_D, 3, radius=r)
    p.rect((1.5, 1.5, w - 1.5, h - 5), None, OUTLINE, 1.4, radius=r)
    p.circle(r, (h - 4) / 2.0, r * 0.62, GOLD, OUTLINE, 2)
    p.text(r, (h - 4) / 2.0, "!", r * 0.8, TOMATO_D)
    return p.done()


def badge(name, w, h):
    """Anything nobody taught the tool: a clean tag showing the sprite's own name."""
    p = Pic(w, h, outline=2.4 if min(w, h) >= 40 else 1.4)
    colours = [JADE, TOMATO, GOLD_D, WOOD_2]
    color = colours[sum(map(ord, name)) % len(colours)]
    r = min(w, h) * 0.22
    p.rect((1.5, 1.5, w - 1.5, h - 1.5), lighter(color, 0.6), OUTLINE, radius=r)
    p.rect((5, 5, w - 5, h - 5), None, color, 1.6, radius=max(1, r - 4))
    words = name[3:] if name.startswith("ui_") else name
    size = min(h * 0.26, w / max(4, len(words)) * 1.7)
    if size >= 6:
        p.text(w / 2, h / 2, words, size, INK)
    return p.done()


# ---------------------------------------------------------------------------------------------
# Figures: every part fills the rectangle its skeleton gives it, in the look's own colours.
# Side views face left (-x); the game mirrors them for walking right.

FIGURE_VIEWS = ("zhengmian", "beimian", "cemian")
DEFAULT_LOOK = {"skin": "#f4cfae", "hair": "#4a3226", "shirt": "#e2574c", "trousers": "#3b5b92",
                "shoes": "#3a2e2a", "apron": "#d8423a", "cap": "#2f7fd1"}


def split_figure_name(name):
    """figure_guke01_hair_tail_cemian -> ("guke01", "hair_tail", "cemian")."""
    rest = name[len("figure_"):]
    fig, _, what = rest.partition("_")
    view = ""
    for v in FIGURE_VIEWS:
        if what.endswith("_" + v):
            what, view = what[:-len(v) - 1], v
    return fig, what, view


def figure_part(name, w, h, info):
    fig, what, view = split_figure_name(name)
    info = info or {}
    view = view or info.get("view", "zhengmian")
    look = dict(DEFAULT_LOOK)
    look.update({k: v for k, v in info.get("palette", {}).items() if isinstance(v, str)})
    col = {k: rgb(v) for k, v in look.items() if re.match(r"^#[0-9a-fA-F]{6}$", v)}
    style = info.get("style", "short")
    p = Pic(w, h, scale=8, outline=max(1.0, min(1.8, min(w, h) / 12.0)))
    ow = p.ow
    hair = col["hair"]
    if what == "leg":
        p.rect((ow / 2 + 0.5, 0, w - ow / 2 - 0.5, h * 0.78), col["trousers"], OUTLINE)
        p.rect((ow / 2, h * 0.72, w - ow / 2, h - ow / 2), col["shoes"], OUTLINE, radius=w * 0.3)
        p.line([(w * 0.3, h * 0.78), (w * 0.5, h * 0.78)], lighter(col["shoes"], 0.4), ow * 0.7)
    elif what == "arm":
        p.rect((ow / 2 + 0.3, ow / 2, w - ow / 2 - 0.3, h * 0.62), col["shirt"], OUTLINE,
               radius=w * 0.4)
        p.rect((w * 0.18, h * 0.55, w * 0.82, h * 0.82), col["skin"], OUTLINE)
        p.circle(w / 2, h - w * 0.42 - ow / 2, w * 0.42, col["skin"], OUTLINE)
        p.rect((ow / 2 + 0.3, h * 0.5, w - ow / 2 - 0.3, h * 0.6), darker(col["shirt"], 0.12),
               OUTLINE, ow * 0.8)
    elif what == "body":
        figure_body(p, w, h, col, view)
    elif what == "apron":
        bib = [(w * 0.3, h * 0.05), (w * 0.7, h * 0.05), (w * 0.74, h * 0.4), (w * 0.9, h * 0.45),
               (w * 0.86, h * 0.98), (w * 0.14, h * 0.98), (w * 0.1, h * 0.45), (w * 0.26, h * 0.4)]
        p.poly(bib, col.get("apron", TOMATO), OUTLINE)
        p.rect((w * 0.36, h * 0.55, w * 0.64, h * 0.8), None, WHITE, ow * 0.7, radius=1.5)
        p.line([(w * 0.1, h * 0.45), (w * 0.9, h * 0.45)], WHITE, ow * 0.7)
    elif what == "head":
        figure_head(p, w, h, col, view)
    elif what == "hair":
        figure_hair(p, w, h, hair, view, style)
    elif what in ("tail_l", "tail_r"):
        tie = (w / 2, h * 0.14)
        p.ellipse((w * 0.08, h * 0.12, w * 0.92, h * 0.98), hair, OUTLINE)
        p.line([(w * 0.5, h * 0.3), (w * 0.45 if what == "tail_l" else w * 0.55, h * 0.85)],
               darker(hair, 0.25), ow * 0.7)
        p.circle(tie[0], tie[1], w * 0.22, TOMATO, OUTLINE, ow * 0.8)
    elif what == "hair_tail":
        figure_hair_piece(p, w, h, col, view, style)
    else:
        p.rect((ow, ow, w - ow, h - ow), col["shirt"], OUTLINE, radius=min(w, h) / 3)
    return p.done()


def figure_body(p, w, h, col, view):
    ow = p.ow
    shirt = col["shirt"]
    waist = h * 0.8
    if view == "cemian":
        torso = [(w * 0.2, h * 0.06), (w * 0.8, h * 0.06), (w * 0.94, h * 0.5), (w * 0.88, waist),
                 (w * 0.12, waist), (w * 0.06, h * 0.5)]
    else:
        torso = [(w * 0.18, h * 0.04), (w * 0.82, h * 0.04), (w * 0.96, h * 0.3),
                 (w * 0.86, waist), (w * 0.14, waist), (w * 0.04, h * 0.3)]
    p.rect((w * 0.12, waist - 1, w * 0.88, h - ow / 2), col["trousers"], OUTLINE, radius=2)
    p.poly(torso, shirt, None)
    with p.layer(clip=("poly", torso)):
        p.rect((w * 0.7 if view != "cemian" else w * 0.65, 0, w, h), darker(shirt, 0.1), None)
    p.poly(torso, None, OUTLINE)
    if view == "zhengmian":
        p.poly([(w * 0.38, h * 0.04), (w * 0.62, h * 0.04), (w * 0.5, h * 0.3)], col["skin"],
               OUTLINE, ow * 0.8)
        for yy in (0.45, 0.62):
            p.circle(w * 0.5, h * yy, ow * 0.7, lighter(shirt, 0.5), None)
    elif view == "beimian":
        p.line([(w * 0.5, h * 0.12), (w * 0.5, waist - 2)], darker(shirt, 0.2), ow * 0.6)
    else:
        p.line([(w * 0.35, h * 0.12), (w * 0.2, h * 0.3)], darker(shirt, 0.2), ow * 0.6)


def figure_head(p, w, h, col, view):
    ow = p.ow
    skin = col["skin"]
    if view == "cemian":
        # Profile facing left: a nose on the left, the eye near it, the ear toward the back.
        p.ellipse((w * 0.06, h * 0.03, w * 0.96, h * 0.97), skin, OUTLINE)
        p.ellipse((w * 0.0, h * 0.56, w * 0.14, h * 0.7), skin, OUTLINE, ow * 0.8)
        p.ellipse((w * 0.04, h * 0.5, w * 0.2, h * 0.76), skin, None)
        p.ellipse((w * 0.2, h * 0.48, w * 0.29, h * 0.62), INK, None)
        p.circle(w * 0.24, h * 0.52, w * 0.02, WHITE, None)
        with p.layer(opacity=0.45):
            p.ellipse((w * 0.24, h * 0.66, w * 0.4, h * 0.76), TOMATO_L, None)
        p.arc((w * 0.12, h * 0.7, w * 0.26, h * 0.84), 30, 150, INK, ow * 0.8)
        p.ellipse((w * 0.5, h * 0.46, w * 0.66, h * 0.68), skin, OUTLINE, ow * 0.8)
        return
    for s in (0, 1):
        x0 = 0 if s == 0 else w * 0.84
        p.ellipse((x0 + ow * 0.3, h * 0.46, x0 + w * 0.16 - ow * 0.3, h * 0.7), skin, OUTLINE,
                  ow * 0.8)
    p.ellipse((w * 0.07, h * 0.02, w * 0.93, h * 0.98), skin, OUTLINE)
    if view == "zhengmian":
        ey = h * 0.6
        for ex in (w * 0.33, w * 0.67):
            p.ellipse((ex - w * 0.05, ey - h * 0.075, ex + w * 0.05, ey + h * 0.075), INK, None)
            p.circle(ex + w * 0.015, ey - h * 0.03, w * 0.018, WHITE, None)
            with p.layer(opacity=0.45):
                p.ellipse((ex - w * 0.09 + (w * 0.04 if ex > w / 2 else -w * 0.04), ey + h * 0.1,
                           ex + w * 0.09 + (w * 0.04 if ex > w / 2 else -w * 0.04), ey + h * 0.18),
                          TOMATO_L, None)
        p.arc((w * 0.42, h * 0.68, w * 0.58, h * 0.82), 20, 160, INK, ow * 0.8)


def figure_hair(p, w, h, hair, view, style):
    ow = p.ow
    shine = lighter(hair, 0.3)
    if view == "zhengmian":
        # The fringe over the top of the face, down to the temples.
        crown = smooth(lambda t: (w / 2 - w / 2 * math.cos(math.pi * t) * 0.98,
                                  h * 0.95 - h * 0.92 * math.sin(math.pi * t)), 0, 1, 30)
        if style == "spiky":
            fringe = [(w * (1 - i / 8.0), h * (0.62 if i % 2 else 0.85)) for i in range(9)]
        else:
            fringe = smooth(lambda t: (w * 0.98 - w * 0.96 * t,
                                       h * 0.62 + h * 0.22 * abs(math.sin(t * math.pi * 4)) +
                                       h * 0.3 * (abs(t - 0.5) * 2) ** 3), 0, 1, 40)
        pts = crown + fringe
        if style == "spiky":
            pts = [(w * i / 10.0, h * (0.0 if i % 2 else 0.3)) for i in range(11)] + fringe
        p.poly(pts, hair, None)
        with p.layer(clip=("poly", pts)):
            p.ellipse((w * 0.2, h * 0.12, w * 0.45, h * 0.4), shine, None)
        p.poly(pts, None, OUTLINE)
    elif view == "beimian":
        body = (w * 0.02, h * 0.02, w * 0.98, h * 0.96)
        p.ellipse(body, hair, OUTLINE)
        with p.layer(clip=("ellipse", body)):
            p.ellipse((w * 0.2, h * 0.08, w * 0.5, h * 0.3), shine, None)
            for xx in (0.35, 0.5, 0.65):
                p.line([(w * xx, h * 0.55), (w * (xx + (xx - 0.5) * 0.3), h * 0.95)],
                       darker(hair, 0.25), ow * 0.7)
        if style == "spiky":
            for i in range(5):
                x0 = w * (0.15 + i * 0.17)
                p.poly([(x0 - w * 0.08, h * 0.15), (x0, -0.0), (x0 + w * 0.08, h * 0.15)], hair,
                       OUTLINE, ow * 0.8)
    else:
        # Profile: a cap of hair over the crown and the back, leaving the face open at lower left.
        pts = (smooth(lambda t: (w * 0.04 + w * 0.92 * t, h * 0.52 - h * 0.5 *
                                 math.sin(math.pi * min(1.0, t * 1.15)) ** 0.7), 0, 1, 30) +
               [(w * 0.99, h * 0.6), (w * 0.9, h * 0.98), (w * 0.62, h * 0.98), (w * 0.52, h * 0.6),
                (w * 0.46, h * 0.6)] +
               smooth(lambda t: (w * 0.46 - w * 0.42 * t, h * 0.6 - h * 0.1 *
                                 abs(math.sin(t * math.pi * 2.5))), 0, 1, 16))
        if style == "spiky":
            pts = ([(w * (0.04 + 0.92 * i / 8.0), h * (0.0 if i % 2 else 0.22)) for i in range(9)] +
                   pts[31:])
        p.poly(pts, hair, None)
        with p.layer(clip=("poly", pts)):
            p.ellipse((w * 0.3, h * 0.1, w * 0.6, h * 0.3), shine, None)
        p.poly(pts, None, OUTLINE)


def figure_hair_piece(p, w, h, col, view, style):
    ow = p.ow
    hair = col["hair"]
    if style == "bun":
        p.ellipse((w * 0.1, h * 0.05, w * 0.9, h * 0.9), hair, OUTLINE)
        p.ellipse((w * 0.25, h * 0.15, w * 0.5, h * 0.4), lighter(hair, 0.3), None)
        p.rect((w * 0.2, h * 0.7, w * 0.8, h * 0.95), TOMATO, OUTLINE, ow * 0.8, radius=2)
    elif style == "cap":
        cap = col.get("cap", rgb("#2f7fd1"))
        if view == "cemian":
            p.ellipse((w * 0.0, h * 0.55, w * 0.55, h * 0.98), darker(cap, 0.2), OUTLINE)
            p.chord((w * 0.2, h * 0.0, w * 0.98, h * 1.9), 180, 360, cap, OUTLINE)
        else:
            p.chord((w * 0.04, h * 0.0, w * 0.96, h * 1.9), 180, 360, cap, OUTLINE)
            if view == "zhengmian":
                p.ellipse((w * 0.14, h * 0.62, w * 0.86, h * 0.98), darker(cap, 0.2), OUTLINE)
            p.circle(w / 2, h * 0.12, h * 0.1, lighter(cap, 0.4), OUTLINE, ow * 0.7)
    elif style == "chefhat":
        for cxv in (0.28, 0.5, 0.72):
            p.circle(w * cxv, h * 0.3, w * 0.24, WHITE, OUTLINE)
        p.rect((w * 0.14, h * 0.3, w * 0.86, h * 0.72), WHITE, None)
        p.rect((w * 0.12, h * 0.66, w * 0.88, h * 0.96), (238, 234, 226), OUTLINE, radius=2)
        p.line([(w * 0.3, h * 0.2), (w * 0.36, h * 0.6)], (226, 220, 210), ow * 0.7)
        p.line([(w * 0.66, h * 0.2), (w * 0.62, h * 0.6)], (226, 220, 210), ow * 0.7)
    else:
        # Long hair or a tail: a soft fall of hair with a few strands.
        box = (w * 0.04, h * 0.02, w * 0.96, h * 0.98)
        p.rect(box, hair, OUTLINE, radius=min(w, h) * 0.45)
        with p.layer(clip=("rect", box, min(w, h) * 0.45)):
            for i in range(1, 4):
                xx = w * i / 4.0
                p.line([(xx, h * 0.3), (xx, h * 0.9)], darker(hair, 0.25), ow * 0.7)
            p.ellipse((w * 0.15, h * 0.06, w * 0.45, h * 0.2), lighter(hair, 0.3), None)


STAFF_LEVELS = {"apprentice": (1, CREAM_3, WHITE), "skilled": (2, JADE_L, JADE),
                "master": (3, GOLD_L, TOMATO)}


def staff_icon(name, w, h):
    """The waiter's portrait in the staff shop: more stars and a grander cap each grade."""
    stars, back, cap = STAFF_LEVELS.get(name.split("_")[-1], (1, CREAM_3, WHITE))
    p = Pic(w, h)
    u = min(w, h) / 120.0
    p.ow = 3 * u
    cx, cy = w / 2, h / 2
    p.rect((4 * u, 4 * u, w - 4 * u, h - 4 * u), back, OUTLINE, radius=20 * u)
    with p.layer(clip=("rect", (4 * u, 4 * u, w - 4 * u, h - 4 * u), 20 * u)):
        p.ellipse((cx - 44 * u, cy + 26 * u, cx + 44 * u, cy + 96 * u), WHITE, OUTLINE)
        p.poly([(cx - 10 * u, cy + 27 * u), (cx + 10 * u, cy + 27 * u), (cx, cy + 44 * u)],
               rgb(SKINS[0]), OUTLINE, 2 * u)
        p.rect((cx - 44 * u, cy + 48 * u, cx + 44 * u, cy + 60 * u), TOMATO if stars < 3 else GOLD,
               OUTLINE)
        if stars >= 2:
            # A towel over the shoulder.
            p.poly([(cx + 16 * u, cy + 28 * u), (cx + 30 * u, cy + 30 * u), (cx + 26 * u,
                                                                             cy + 60 * u),
                    (cx + 14 * u, cy + 58 * u)], lighter(JADE_L, 0.3), OUTLINE, 2 * u)
        face(p, cx, cy - 2 * u, 28 * u, dict(skin=SKINS[0], hair=HAIRS[0], style="short",
                                             eyes="happy" if stars == 3 else None))
        p.chord((cx - 28 * u, cy - 36 * u, cx + 28 * u, cy - 2 * u), 180, 360, cap, OUTLINE)
        p.rect((cx - 30 * u, cy - 22 * u, cx + 30 * u, cy - 14 * u), darker(cap, 0.1), OUTLINE,
               2.2 * u, radius=2 * u)
    p.rect((4 * u, 4 * u, w - 4 * u, h - 4 * u), None, OUTLINE, radius=20 * u)
    for i in range(stars):
        sx = cx + (i - (stars - 1) / 2.0) * 20 * u
        pts = []
        for k in range(10):
            a = -math.pi / 2 + math.pi * k / 5
            rr = 9 * u if k % 2 == 0 else 4 * u
            pts.append((sx + math.cos(a) * rr, 16 * u + math.sin(a) * rr))
        p.poly(pts, GOLD, OUTLINE, 1.8 * u)
    return p.done()


# ---------------------------------------------------------------------------------------------
# Which drawing and which size for a name


def fixed(name_or_names, size):
    names = (name_or_names,) if isinstance(name_or_names, str) else tuple(name_or_names)
    return lambda n: n in names and size


def prefix(pre, size):
    return lambda n: n.startswith(pre) and size


# (test, drawing): the first test that answers a size wins. A drawing takes (name, w, h).
RULES = [
    (fixed("bg_main", (CANVAS_W, CANVAS_H)), lambda n, w, h: band(n, CANVAS_H / 2.0, h, w)),
    (fixed("bg_wall", (CANVAS_W, 380)), lambda n, w, h: band(n, CANVAS_H / 2.0, h, w)),
    (fixed("bg_floor", (CANVAS_W, 900)), lambda n, w, h: band(n, 260.0, h, w)),
    (fixed("bg_door", (40, 120)), door),
    (prefix("bg_", (256, 256)), panel),
    (prefix("ui_bg_ctgl_", (180, 210)), card),
    (prefix("ui_bg_event_title_", (400, 80)), title_ribbon),
    (fixed("ui_bg_popup", (600, 720)), popup),
    (fixed("ui_bg_tips", (520, 72)), toast),
    (prefix("host_", (64, 64)), plain_white),
    (fixed("ui_shade", (16, 16)), plain_square),
    (fixed("ui_bg_bottom_bar", (720, 100)), bottom_bar),
    (fixed("ui_bg_guide_task", (560, 64)), guide_banner),
    (prefix("ui_bg_", (320, 200)), panel),
    (prefix("menu_", (96, 96)), dish),
    (prefix("deco_table_", (130, 80)), table),
    (prefix("deco_bar_", (300, 90)), counter),
    (prefix("deco_lamp_", (70, 90)), lamp),
    (prefix("deco_hang_", (90, 90)), hanging),
    (prefix("deco_billboard_", (170, 70)), billboard),
    (prefix("deco_carpet_", (360, 40)), carpet),
    (prefix("deco_flower_", (50, 70)), flower),
    (prefix("deco_plant_", (60, 100)), plant),
    (fixed(("ui_icon_hb_2",), (48, 48)), icon_red_packet),
    (fixed(("ui_icon_cp_6",), (48, 48)), icon_coin),
    (fixed(("ui_icon_hb_big", "ui_icon_cp_big", "ui_icon_hb_pile", "ui_icon_cp_pile"), (120, 120)),
     icon_big_reward),
    (fixed("ui_icon_timegold", (120, 120)), icon_timegold),
    (fixed("ui_icon_customer", (120, 120)), icon_customer),
    (fixed("ui_icon_customer_mark", (28, 28)), icon_customer_mark),
    (prefix("ui_icon_seven_", (80, 80)), icon_seven),
    (fixed("ui_icon_double", (120, 120)), icon_double),
    (fixed("ui_icon_publicity", (120, 120)), icon_publicity),
    (fixed("ui_event_mark", (40, 40)), icon_event_mark),
    (fixed("ui_bubble_order", (52, 52)), bubble),
    (prefix("ui_bar_", (60, 8)), bar_piece),
    (prefix("ui_counter_", (230, 60)), counter_frame),
    (fixed("ui_money_pile", (54, 42)), money_pile),
    (fixed("ui_btn_clean", (84, 40)), button),
    (fixed("ui_btn_close", (64, 64)), close_button),
    (lambda n: n.startswith("ui_btn_") and n.split("_")[-1] in COLOUR_WORDS and (260, 84),
     plain_button),
    (fixed(("ui_btn_lq", "ui_btn_gk", "ui_btn_clean"), (160, 64)), button),
    (fixed("ui_btn_round", (110, 104)), round_tile),
    (fixed(tuple("ui_btn_" + k for k in ("sign", "clock", "task", "seven", "levelup", "benefit",
                                         "roulette", "charge")), (72, 72)), feature_icon),
    # Any other button: the view writes the word on it.
    (prefix("ui_btn_", (240, 80)), named_button),
    (prefix("ui_toggle_", (140, 64)), toggle),
    (prefix("icon_head_", (96, 96)), head_icon),
    (prefix("staff_", (120, 120)), staff_icon),
    (prefix("ui_icon_", (80, 80)), badge),
]


def family(name):
    """Decorations of one row share their scene node, and numbered sets (heads, title bars) are
    shown in the same places, so each group takes one size."""
    if name.startswith("deco_"):
        return "_".join(name.split("_")[:2]) + "_"
    m = re.match(r"^(.*_)\d+$", name)
    if m:
        return m.group(1)
    if name.startswith("ui_toggle_"):
        return "ui_toggle_"
    return None


# Frames and bars whose size is the layout's business: they take the size of the nodes that show
# them. Pictures (dishes, coins, faces, icons) keep the tool's natural size, because the game
# sets some of them to their natural size (flying coins, reward icons, shop icons).
FOLLOW_LAYOUT = ("panel", "named_button", "plain_button", "badge", "bar_piece", "toast",
                 "bottom_bar", "guide_banner", "counter_frame", "round_tile", "toggle")


# ---------------------------------------------------------------------------------------------
# The shop screens: tabs, state marks, the red point and the lock. Kept together, ahead of the
# general rules.


def manage_tab(name, w, h):
    """A shop tab: a wooden tab with a rounded top; the chosen one is gold with a cream face."""
    on = name.endswith("_on")
    body = GOLD if on else WOOD_1
    p = Pic(w, h)
    r = min(22, h / 3)
    p.rect((2, 4, w - 2, h + r), darker(body, 0.25), None, radius=r)
    p.rect((2, 2, w - 2, h + r), body, OUTLINE, 3, radius=r)
    p.rect((10, 8, w - 10, h * 0.38), lighter(body, 0.35), None, radius=r * 0.6)
    if on:
        p.rect((12, h - 10, w - 12, h - 4), GOLD_D, None, radius=2)
    return p.done()


def manage_mark(name, w, h):
    """The flat pill behind "in use" (jade) and "owned" (wood): a mark, not a button."""
    color = JADE if name.endswith("_on") else WOOD_2
    p = Pic(w, h)
    p.rect((1.5, 1.5, w - 1.5, h - 1.5), color, darker(color, 0.35), 2, radius=h / 2 - 1.5)
    p.rect((h * 0.4, 4, w - h * 0.4, h * 0.32), lighter(color, 0.3), None, radius=h * 0.1)
    return p.done()


def red_point(name, w, h):
    p = Pic(w, h)
    r = min(w, h) / 2 - 1.5
    p.circle(w / 2, h / 2, r, TOMATO, WHITE, 2)
    p.circle(w / 2 - r * 0.3, h / 2 - r * 0.3, r * 0.3, TOMATO_L, None)
    return p.done()


def lock_icon(name, w, h):
    """A small padlock for locked shop items."""
    p = Pic(w, h)
    p.arc((w * 0.22, h * 0.04, w * 0.78, h * 0.62), 180, 360, (150, 140, 130), max(2.2, w * 0.12))
    p.rect((w * 0.08, h * 0.38, w * 0.92, h * 0.96), GOLD_D, OUTLINE, 1.8, radius=w * 0.14)
    p.circle(w / 2, h * 0.62, w * 0.1, OUTLINE, None)
    p.line([(w / 2, h * 0.64), (w / 2, h * 0.8)], OUTLINE, max(1.5, w * 0.07))
    return p.done()


MANAGE_RULES = [
    (prefix("ui_btn_manage_tab", (200, 76)), manage_tab),
    (prefix("ui_bg_manage_mark", (112, 32)), manage_mark),
    (fixed("ui_icon_red_point", (24, 24)), red_point),
    (fixed("ui_icon_lock", (22, 26)), lock_icon),
]
RULES[0:0] = MANAGE_RULES
FOLLOW_LAYOUT += ("manage_tab", "manage_mark")

# The first-play guide: the pointing hand, the glow around what to tap, the shopkeeper's bubble.

def guide_hand(name, w, h):
    """A white-gloved hand pointing up and to the left, its fingertip at the top-left corner."""
    p = Pic(w, h)
    u = min(w / 90.0, h / 100.0)
    palm = [(30 * u, 44 * u), (70 * u, 40 * u), (84 * u, 62 * u), (78 * u, 92 * u),
            (44 * u, 96 * u), (26 * u, 74 * u)]
    p.poly([(x + 2 * u, y + 3 * u) for x, y in palm], SHADOW, None)
    # The pointing finger, from the palm up to the tip.
    p.rect((24 * u, 6 * u, 40 * u, 60 * u), WHITE, OUTLINE, radius=8 * u)
    for i, top in enumerate((36, 40, 46)):
        x0 = (42 + i * 13) * u
        p.rect((x0, top * u, x0 + 13 * u, 66 * u), WHITE, OUTLINE, radius=6 * u)
    p.poly(palm, WHITE, OUTLINE)
    p.rect((26 * u, 62 * u, 44 * u, 80 * u), WHITE, None, radius=6 * u)
    p.line([(32 * u, 80 * u), (24 * u, 64 * u)], OUTLINE, p.ow * 0.8)
    p.rect((40 * u, 84 * u, 82 * u, 98 * u), TOMATO, OUTLINE, radius=4 * u)
    for yy in (16, 24):
        p.line([(28 * u, yy * u), (36 * u, yy * u)], CREAM_3, p.ow * 0.6)
    return p.done()


def guide_ring(name, w, h):
    """A soft gold glow with a bright rim, drawn around the thing the guide points at."""
    p = Pic(w, h)
    r = min(w, h) / 2.0 - 3
    with p.layer(opacity=0.45, blur=min(w, h) * 0.05):
        p.rect((4, 4, w - 4, h - 4), None, GOLD_L, max(6, min(w, h) * 0.1), radius=r)
    p.rect((6, 6, w - 6, h - 6), None, GOLD, 4, radius=r - 3)
    p.rect((10, 10, w - 10, h - 10), None, WHITE, 1.6, radius=r - 7)
    for cx, cy in ((12, 12), (w - 12, h - 12)):
        sparkle(p, cx, cy, min(w, h) * 0.1, GOLD_L)
    return p.done()


def guide_tip(name, w, h):
    """The shopkeeper's speech bubble: cream with a wooden rim, a round seat for her face at the
    left and a little tail under it."""
    p = Pic(w, h)
    r = min(28, h / 3.0)
    p.rect((3, 7, w - 3, h - 2), darker(WOOD_3, 0.2), None, radius=r)
    p.rect((3, 3, w - 3, h - 7), CREAM, WOOD_2, 4, radius=r)
    p.rect((3, 3, w - 3, h - 7), None, OUTLINE, 1.6, radius=r)
    face = min(h * 0.42, 58)
    p.circle(face + 16, h / 2 - 2, face, CREAM_2, WOOD_2, 3)
    p.rect((face * 2 + 30, h * 0.2, face * 2 + 33, h * 0.74), CREAM_3, None, radius=1.5)
    return p.done()


RULES[:0] = [
    (fixed("ui_guide_hand", (90, 100)), guide_hand),
    (fixed("ui_guide_ring", (300, 120)), guide_ring),
    (fixed("ui_guide_tip", (600, 132)), guide_tip),
]
FOLLOW_LAYOUT += ("guide_ring", "guide_tip")

# The task and level-up lists: the row card, the seat of a row's reward icon and the stamp of a
# reward already taken.

def list_row(name, w, h):
    """A list row: a cream card on a wooden rim with a gold line along its top."""
    p = Pic(w, h)
    r = min(20, h / 4.0)
    p.rect((2, 6, w - 2, h - 1), darker(WOOD_2, 0.25), None, radius=r)
    p.rect((2, 2, w - 2, h - 6), CREAM_2, WOOD_2, 3, radius=r)
    p.rect((2, 2, w - 2, h - 6), None, OUTLINE, 1.6, radius=r)
    p.line([(r + 6, 10), (w - r - 6, 10)], GOLD_L, 3)
    return p.done()


def icon_seat(name, w, h):
    """The round seat a row's reward icon sits on."""
    p = Pic(w, h)
    r = min(w, h) / 2.0 - 3
    p.circle(w / 2, h / 2 + 2, r, darker(CREAM_3, 0.15), None)
    p.circle(w / 2, h / 2, r, CREAM, CREAM_3, 3)
    return p.done()


def done_stamp(name, w, h):
    """A red ink stamp saying the reward was taken."""
    p = Pic(w, h)
    cx, cy, r = w / 2, h / 2, min(w, h) / 2 - 4
    ink = TOMATO_D
    with p.layer(opacity=0.88):
        p.circle(cx, cy, r, None, ink, max(3, r * 0.09))
        p.circle(cx, cy, r * 0.8, None, ink, max(1.5, r * 0.04))
        band = [(cx - r * 0.98, cy - r * 0.27), (cx + r * 0.98, cy - r * 0.27),
                (cx + r * 0.98, cy + r * 0.27), (cx - r * 0.98, cy + r * 0.27)]
        p.poly(band, ink, None)
        for sx in (-0.5, 0.5):
            sparkle(p, cx + sx * r, cy - r * 0.52, r * 0.1, ink)
    if not p.text(cx, cy, "已领取", r * 0.44, WHITE):
        p.line([(cx - r * 0.4, cy), (cx - r * 0.1, cy + r * 0.3), (cx + r * 0.45, cy - r * 0.35)],
               WHITE, max(3, r * 0.12))
    return p.done()


# The sign-in calendar and the clock-in milestones: day cells, today's glow, the live build's
# gift, the in-progress tag and the taken mark.

def sign_day(name, w, h):
    """A calendar day: a cream card with a wooden strip along its top for the day's number."""
    p = Pic(w, h)
    r = min(14, w / 5.0)
    strip = min(30, h * 0.3)
    p.rect((1.5, 4, w - 1.5, h - 1.5), darker(CREAM_3, 0.2), None, radius=r)
    p.rect((1.5, 1.5, w - 1.5, h - 4), CREAM, OUTLINE, 2.4, radius=r)
    with p.layer(clip=("rect", (1.5, 1.5, w - 1.5, h - 4), r)):
        p.rect((1.5, 1.5, w - 1.5, strip), WOOD_2, None)
        p.line([(1.5, strip), (w - 1.5, strip)], OUTLINE, 2)
        p.rect((6, 4, w - 6, strip * 0.4), lighter(WOOD_2, 0.3), None, radius=3)
    p.rect((1.5, 1.5, w - 1.5, h - 4), None, OUTLINE, 2.4, radius=r)
    return p.done()


def sign_select(name, w, h):
    """Today's day: a warm gold glow around its card."""
    p = Pic(w, h)
    r = min(18, w / 4.0)
    with p.layer(opacity=0.55, blur=3):
        p.rect((2, 2, w - 2, h - 2), None, GOLD_L, 8, radius=r)
    p.rect((5, 5, w - 5, h - 5), None, GOLD, 4, radius=r - 2)
    p.rect((8, 8, w - 8, h - 8), None, WHITE, 1.4, radius=r - 5)
    sparkle(p, w - 10, 10, min(w, h) * 0.09, GOLD_L)
    return p.done()


def sign_gift(name, w, h):
    """The day's reward in the live build: a red gift box with a gold ribbon."""
    p = Pic(w, h)
    u = min(w, h) / 48.0
    p.ow = 2.2 * u
    gift(p, w / 2, h / 2 + 4 * u, 15 * u)
    sparkle(p, w - 8 * u, 8 * u, 4 * u, GOLD_L)
    return p.done()


def clock_tag(name, w, h):
    """The in-progress tag on the milestone the streak works toward: a tomato tab."""
    p = Pic(w, h)
    r = h / 2.0
    p.rect((1.5, 3, w - 1.5, h - 1.5), darker(TOMATO, 0.3), None, radius=r)
    p.rect((1.5, 1.5, w - 1.5, h - 4), TOMATO, OUTLINE, 2, radius=r)
    p.rect((r * 0.7, 4, w - r * 0.7, h * 0.34), lighter(TOMATO, 0.3), None, radius=h * 0.1)
    return p.done()


def clock_got(name, w, h):
    """A taken milestone: a flat jade pill with a tick at its left end, a mark rather than a
    button."""
    p = Pic(w, h)
    p.rect((1.5, 1.5, w - 1.5, h - 1.5), JADE_L, JADE_D, 2, radius=h / 2 - 1.5)
    cx, cy, k = h * 0.5, h / 2, h * 0.16
    p.line([(cx - k, cy), (cx - k * 0.2, cy + k * 0.8), (cx + k * 1.1, cy - k * 0.9)], WHITE,
           max(2, h * 0.08))
    return p.done()


RULES[:0] = [
    (fixed("ui_bg_task_item", (600, 156)), list_row),
    (fixed("ui_bg_task_icon", (96, 96)), icon_seat),
    (fixed("ui_icon_reward_done", (120, 120)), done_stamp),
]
FOLLOW_LAYOUT += ("list_row", "icon_seat")


# ---------------------------------------------------------------------------------------------
# The prize wheel: eight segments, segment i centred i x 45 degrees clockwise from the top (the
# wheel turns counter-clockwise to bring it under the pointer), its wooden rim with lights, the
# hub, the pointer and the video mark of an advert spin.

WHEEL_COLOURS = (CREAM, (255, 214, 196))


def roulette_wheel(name, w, h):
    """Eight segments alternating cream and blush, split by wooden spokes; the words and prizes
    are the scene's, so the art carries only the paint."""
    p = Pic(w, h, scale=2)
    cx, cy, r = w / 2.0, h / 2.0, min(w, h) / 2.0 - 2
    box = (cx - r, cy - r, cx + r, cy + r)
    for i in range(8):
        mid = -90 + 45 * i
        p.pie(box, mid - 22.5, mid + 22.5, WHEEL_COLOURS[i % 2], None)
    # A soft sheen towards each segment's outer edge.
    with p.layer(clip=("ellipse", box), opacity=0.35):
        p.circle(cx, cy, r, None, GOLD_L, r * 0.08)
    for i in range(8):
        a = math.radians(-90 + 45 * i + 22.5)
        p.line([(cx, cy), (cx + math.cos(a) * r, cy + math.sin(a) * r)], WOOD_2, 4)
    p.circle(cx, cy, r, None, OUTLINE, 3)
    return p.done()


def roulette_frame(name, w, h):
    """The wooden ring around the wheel, lit by sixteen bulbs that alternate gold and white."""
    p = Pic(w, h, scale=2)
    cx, cy, r = w / 2.0, h / 2.0, min(w, h) / 2.0 - 4
    p.circle(cx, cy + 6, r, darker(WOOD_3, 0.25), None)
    p.circle(cx, cy, r, WOOD_2, OUTLINE, 3.2)
    p.circle(cx, cy, r - 10, None, WOOD_1, 3)
    ring = r - 16
    for i in range(16):
        a = math.radians(-90 + 22.5 * i + 11.25)
        bx, by = cx + math.cos(a) * ring, cy + math.sin(a) * ring
        p.circle(bx, by, 7.5, GOLD_L if i % 2 == 0 else WHITE, OUTLINE, 1.6)
    p.circle(cx, cy, r - 28, WOOD_4, OUTLINE, 2.4)
    return p.done()


def roulette_hub(name, w, h):
    """The hub over the wheel's centre: a gold knob with a red heart and a glint."""
    p = Pic(w, h)
    cx, cy, r = w / 2.0, h / 2.0, min(w, h) / 2.0 - 4
    p.circle(cx, cy + 4, r, darker(GOLD_D, 0.3), None)
    p.circle(cx, cy, r, GOLD, OUTLINE, 3)
    p.circle(cx, cy, r * 0.72, GOLD_L, GOLD_D, 2.4)
    p.circle(cx, cy, r * 0.42, TOMATO, OUTLINE, 2.4)
    p.circle(cx - r * 0.12, cy - r * 0.14, r * 0.12, TOMATO_L, None)
    sparkle(p, cx + r * 0.45, cy - r * 0.5, r * 0.18)
    return p.done()


def roulette_pointer(name, w, h):
    """The pointer at the top of the wheel: a red drop whose tip points down at the prize."""
    p = Pic(w, h)
    cx, r = w / 2.0, w / 2.0 - 4
    cy = r + 4
    tip = (cx, h - 3)
    side = math.asin(min(1.0, r / (tip[1] - cy)))
    left = (cx - math.cos(side) * r, cy + math.sin(side) * r)
    right = (cx + math.cos(side) * r, cy + math.sin(side) * r)
    p.poly([left, tip, right], TOMATO, None)
    p.circle(cx, cy, r, TOMATO, None)
    p.line([left, tip, right], OUTLINE, 3)
    p.arc((cx - r, cy - r, cx + r, cy + r), 180 - math.degrees(side), 360 + math.degrees(side),
          OUTLINE, 3)
    p.circle(cx, cy, r * 0.42, GOLD_L, OUTLINE, 2)
    return p.done()


def roulette_video(name, w, h):
    """The video mark on the go button of a spin that takes an advert: a white disc with a
    jade play triangle."""
    p = Pic(w, h)
    cx, cy, r = w / 2.0, h / 2.0, min(w, h) / 2.0 - 2
    p.circle(cx, cy, r, WHITE, OUTLINE, 2)
    p.poly([(cx - r * 0.32, cy - r * 0.48), (cx + r * 0.52, cy), (cx - r * 0.32, cy + r * 0.48)],
           JADE, None)
    return p.done()


RULES[:0] = [
    (fixed("ui_roulette_wheel", (600, 600)), roulette_wheel),
    (fixed("ui_roulette_frame", (660, 660)), roulette_frame),
    (fixed("ui_roulette_hub", (130, 130)), roulette_hub),
    (fixed("ui_roulette_pointer", (64, 84)), roulette_pointer),
    (fixed("ui_roulette_video", (44, 44)), roulette_video),
]


RULES[:0] = [
    (fixed("ui_bg_sign_day", (80, 106)), sign_day),
    (fixed("ui_bg_sign_select", (92, 118)), sign_select),
    (fixed("ui_icon_sign_gift", (48, 48)), sign_gift),
    (fixed("ui_bg_clock_doing", (96, 34)), clock_tag),
    (fixed("ui_bg_clock_got", (120, 44)), clock_got),
]
FOLLOW_LAYOUT += ("sign_day", "sign_select", "clock_tag", "clock_got")


# The seven-day goals and the daily benefits: the event's red cash card, the calendar's day tabs
# (plain and picked out), the countdown's pill, and the sparkle on a filling cash bar.

def seven_draw(name, w, h):
    """The event's cash card: a red-packet red card with a gold rim, a gold seam across its top
    third and a few sparkles; its words are the scene's, in gold and cream."""
    p = Pic(w, h)
    r = min(22, h / 4.0)
    p.rect((2, 6, w - 2, h - 1), darker(TOMATO_D, 0.3), None, radius=r)
    p.rect((2, 2, w - 2, h - 6), TOMATO, GOLD_D, 4, radius=r)
    p.rect((2, 2, w - 2, h - 6), None, OUTLINE, 1.6, radius=r)
    with p.layer(clip=("rect", (2, 2, w - 2, h - 6), r), opacity=0.5):
        p.arc((-w * 0.1, -h * 1.1, w * 1.1, h * 0.42), 0, 180, GOLD_L, 3)
    p.rect((10, 8, w - 10, h * 0.18), lighter(TOMATO, 0.25), None, radius=r * 0.5)
    for sx, sy, sr in ((0.8, 0.13, 0.05), (0.92, 0.8, 0.04), (0.3, 0.82, 0.035)):
        sparkle(p, w * sx, h * sy, h * sr * 2, GOLD_L)
    return p.done()


def seven_day(name, w, h):
    """A calendar day tab: cream with a wooden rim; the day shown is tomato red with a gold rim
    and a gold line under its word."""
    on = name.endswith("_on")
    face, rim = (TOMATO, GOLD) if on else (CREAM, WOOD_2)
    p = Pic(w, h)
    r = min(18, w / 5.0)
    p.rect((2, 6, w - 2, h - 1.5), darker(rim, 0.3), None, radius=r)
    p.rect((2, 2, w - 2, h - 6), face, rim, 3.5, radius=r)
    p.rect((2, 2, w - 2, h - 6), None, OUTLINE, 1.6, radius=r)
    p.rect((10, 7, w - 10, h * 0.26), lighter(face, 0.3), None, radius=r * 0.5)
    if on:
        p.line([(w * 0.28, h * 0.74), (w * 0.72, h * 0.74)], GOLD_L, 3)
        sparkle(p, w - 14, 16, min(w, h) * 0.07, GOLD_L)
    return p.done()


def seven_time(name, w, h):
    """The countdown's pill: cream on a thin wooden rim, with a small clock face at its left end."""
    p = Pic(w, h)
    p.rect((1.5, 1.5, w - 1.5, h - 1.5), CREAM, WOOD_2, 2.4, radius=h / 2 - 1.5)
    cx, cy, rr = h * 0.62, h / 2, h * 0.3
    p.circle(cx, cy, rr, WHITE, OUTLINE, 1.8)
    p.line([(cx, cy), (cx, cy - rr * 0.62)], OUTLINE, 1.8)
    p.line([(cx, cy), (cx + rr * 0.5, cy + rr * 0.1)], TOMATO, 1.8)
    return p.done()


def benefit_spark(name, w, h):
    """The glint at the start of a cash bar that has begun to fill."""
    p = Pic(w, h)
    sparkle(p, w / 2, h / 2, min(w, h) * 0.45, GOLD_L)
    p.circle(w / 2, h / 2, min(w, h) * 0.12, WHITE, None)
    return p.done()


RULES[:0] = [
    (fixed("ui_bg_seven_draw", (620, 156)), seven_draw),
    (prefix("ui_bg_seven_day", (118, 104)), seven_day),
    (fixed("ui_bg_seven_time", (440, 48)), seven_time),
    (fixed("ui_icon_benefit_spark", (30, 30)), benefit_spark),
]
FOLLOW_LAYOUT += ("seven_draw", "seven_day", "seven_time")


# ---------------------------------------------------------------------------------------------
# Nine-slice tiles: the stand-in host's panels and buttons are stretched to any size, so their
# round corners are kept at their drawn size and only the edges and the middle stretch. SLICES
# gives each such sprite its border (pixels from each side that never stretch); the atlas carries
# it under "borders" for the renderer.

SLICES = {}


def sliced_tile(name, w, h):
    """A plain white tile with smooth round corners, tinted by the image's colour; a faint rim
    keeps a light panel apart from a light page behind it."""
    p = Pic(w, h)
    p.rect((0.5, 0.5, w - 0.5, h - 0.5), (236, 236, 236), None, radius=18)
    p.rect((2, 2, w - 2, h - 2), (255, 255, 255), None, radius=16.5)
    return p.done()


RULES[:0] = [
    (fixed(("host_panel", "host_button"), (64, 64)), sliced_tile),
]
SLICES.update({"host_panel": 24, "host_button": 24})


def plan(names, parts):
    """Name -> (atlas, (w, h), drawing)."""
    families = {}
    for n in names.where:
        f = family(n)
        if f:
            families.setdefault(f, []).append(n)
    out = {}
    for n in sorted(names.where):
        draw, size = None, None
        if n.startswith("figure_"):
            info = parts.get(n)
            psize = info and info.get("size")
            size = tuple(int(round(v)) for v in psize) if psize else (40, 40)
            draw = (lambda info_: (lambda name, w, h: figure_part(name, w, h, info_)))(info)
        else:
            for test, fn in RULES:
                s = test(n)
                if s:
                    draw, size = fn, s
                    break
            if draw is None:
                draw, size = badge, (96, 96)
            if n.startswith(("deco_", "bg_")) or draw.__name__ in FOLLOW_LAYOUT:
                group = families.get(family(n), [n]) if n.startswith("deco_") else [n]
                size = names.size_hint(group) or size
        size = (max(2, min(PAGE - 2 * PAD, size[0])), max(2, min(PAGE - 2 * PAD, size[1])))
        out[n] = (atlas_of(n), size, draw)
    return out


# ---------------------------------------------------------------------------------------------
# Packing and writing


def shelf_pack(sizes):
    """Places (name, w, h) on shelves, tallest first; returns pages of {name: (x, y)} with their
    pixel sizes."""
    order = sorted(sizes, key=lambda s: (-s[2], -s[1], s[0]))
    pages = []
    cur = None
    for name, w, h in order:
        if cur is None:
            cur = {"pos": {}, "x": PAD, "y": PAD, "shelf": 0, "width": 0}
            pages.append(cur)
        if cur["x"] + w + PAD > PAGE:
            cur["y"] += cur["shelf"] + PAD
            cur["x"], cur["shelf"] = PAD, 0
        if cur["y"] + h + PAD > PAGE:
            cur = {"pos": {}, "x": PAD, "y": PAD, "shelf": 0, "width": 0}
            pages.append(cur)
        cur["pos"][name] = (cur["x"], cur["y"])
        cur["x"] += w + PAD
        cur["shelf"] = max(cur["shelf"], h)
        cur["width"] = max(cur["width"], cur["x"])
    return [(pg["pos"], (pg["width"], pg["y"] + pg["shelf"] + PAD)) for pg in pages]


def page_name(atlas, index):
    return atlas if index == 0 else "%s_%d" % (atlas, index)


def atlas_json(image, sprites, rects, borders=None):
    """One sprite a line, so a change to the art reads well in a diff."""
    def block(d):
        return ",\n".join("  %s: %s" % (json.dumps(k), json.dumps(v)) for k, v in d.items())
    more = ',\n "borders": {\n%s\n }' % block(borders) if borders else ""
    return ('{\n "image": %s,\n "sprites": {\n%s\n },\n "rects": {\n%s\n }%s\n}\n'
            % (json.dumps(image), block(sprites), block(rects), more))


def extruded(im):
    """The picture with its edge pixels repeated one pixel outward into the padding, so a page
    scaled down (the software renderer keeps its pages at the screen's scale) or sampled
    linearly does not mix a stretched sprite's edge with the empty gap: a shade stretched over
    the whole screen stays even up to its border."""
    w, h = im.size
    out = Image.new("RGBA", (w + 2, h + 2), (0, 0, 0, 0))
    out.paste(im, (1, 1))
    out.paste(im.crop((0, 0, w, 1)), (1, 0))
    out.paste(im.crop((0, h - 1, w, h)), (1, h + 1))
    out.paste(out.crop((1, 0, 2, h + 2)), (0, 0))
    out.paste(out.crop((w, 0, w + 1, h + 2)), (w + 1, 0))
    return out


def write_atlases(out_dir, planned):
    os.makedirs(out_dir, exist_ok=True)
    written = set()
    for atlas in ATLASES:
        members = sorted(n for n, (a, _, _) in planned.items() if a == atlas)
        if not members:
            continue
        pictures = {}
        for n in members:
            _, (w, h), draw = planned[n]
            im = draw(n, w, h)
            if im.size != (w, h):
                im = im.resize((w, h), Image.LANCZOS)
            pictures[n] = im
        pages = shelf_pack([(n, planned[n][1][0], planned[n][1][1]) for n in members])
        for i, (pos, (pw, ph)) in enumerate(pages):
            base = page_name(atlas, i)
            sheet = Image.new("RGBA", (pw, ph), (0, 0, 0, 0))
            rects, sprites, borders = {}, {}, {}
            for n in sorted(pos):
                x, y = pos[n]
                sheet.alpha_composite(extruded(pictures[n]), (x - 1, y - 1))
                w, h = planned[n][1]
                rects[n] = [x, y, w, h]
                sprites[n] = [w, h]
                if n in SLICES:
                    b = min(SLICES[n], w // 2, h // 2)
                    borders[n] = [b, b, b, b]  # left, top, right, bottom
            sheet.save(os.path.join(out_dir, base + ".png"), format="PNG", compress_level=9)
            with open(os.path.join(out_dir, base + ".json"), "w", encoding="utf-8",
                      newline="\n") as f:
                f.write(atlas_json(base + ".png", sprites, rects, borders))
            written.update((base + ".png", base + ".json"))
            print("%-16s %4d x %-4d %3d sprites" % (base + ".png", pw, ph, len(pos)))
    # Pages of an earlier run that this one no longer needs.
    page_re = re.compile(r"^(%s)(_\d+)?\.(png|json)$" % "|".join(ATLASES))
    for fn in sorted(os.listdir(out_dir)):
        if page_re.match(fn) and fn not in written:
            os.remove(os.path.join(out_dir, fn))
            print("removed stale %s" % fn)


# ---------------------------------------------------------------------------------------------
# Checking, standard library only


def png_size(path):
    try:
        with open(path, "rb") as f:
            head = f.read(24)
    except OSError:
        return None
    if len(head) < 24 or head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")


def check(assets):
    names = collect(assets)
    out_dir = os.path.join(assets, "sprites")
    problems = []
    held = {}
    settings = read_json(os.path.join(assets, "settings.json"))
    largest = settings.get("sprites.maxPageSize") if isinstance(settings, dict) else None
    if not isinstance(largest, int) or largest < PAGE:
        problems.append("settings.json: sprites.maxPageSize must be a whole number of at least %d" % PAGE)
        largest = PAGE
    for fn in sorted(os.listdir(out_dir)) if os.path.isdir(out_dir) else []:
        if not fn.endswith(".json"):
            continue
        doc = read_json(os.path.join(out_dir, fn))
        if not isinstance(doc, dict) or not isinstance(doc.get("sprites"), dict):
            problems.append("%s: not an atlas description" % fn)
            continue
        image = doc.get("image")
        size = png_size(os.path.join(out_dir, image)) if isinstance(image, str) else None
        if size is None:
            problems.append("%s: image %r is missing or not a PNG" % (fn, image))
            continue
        # The game refuses, undecoded, any page larger than this setting.
        if size[0] > largest or size[1] > largest:
            problems.append("%s: %s is %d x %d, larger than sprites.maxPageSize %d"
                            % (fn, image, size[0], size[1], largest))
            continue
        rects = doc.get("rects") if isinstance(doc.get("rects"), dict) else {}
        for n, s in sorted(doc["sprites"].items()):
            r = rects.get(n)
            if not (isinstance(r, list) and len(r) == 4 and all(isinstance(v, int) for v in r)):
                problems.append("%s: %s has no pixel rectangle" % (fn, n))
                continue
            x, y, w, h = r
            if x < 0 or y < 0 or w <= 0 or h <= 0 or x + w > size[0] or y + h > size[1]:
                problems.append("%s: %s lies outside %s" % (fn, n, image))
                continue
            if not (isinstance(s, list) and len(s) == 2 and s[0] > 0 and s[1] > 0):
                problems.append("%s: %s has no natural size" % (fn, n))
                continue
            held.setdefault(n, fn)
    missing = sorted(n for n in names.where if n not in held)
    for n in missing:
        problems.append("missing sprite %s (named in %s)" % (n, names.where[n]))
    for line in problems:
        print(line)
    if problems:
        print("%d problem(s); run /usr/bin/python3 tools/make_art.py to redraw the atlases"
              % len(problems))
        return 1
    print("all %d referenced sprites are in the atlases" % len(names.where))
    return 0


def main(argv=None):
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description="Draws the game's sprites into its atlases.")
    ap.add_argument("--assets", default=os.path.join(here, "..", "assets"),
                    help="the assets folder (default: the one next to tools/)")
    ap.add_argument("--check", action="store_true",
                    help="only check that every referenced sprite is in an atlas")
    args = ap.parse_args(argv)
    assets = os.path.normpath(args.assets)
    if args.check:
        return check(assets)
    if Image is None:
        print("error: Pillow is needed to draw (apt-get install python3-pil)", file=sys.stderr)
        return 2
    names = collect(assets)
    planned = plan(names, figure_parts(assets))
    write_atlases(os.path.join(assets, "sprites"), planned)
    return check(assets)


if __name__ == "__main__":
    sys.exit(main())
