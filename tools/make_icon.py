#!/usr/bin/python3
"""Makes the game's icon (the window's and the desktop entry's) from the dumpling dish the atlas
already draws, on a round plate of the shop's colours: assets/icon.png, 256 x 256.

    /usr/bin/python3 tools/make_icon.py            # write assets/icon.png
    /usr/bin/python3 tools/make_icon.py --check    # only verify it is what the atlas makes

Same atlas, same bytes. Pillow (python3-pil) only.
"""

import argparse
import io
import json
import os
import sys

from PIL import Image, ImageDraw

SIZE = 256
DISH = "menu_zhengjiao"


def make(assets):
    with open(os.path.join(assets, "sprites", "menu.json"), encoding="utf-8") as f:
        atlas = json.load(f)
    x, y, w, h = atlas["rects"][DISH]
    sheet = Image.open(os.path.join(assets, "sprites", atlas["image"])).convert("RGBA")
    dish = sheet.crop((x, y, x + w, y + h)).resize((SIZE * 3 // 4, SIZE * 3 // 4), Image.LANCZOS)
    icon = Image.new("RGBA", (SIZE, SIZE), (0, 0, 0, 0))
    draw = ImageDraw.Draw(icon)
    draw.ellipse((4, 4, SIZE - 5, SIZE - 5), fill=(255, 214, 120, 255), outline=(196, 64, 40, 255), width=10)
    icon.alpha_composite(dish, ((SIZE - dish.width) // 2, (SIZE - dish.height) // 2))
    out = io.BytesIO()
    icon.save(out, format="PNG", optimize=False)
    return out.getvalue()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--assets", default=os.path.join(os.path.dirname(__file__), "..", "assets"))
    args = parser.parse_args()
    data = make(args.assets)
    path = os.path.join(args.assets, "icon.png")
    if args.check:
        with open(path, "rb") as f:
            if f.read() != data:
                print("make_icon: assets/icon.png is not what the atlas makes; run tools/make_icon.py", file=sys.stderr)
                return 1
        return 0
    with open(path, "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
