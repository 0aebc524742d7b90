#!/usr/bin/env python3
"""Writes the floor's figures: skeleton data for every customer look and view, and the chef.

    python3 tools/make_figures.py [assets folder]

For each customer look N (1..6) and view (zhengmian = front, beimian = back, cemian = side,
facing left; the game mirrors it for walking right) it writes
assets/Spine/guke/gukeNN_<view>/gukeNN_<view>_SkeletonData.json with the animations the floor
plays: "zoulu" (walking, the default, looping), "diandan" (ordering: a hand pointing at the menu,
a nod) and "chidongxi" (eating: the hand going to the mouth). The chef behind the counter gets
assets/Spine/staff/chushi/chushi_SkeletonData.json with "daiji" (idle, the default) and "zoulu".

Every sprite a figure uses is listed in assets/Spine/sprites.txt, one name a line, for the art
tool; each data file also carries a "figure" block (look, palette, hair style) that tells the art
tool how to draw those sprites. Output is deterministic: running it twice gives the same bytes.

Figures stand on their origin (the point between the feet), are about 100 canvas units tall, and
are built from bones (parts without a sprite) at the joints, so a limb swings about its joint.
"""

import json
import os
import sys

VIEWS = ("zhengmian", "beimian", "cemian")

# One look per appearance id: the colours and hair style the art tool draws. Hair styles:
# short, bun (a knot on top), twintails (one tail each side), long (down the back), cap (a cap
# over short hair), spiky.
LOOKS = {
    1: {"hairStyle": "short", "skin": "#f6d2b4", "hair": "#5a3825", "shirt": "#e2574c",
        "trousers": "#3b5b92", "shoes": "#3a2e2a"},
    2: {"hairStyle": "bun", "skin": "#f3cba5", "hair": "#1f1b1d", "shirt": "#4caf7a",
        "trousers": "#2f3a4a", "shoes": "#26221f"},
    3: {"hairStyle": "twintails", "skin": "#fadcc4", "hair": "#e07b39", "shirt": "#f5c842",
        "trousers": "#e98bb0", "shoes": "#b0456b"},
    4: {"hairStyle": "long", "skin": "#eec19c", "hair": "#2b2023", "shirt": "#8e6cc8",
        "trousers": "#5c5f66", "shoes": "#2d2b30"},
    5: {"hairStyle": "cap", "skin": "#f1c9a8", "hair": "#6b4a2f", "shirt": "#f4f1ea",
        "trousers": "#4573b5", "shoes": "#d94f3d", "cap": "#2f7fd1"},
    6: {"hairStyle": "spiky", "skin": "#f7d6b8", "hair": "#e9c349", "shirt": "#f08a3c",
        "trousers": "#7a5236", "shoes": "#3b2f2a"},
}

CHEF = {"hairStyle": "chefhat", "skin": "#f4cfae", "hair": "#3a2a22", "shirt": "#fbfbf7",
        "trousers": "#3d3d45", "shoes": "#24211f", "apron": "#d8423a"}

# Body plan, canvas units. Joints are bones; sprites hang from them.
HIP_Y = 26.0
LEG = (12.0, 26.0)
BODY = (36.0, 30.0)
SIDE_BODY = (28.0, 30.0)
ARM = (10.0, 24.0)
HEAD = (46.0, 42.0)
SIDE_HEAD = (42.0, 42.0)
HAIR = (50.0, 20.0)  # the fringe over the top of the face


def r2(v):
    """Rounds to hundredths so the files stay short and identical run after run."""
    v = round(float(v), 2)
    return int(v) if v == int(v) else v


def vec(x, y):
    return [r2(x), r2(y)]


def part(name, parent=None, sprite="", offset=(0, 0), size=None, order=0, rotation=0.0):
    p = {"name": name}
    if parent:
        p["parent"] = parent
    if sprite:
        p["sprite"] = sprite
    p["offset"] = vec(*offset)
    if rotation:
        p["rotation"] = r2(rotation)
    if size:
        p["size"] = vec(*size)
    p["order"] = order
    return p


def keys1(*pairs):
    return [[r2(t), r2(v)] for t, v in pairs]


def keys2(*triples):
    return [[r2(t), r2(x), r2(y)] for t, x, y in triples]


def hair_tail(style, view):
    """The extra hair piece of a style in a view: (offset from the head, size, order) or None."""
    if style == "bun":
        return (0, 26), (20, 16), 7
    if style == "twintails":
        if view == "cemian":
            return (14, -6), (14, 26), 1
        return None  # the two tails are their own parts in front and back views
    if style == "long":
        if view == "zhengmian":
            return (0, -8), (48, 40), 0  # behind everything, showing at the sides
        if view == "beimian":
            return (0, -12), (44, 44), 8  # over the back
        return (14, -12), (22, 40), 1
    if style == "cap":
        return ((-10, 14) if view == "cemian" else (0, 14)), (52, 16), 8  # peak forward in profile
    if style == "chefhat":
        return (0, 30), (40, 34), 8
    return None


def build_parts(fig, look, view):
    s = lambda what: "figure_%s_%s" % (fig, what)
    per_view = lambda what: s("%s_%s" % (what, view))
    style = look["hairStyle"]
    parts = [part("root"), part("pelvis", "root", offset=(0, HIP_Y))]
    if view == "cemian":
        # In profile the far limbs sit behind the body, the near ones in front; the face looks to -x.
        parts += [
            part("leg_far_joint", "root", offset=(3, HIP_Y)),
            part("leg_far", "leg_far_joint", s("leg"), (0, -LEG[1] / 2), LEG, 0),
            part("leg_near_joint", "root", offset=(-3, HIP_Y)),
            part("leg_near", "leg_near_joint", s("leg"), (0, -LEG[1] / 2), LEG, 2),
            part("arm_far_joint", "pelvis", offset=(4, 25)),
            part("arm_far", "arm_far_joint", s("arm"), (0, -ARM[1] / 2 + 2), ARM, 1),
            part("body", "pelvis", per_view("body"), (0, BODY[1] / 2), SIDE_BODY, 3),
            part("arm_near_joint", "pelvis", offset=(-2, 25)),
            # Over the face too: the hand goes in front of the mouth while eating.
            part("arm_near", "arm_near_joint", s("arm"), (0, -ARM[1] / 2 + 2), ARM, 9),
            part("neck", "pelvis", offset=(0, BODY[1])),
            part("head", "neck", per_view("head"), (-2, HEAD[1] / 2 - 2), SIDE_HEAD, 6),
            part("hair", "head", per_view("hair"), (5, 7), (42, 32), 7),
        ]
    else:
        front = view == "zhengmian"
        # Seen from behind the figure's left is on screen left: same places, other sprites.
        parts += [
            part("leg_l_joint", "root", offset=(-8, HIP_Y)),
            part("leg_l", "leg_l_joint", s("leg"), (0, -LEG[1] / 2), LEG, 1),
            part("leg_r_joint", "root", offset=(8, HIP_Y)),
            part("leg_r", "leg_r_joint", s("leg"), (0, -LEG[1] / 2), LEG, 1),
            part("body", "pelvis", per_view("body"), (0, BODY[1] / 2), BODY, 3),
            # From the front a raised hand is in front of the face, from behind it is hidden by the head.
            part("arm_l_joint", "pelvis", offset=(-20, 25)),
            part("arm_l", "arm_l_joint", s("arm"), (0, -ARM[1] / 2 + 2), ARM, 9 if front else 4),
            part("arm_r_joint", "pelvis", offset=(20, 25)),
            part("arm_r", "arm_r_joint", s("arm"), (0, -ARM[1] / 2 + 2), ARM, 9 if front else 4),
            part("neck", "pelvis", offset=(0, BODY[1])),
            part("head", "neck", per_view("head"), (0, HEAD[1] / 2 - 2), HEAD, 6),
            # From the front the hair is a fringe on top; from behind it covers the head.
            part("hair", "head", per_view("hair"), (0, 13) if front else (0, 2),
                 HAIR if front else (50, 42), 7),
        ]
        if style == "twintails":
            parts += [
                part("tail_l", "head", per_view("tail_l"), (-26, -4), (14, 26), 5),
                part("tail_r", "head", per_view("tail_r"), (26, -4), (14, 26), 5),
            ]
    extra = hair_tail(style, view)
    if extra:
        offset, size, order = extra
        parts.append(part("hair_tail", "head", per_view("hair_tail"), offset, size, order))
    if style == "chefhat":
        parts.append(part("apron", "pelvis", per_view("apron"), (0, 12), (30, 24), 4))
    return parts


def walk(view):
    """zoulu: 0.6 s, one step with each foot; the pelvis bobs twice."""
    bob = keys2((0, 0, 0), (0.15, 0, 2), (0.3, 0, 0), (0.45, 0, 2), (0.6, 0, 0))
    if view == "cemian":
        swing = lambda a: keys1((0, a), (0.3, -a), (0.6, a))
        return {"duration": 0.6, "timelines": {
            "pelvis": {"offset": bob},
            "leg_near_joint": {"rotation": swing(24)},
            "leg_far_joint": {"rotation": swing(-24)},
            "arm_near_joint": {"rotation": swing(-20)},
            "arm_far_joint": {"rotation": swing(20)},
        }}
    lift = lambda first: keys2((0, 0, 0), (0.15, 0, 4 if first else 0), (0.3, 0, 0),
                               (0.45, 0, 0 if first else 4), (0.6, 0, 0))
    sway = lambda a: keys1((0, a), (0.3, -a), (0.6, a))
    return {"duration": 0.6, "timelines": {
        "pelvis": {"offset": bob},
        "leg_l_joint": {"offset": lift(True)},
        "leg_r_joint": {"offset": lift(False)},
        "arm_l_joint": {"rotation": sway(10)},
        "arm_r_joint": {"rotation": sway(10)},
        "neck": {"rotation": keys1((0, 0), (0.15, 2), (0.3, 0), (0.45, -2), (0.6, 0))},
    }}


def order(view):
    """diandan: 1.2 s, a hand raised to point at the menu and tapping it, a nod."""
    if view == "cemian":
        # Negative turns swing the hanging arm forward, toward -x where the figure looks.
        return {"duration": 1.2, "timelines": {
            "arm_near_joint": {"rotation": keys1((0, 0), (0.3, -105), (0.5, -92), (0.7, -105),
                                                 (0.9, -92), (1.2, 0))},
            "neck": {"rotation": keys1((0, 0), (0.3, 8), (0.6, 0), (0.9, 8), (1.2, 0))},
        }}
    return {"duration": 1.2, "timelines": {
        "arm_r_joint": {"rotation": keys1((0, 0), (0.3, 140), (0.5, 120), (0.7, 140),
                                          (0.9, 120), (1.2, 0))},
        "neck": {"rotation": keys1((0, 0), (0.3, -6), (0.6, 0), (0.9, -6), (1.2, 0))},
    }}


def eat(view):
    """chidongxi: 0.8 s, the hand to the mouth and back, the head bobbing as it chews."""
    chew = keys1((0, 0), (0.2, 4), (0.4, 0), (0.6, 4), (0.8, 0))
    if view == "cemian":
        return {"duration": 0.8, "timelines": {
            "arm_near_joint": {"rotation": keys1((0, -30), (0.3, -138), (0.45, -138), (0.8, -30))},
            "neck": {"rotation": chew},
        }}
    return {"duration": 0.8, "timelines": {
        "arm_r_joint": {"rotation": keys1((0, -20), (0.3, -150), (0.45, -150), (0.8, -20))},
        "neck": {"rotation": chew, "offset": keys2((0, 0, 0), (0.4, 0, -1), (0.8, 0, 0))},
    }}


def idle():
    """daiji: 1.6 s, breathing, for a figure that stands still."""
    return {"duration": 1.6, "timelines": {
        "pelvis": {"offset": keys2((0, 0, 0), (0.8, 0, 1.5), (1.6, 0, 0))},
        "neck": {"rotation": keys1((0, 0), (0.8, 3), (1.6, 0))},
        "arm_r_joint": {"rotation": keys1((0, 0), (0.4, 30), (0.8, 10), (1.2, 30), (1.6, 0))},
    }}


def skeleton(fig, look, view, look_id, animations, default):
    return {
        "skeleton": {"name": "%s_%s" % (fig, view), "defaultAnimation": default},
        "figure": {"look": look_id, "view": view, "facing": "left" if view == "cemian" else
                   ("viewer" if view == "zhengmian" else "away"), "palette": {
                       k: v for k, v in look.items() if k != "hairStyle"},
                   "hairStyle": look["hairStyle"]},
        "parts": build_parts(fig, look, view),
        "animations": animations,
    }


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    text = json.dumps(data, ensure_ascii=False, indent=1) + "\n"
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def sprites_of(data):
    return [p["sprite"] for p in data["parts"] if p.get("sprite")]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    assets = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "assets")
    spine = os.path.join(assets, "Spine")
    sprites = []
    for look_id, look in sorted(LOOKS.items()):
        fig = "guke%02d" % look_id
        for view in VIEWS:
            name = "%s_%s" % (fig, view)
            anims = {"zoulu": walk(view), "diandan": order(view), "chidongxi": eat(view)}
            data = skeleton(fig, look, view, look_id, anims, "zoulu")
            write(os.path.join(spine, "guke", name, name + "_SkeletonData.json"), data)
            sprites += sprites_of(data)
    chef = skeleton("chushi", CHEF, "zhengmian", 0, {"daiji": idle(), "zoulu": walk("zhengmian")}, "daiji")
    chef["skeleton"]["name"] = "chushi"
    write(os.path.join(spine, "staff", "chushi", "chushi_SkeletonData.json"), chef)
    sprites += sprites_of(chef)
    unique = sorted(set(sprites))
    with open(os.path.join(spine, "sprites.txt"), "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(unique) + "\n")
    print("wrote %d figures, %d sprite names" % (len(LOOKS) * len(VIEWS) + 1, len(unique)))


if __name__ == "__main__":
    main()
