#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own.

The order is read from docs/layers.md (the lines of its "order" block, lowest first), so the
document and the check cannot drift apart. Within one layer a file may include its own layer;
the feature folders under src/features/ are siblings that do not include each other. The
"forbidden" block names, per line, a folder and the folders below it that it still may not include
(the server sits above the screens only so that the game can embed it).

With --targets FILE (build/<preset>/layers/targets.txt, written by cmake/layers.cmake) it reads the
build's layer targets instead: one line per target, its folder and the targets it links, and fails
on a link that points up or across by the same rules, so the build and this check agree.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def read_order():
    text = open(os.path.join(ROOT, "docs", "layers.md"), encoding="utf-8").read()
    block = re.search(r"```order\n(.*?)```", text, re.S)
    if not block:
        sys.exit("check_layers: docs/layers.md has no ```order block")
    ranks = {}
    for rank, line in enumerate(l for l in block.group(1).splitlines() if l.strip()):
        for folder in line.split():
            ranks[folder.rstrip("/")] = rank
    return ranks


def read_forbidden():
    """{folder: set of folders it may not include}, from the optional ```forbidden block."""
    text = open(os.path.join(ROOT, "docs", "layers.md"), encoding="utf-8").read()
    block = re.search(r"```forbidden\n(.*?)```", text, re.S)
    out = {}
    if block:
        for line in block.group(1).splitlines():
            words = [w.rstrip("/") for w in line.split()]
            if len(words) >= 2:
                out.setdefault(words[0], set()).update(words[1:])
    return out


def folder_of(path, ranks):
    """The longest folder of the order that `path` (relative to src/) lies in."""
    parts = path.split("/")
    for n in range(len(parts) - 1, 0, -1):
        key = "/".join(parts[:n])
        if key in ranks:
            return key
    return None


def sibling_feature(a, b):
    pa, pb = a.split("/"), b.split("/")
    return pa[0] == "features" and pb[0] == "features" and len(pa) > 1 and len(pb) > 1 and pa[1] != pb[1]


def allowed(own, target, ranks, forbidden):
    """Why a file or target of folder `own` may not use folder `target`; None when it may."""
    rank_own, rank_target = ranks[folder_of(own + "/x", ranks)], ranks[folder_of(target + "/x", ranks)]
    top_own, top_target = own.split("/")[0], target.split("/")[0]
    if rank_target > rank_own or (rank_target == rank_own and top_target != top_own) \
            or sibling_feature(own + "/x", target + "/x"):
        return f"{target} is not below {own}"
    if top_target in forbidden.get(top_own, ()):
        return f"{own} may not use {target}"
    return None


def check_targets(path, ranks, forbidden):
    """The build's layer targets against the order: every link between two of them points down."""
    folders, links = {}, {}
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            fields = line.rstrip("\n").split("\t")
            if len(fields) != 4:
                continue
            target, folder = fields[0], fields[1]
            folders[target] = folder
            links[target] = [l for f in fields[2:] for l in f.split(",") if l]
    problems = []
    if not folders:
        problems.append(f"{path}: no layer targets in it")
    for target, folder in sorted(folders.items()):
        if folder_of(folder + "/x", ranks) is None:
            problems.append(f"{target}: its folder {folder} is not in the layer order of docs/layers.md")
            continue
        for link in sorted(set(links[target])):
            if link == "dumpling_game":
                problems.append(f"{target} ({folder}) links dumpling_game, every layer at once")
            elif link in folders:
                why = allowed(folder, folders[link], ranks, forbidden)
                if why:
                    problems.append(f"{target} links {link} ({why})")
    for p in problems:
        print(p)
    if problems:
        print(f"check_layers: {len(problems)} link(s) of the build point up or across the layer order")
        return 1
    print(f"check_layers: every link of the {len(folders)} layer targets points down")
    return 0


def main():
    ranks = read_order()
    forbidden = read_forbidden()
    if len(sys.argv) == 3 and sys.argv[1] == "--targets":
        return check_targets(sys.argv[2], ranks, forbidden)
    src = os.path.join(ROOT, "src")
    problems = []
    for folder, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            full = os.path.join(folder, name)
            rel = os.path.relpath(full, src).replace(os.sep, "/")
            own = folder_of(rel, ranks)
            if own is None:
                problems.append(f"{rel}: its folder is not in the layer order of docs/layers.md")
                continue
            text = open(full, encoding="utf-8").read()
            for line_no, inc in ((text.count("\n", 0, m.start()) + 1, m.group(1)) for m in INCLUDE.finditer(text)):
                if not os.path.exists(os.path.join(src, inc)):
                    continue  # a header of this folder or of a library, not of a layer
                target = folder_of(inc, ranks)
                if target is None:
                    continue
                if ranks[target] > ranks[own] or (ranks[target] == ranks[own] and target.split("/")[0] != own.split("/")[0]) \
                        or sibling_feature(rel, inc):
                    problems.append(f"{rel}:{line_no}: includes {inc} ({target} is not below {own})")
                elif target.split("/")[0] in forbidden.get(own.split("/")[0], ()):
                    problems.append(f"{rel}:{line_no}: includes {inc} ({own} may not use {target})")
    for p in problems:
        print(p)
    if problems:
        print(f"check_layers: {len(problems)} include(s) point up or across the layer order")
        return 1
    print("check_layers: every include points down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
