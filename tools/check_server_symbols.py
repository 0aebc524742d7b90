#!/usr/bin/env python3
"""Fails when the server binary holds a symbol of the game's screens or floor.

    check_server_symbols.py NM BINARY

The names are every class and struct that src/ui and src/floor define; a symbol of theirs is one
whose demangled name uses one of them, outside any namespace, as a scope, a vtable or a type:
`MainPage::Start()`, `vtable for RestaurantManager`, `Foo(UIManager&)` (the engine's own
`engine::SceneLoader` is not the start flow's `SceneLoader`). The server shares the engine, core, the records and the message types with the
game; anything of a screen or of the floor in it means a link pulled the game in.
"""
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FORBIDDEN = ("ui", "floor")
DEFINITION = re.compile(r"^\s*(?:class|struct)\s+(?:\[\[[^\]]*\]\]\s*)?([A-Za-z_]\w*)(?:\s+final)?\s*(?::[^;{]*)?\{",
                        re.M)


def defined_names(folders):
    names = set()
    for folder in folders:
        for base, _, files in os.walk(os.path.join(ROOT, "src", folder)):
            for name in files:
                if name.endswith((".h", ".cpp")):
                    with open(os.path.join(base, name), encoding="utf-8") as f:
                        names.update(DEFINITION.findall(f.read()))
    return names


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    nm, binary = sys.argv[1], sys.argv[2]
    names = defined_names(FORBIDDEN)
    if not names:
        sys.exit("check_server_symbols: no class of src/ui or src/floor found; is this the checkout?")
    pattern = re.compile(r"(?<![\w:])(" + "|".join(sorted(map(re.escape, names))) + r")\b(?!\s*\()")
    out = subprocess.run([nm, "-C", binary], capture_output=True, text=True, check=True).stdout
    hits = []
    for line in out.splitlines():
        symbol = line.split(" ", 2)[-1]
        m = pattern.search(symbol)
        if m:
            hits.append((m.group(1), symbol))
    for name, symbol in hits[:40]:
        print(f"{name}: {symbol}")
    if hits:
        print(f"check_server_symbols: {len(hits)} symbol(s) of the screens or the floor in {binary}")
        return 1
    print(f"check_server_symbols: none of {len(names)} names of the screens and the floor in {binary}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
