#!/usr/bin/env python3
"""The layer check on the build's targets refuses every link that the include check would refuse as
an include: up, across a layer's siblings, into a forbidden folder, or to the whole game at once.
Each case is the shipped target list with one link added. Standard library only."""
import contextlib
import importlib.util
import io
import os
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")

found = importlib.util.spec_from_file_location("check_layers", os.path.join(ROOT, "tools", "check_layers.py"))
check = importlib.util.module_from_spec(found)
found.loader.exec_module(check)

# The shape of the list cmake/layers.cmake writes: target, folder, links, interface links.
TARGETS = {
    "dumpling_engine": ("engine", ["nlohmann_json::nlohmann_json"]),
    "dumpling_core": ("core", ["dumpling_engine"]),
    "dumpling_features_roulette": ("features/roulette", ["dumpling_engine", "dumpling_core"]),
    "dumpling_features_signin": ("features/signin", ["dumpling_engine", "dumpling_core"]),
    "dumpling_management": ("management", ["dumpling_core"]),
    "dumpling_player": ("player", ["dumpling_features_roulette", "dumpling_management"]),
    "dumpling_online": ("online", ["dumpling_player", "dumpling_online_messages"]),
    "dumpling_online_messages": ("online", ["dumpling_engine"]),
    "dumpling_floor": ("floor", ["dumpling_online"]),
    "dumpling_ui": ("ui", ["dumpling_floor"]),
    "dumpling_server_lib": ("server", ["dumpling_player", "dumpling_online_messages", "PkgConfig::HTTPLIB"]),
    "dumpling_runners": ("app", ["dumpling_ui", "dumpling_server_lib"]),
    "dumpling_frontend": ("app", ["dumpling_runners"]),
}


def run(extra):
    """The check's exit code and output on TARGETS with `extra` (target, link) added."""
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False, encoding="utf-8") as f:
        for target, (folder, links) in TARGETS.items():
            added = [link for t, link in extra if t == target]
            f.write(f"{target}\t{folder}\t{','.join(links + added)}\t{','.join(links)}\n")
        path = f.name
    try:
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            code = check.check_targets(path, check.read_order(), check.read_forbidden())
        return code, out.getvalue()
    finally:
        os.unlink(path)


class LayerTargets(unittest.TestCase):
    def test_the_links_that_point_down_pass(self):
        code, out = run([])
        self.assertEqual(code, 0, out)

    def test_every_link_up_or_across_fails(self):
        cases = [
            ("up", ("dumpling_core", "dumpling_ui"), "dumpling_ui (ui is not below core)"),
            ("a record up to the client", ("dumpling_player", "dumpling_online"), "online is not below player"),
            ("a sibling feature", ("dumpling_features_roulette", "dumpling_features_signin"), "is not below"),
            ("across one line", ("dumpling_management", "dumpling_features_signin"), "is not below management"),
            ("the server to the floor", ("dumpling_server_lib", "dumpling_floor"), "server may not use floor"),
            ("the server to the screens", ("dumpling_server_lib", "dumpling_ui"), "server may not use ui"),
            ("the whole game", ("dumpling_server_lib", "dumpling_game"), "links dumpling_game"),
        ]
        for name, link, message in cases:
            with self.subTest(name):
                code, out = run([link])
                self.assertEqual(code, 1, out)
                self.assertIn(message, out)

    def test_an_empty_list_fails(self):
        with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
            path = f.name
        try:
            with contextlib.redirect_stdout(io.StringIO()):
                self.assertEqual(check.check_targets(path, check.read_order(), check.read_forbidden()), 1)
        finally:
            os.unlink(path)


if __name__ == "__main__":
    unittest.main()
