#!/usr/bin/env python3
"""The design-data check refuses the rows the game's table loader leaves out: the cases of
tests/core/tables/table_limits.json (which the game's own test reads too) on a copy of the shipped tables.
Standard library only."""
import importlib.util
import json
import os
import shutil
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")


def load_checker():
    found = importlib.util.spec_from_file_location("check_design_data", os.path.join(ROOT, "tools", "check_design_data.py"))
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


check = load_checker()
with open(os.path.join(HERE, "..", "core", "tables", "table_limits.json"), encoding="utf-8") as f:
    CASES = json.load(f)


def wanted(case):
    if "max" in case:
        return f"{case['min']} to {case['max']}"
    return f"at least {case['min']}"


class TableLimits(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.assets = tempfile.mkdtemp(prefix="dumpling-design-data-")
        for folder in ("Config", "Config_Audit"):
            shutil.copytree(os.path.join(ROOT, "assets", folder), os.path.join(cls.assets, folder))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.assets)

    def problems_with(self, table, member, value):
        """The check's findings with `member` of the first shipped row of `table` set to `value`."""
        path = os.path.join(self.assets, "Config", table + ".json")
        with open(path, encoding="utf-8") as f:
            shipped = f.read()
        rows = json.loads(shipped)
        rows[0][member] = value
        try:
            with open(path, "w", encoding="utf-8") as f:
                json.dump(rows, f, ensure_ascii=False)
            return check.Checker(self.assets).run(), rows[0]
        finally:
            with open(path, "w", encoding="utf-8") as f:
                f.write(shipped)

    def test_the_shipped_tables_keep_to_every_limit(self):
        problems = check.Checker(self.assets).run()
        self.assertEqual([p for p in problems if "outside its range" in p], [])

    def test_a_value_outside_a_range_is_a_problem_and_a_boundary_value_is_not(self):
        for case in CASES:
            table, member = case["table"], case["member"]
            for value in case["bad"]:
                with self.subTest(table=table, member=member, value=value):
                    problems, row = self.problems_with(table, member, value)
                    key = check.KEYS[table]
                    named = (", ".join(f"{f} {row[f]!r}" for f in key) if isinstance(key, tuple)
                             else f"{key} {row[key]!r}")
                    self.assertIn(f"Config/{table}: row 0 ({named}): {member} = {value!r} outside its range "
                                  f"({wanted(case)}); the game leaves the row out", problems)
            for value in case["good"]:
                with self.subTest(table=table, member=member, value=value):
                    problems, _ = self.problems_with(table, member, value)
                    self.assertEqual([p for p in problems if "outside its range" in p], [])

    def test_the_check_holds_exactly_the_limits_of_the_cases(self):
        from_cases = {}
        for case in CASES:
            from_cases.setdefault(case["table"], []).append((case["member"], case["min"], case.get("max")))
        self.assertEqual(from_cases, check.LIMITS)


if __name__ == "__main__":
    unittest.main()
