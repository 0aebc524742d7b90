#!/usr/bin/env python3
"""Checks the shipped design data: the 19 tables of assets/Config and assets/Config_Audit and the two
text files.

What it checks:
  - every table is present in both folders, nothing else sits in Config_Audit, and Config holds only
    the tables and the two text files;
  - each table is a JSON array of objects whose members are exactly the fields of its row class, with
    the right JSON types (int: integer, float: number, text: string);
  - the members with a range no designer could mean otherwise (amounts, prices and counts from 0,
    percentages 0..100) keep to it, as the game's table loader asks (it leaves a
    row outside them out);
  - row keys are unique and the references between tables resolve (guide targets, task chains,
    reward kinds, table indexes, staff levels ...);
  - the numbers the game reads through float arithmetic come out whole where the game truncates
    them (staff percentages, yuan amounts x 10000);
  - the audit set pays no cash, and the audit texts carry no cash wording;
  - both text files hold every key the game asks for, with the placeholders its callers fill.

Usage: tools/check_design_data.py [ASSETS_DIR]   (default: the assets folder next to tools/)
Exits 0 when everything holds, 1 with one line per problem otherwise. Standard library only.
"""
import json
import os
import re
import struct
import sys

INT, FLOAT, TEXT = "int", "float", "text"

SCHEMAS = {
    "CleanTable": [("id", INT), ("rewardType", INT), ("rewardIcon", TEXT), ("rewardMin", INT),
                   ("rewardMax", INT)],
    "Clock": [("id", INT), ("amount", FLOAT), ("day", INT), ("count", TEXT)],
    "Config": [("key", TEXT), ("value", TEXT), ("desc", TEXT)],
    "Decoration": [("id", INT), ("row", INT), ("tableIndex", INT), ("name", TEXT), ("icon", TEXT),
                   ("price", INT), ("effectType", INT), ("effectValue", INT), ("init", INT), ("size", FLOAT),
                   ("offsetY", FLOAT)],
    "Event": [("id", INT), ("title", TEXT), ("titleBg", TEXT), ("rewardType", INT), ("rewardIcon", TEXT),
              ("rewardMin", INT), ("rewardMax", INT)],
    "GuideTask": [("id", INT), ("taskType", INT), ("targetId", INT), ("rewardType", INT), ("rewardIcon", TEXT),
                  ("rewardNum", INT)],
    "LevelUpReward": [("Level", INT), ("Name", TEXT), ("Icon", TEXT), ("LevelUpRewardCount", FLOAT)],
    "LevelUp": [("Level", INT), ("LevelUpExp", INT), ("LevelUpRewardType", INT), ("LevelUpRewardCount", INT)],
    "Menu": [("id", INT), ("name", TEXT), ("icon", TEXT), ("price", INT), ("eatTime", INT), ("gold", INT),
             ("money", INT), ("fullAdPro", INT), ("interAdPro", INT), ("init", INT)],
    "Roulette": [("index", INT), ("rewardType", INT), ("count", INT), ("rewardName", TEXT), ("icon", TEXT),
                 ("weight", INT), ("ad", INT)],
    "SevenGoal": [("day", INT), ("type", INT), ("desc", TEXT), ("icon", TEXT), ("maxProgress", INT),
                  ("score", INT), ("rewardType", INT), ("rewardName", TEXT), ("count", INT)],
    "SevenGoalWithDrawItem": [("id", INT), ("maxProgress", INT), ("amount", FLOAT), ("actualAmount", FLOAT)],
    "SignOnlineReward": [("min", INT), ("rewardType", INT), ("rewardCount", INT), ("rewardIcon", TEXT)],
    "Sign": [("day", INT), ("rewardType", INT), ("rewardCount", INT), ("rewardIcon", TEXT), ("ad", INT)],
    "Staff": [("id", INT), ("type", INT), ("level", INT), ("name", TEXT), ("icon", TEXT), ("price", INT),
              ("effectType", INT), ("effectValue", FLOAT)],
    "Task": [("taskId", TEXT), ("preTaskId", TEXT), ("tabType", INT), ("taskType", INT), ("needCount", INT),
             ("desc", TEXT), ("rewardType", INT), ("rewardCount", INT), ("rewardIcon", TEXT),
             ("rewardName", TEXT), ("window", TEXT), ("sort", INT)],
    "WithDrawNewPlayer": [("id", INT), ("unlockLevel", INT), ("amount", FLOAT), ("randomRatioMin", FLOAT),
                          ("randomRatioMax", FLOAT), ("withDrawCoin", INT)],
    "WithDraw": [("id", INT), ("amount", FLOAT), ("costAdCoin", TEXT), ("songCount", TEXT), ("maxCount", INT)],
    "WithDrawVideo": [("id", INT), ("amount", FLOAT), ("randomRatioMin", FLOAT), ("randomRatioMax", FLOAT),
                      ("number", INT)],
}

# The unique key of each table (a field or a tuple of fields).
KEYS = {
    "CleanTable": "id", "Clock": "id", "Config": "key", "Decoration": "id", "Event": "id", "GuideTask": "id",
    "LevelUpReward": "Level", "LevelUp": "Level", "Menu": "id", "Roulette": "index",
    "SevenGoal": ("day", "type"), "SevenGoalWithDrawItem": "id", "SignOnlineReward": "min", "Sign": "day",
    "Staff": "id", "Task": "taskId", "WithDrawNewPlayer": "id", "WithDraw": "id", "WithDrawVideo": "id",
}

# The ranges the game's table loader holds the rows to (each row record's VisitLimits): a row
# outside one is left out of the table in the game. Per table, (member, lowest, highest or None).
# A range must take 0, which is what a member a row leaves out reads as.
LIMITS = {
    "CleanTable": [("rewardMin", 0, None), ("rewardMax", 0, None)],
    "Clock": [("amount", 0, None), ("day", 0, None)],
    "Decoration": [("price", 0, None), ("effectValue", 0, None)],
    "Event": [("rewardMin", 0, None), ("rewardMax", 0, None)],
    "GuideTask": [("rewardNum", 0, None)],
    "LevelUpReward": [("LevelUpRewardCount", 0, None)],
    "LevelUp": [("LevelUpExp", 0, None), ("LevelUpRewardCount", 0, None)],
    "Menu": [("price", 0, None), ("eatTime", 0, None), ("gold", 0, None), ("money", 0, None),
             ("fullAdPro", 0, 100), ("interAdPro", 0, 100)],
    "Roulette": [("count", 0, None), ("weight", 0, None)],
    "SevenGoal": [("maxProgress", 0, None), ("score", 0, None), ("count", 0, None)],
    "SevenGoalWithDrawItem": [("maxProgress", 0, None), ("amount", 0, None), ("actualAmount", 0, None)],
    "SignOnlineReward": [("min", 0, None), ("rewardCount", 0, None)],
    "Sign": [("rewardCount", 0, None)],
    "Staff": [("price", 0, None), ("effectValue", 0, None)],
    "Task": [("needCount", 0, None), ("rewardCount", 0, None)],
    "WithDrawNewPlayer": [("unlockLevel", 0, None), ("amount", 0, None), ("withDrawCoin", 0, None)],
    "WithDraw": [("amount", 0, None), ("maxCount", -1, None)],
    "WithDrawVideo": [("amount", 0, None), ("randomRatioMin", 0, None), ("randomRatioMax", 0, None)],
}

# Every settings key with the type its callers read it as.
SETTINGS = {
    "ADCD": INT, "AdFeedAdDelaySeconds": FLOAT, "CustomerInstantiateInterval": FLOAT,
    "CustomerMaxGenerateTime": INT, "CustomerMenuTime": INT, "CustomerMinGenerateTime": INT,
    "CustomerMoveSpeed": INT, "DailyGoldBtnCD": INT, "DailyGoldCount": INT, "DailyGoldFSADPro": FLOAT,
    "DailyGoldTime": INT, "DirtyLimit": INT, "DoubleNeedMoney": INT, "DoubleProfitCount": INT,
    "DoubleProfitTime": INT, "EventCount": INT, "EventGenerateTime": INT, "FeedAdDelaySeconds": FLOAT,
    "InitGold": INT, "InitMoney": INT, "MaxOfflineTime": INT, "MinOfflineTime": INT, "OfflineIncomeDoubleCount": INT,
    "PublicityAdAddCount": INT, "PublicityAdCount": INT, "PublicityInitCount": INT, "PublicityMax": INT,
    "PublicityTime": INT, "PublicityTimeAddCount": INT, "RedRecordKeepDays": INT, "RewardViewFullAdPro": FLOAT,
    "RewardViewInteractionAdDelaySeconds": FLOAT, "RouletteAdCountList": TEXT, "RouletteCount": INT,
    "SpineList": TEXT, "WaitHorizontalCount": INT, "WaitVerticalCount": INT,
}

# Fixed text keys and the number of values their callers pass (0: shown as is or a sprite name).
TEXT_KEYS = {
    "qrmb_5": 2, "nopublicity": 0, "seven_end": 0, "count_not_enough": 0, "double_profit_time": 1,
    "leave_count": 1, "message_des_gold": 0, "message_des_money": 0, "money_not_enough": 0, "offline_time": 1,
    "reward_icon_gold_big": 0, "reward_icon_gold_small": 0, "reward_icon_money_big": 0,
    "reward_icon_money_small": 0, "buy_money": 1, "decoration_need_unlock_before": 0, "gold_not_enough": 0,
    "menu_lock_name": 0, "menu_need_unlock_before": 0, "staff_name": 2, "staff_next_level_desc": 1,
    "staff_upgrade_money": 1, "staff_max_level": 0, "clock_item_desc": 1, "clock_progress_desc": 2, "task_cannotreward": 0,
    "task_progress": 2, "task_rewarded": 0, "roulette_nocount": 0, "levelup_level": 1, "levelup_reward_desc": 1,
    "levelupreward_cannotreward": 0, "levelupreward_rewarded": 0, "levelupreward_rewardtype": 1, "day": 1,
    "qrmb_1": 2, "qrmb_3": 0, "qrmb_8": 0, "qrmb_9": 1, "withdraw_haveDone": 0, "withdraw_processNotEnough": 0,
    "withdraw_success": 0, "guide_task_progress": 1, "withdrawvideo_cd": 1, "withdrawvideo_price": 1,
    "withdrawvideo_rewardenergy": 1, "withdrawvideo_showProgressText": 1, "withdrawvideo_showtip": 0, "withdrawvideo_done": 0,
    "not_sufficient_funds": 0, "withDraw_tips3": 0, "withdraw_adCoinNotEnough": 0, "withdraw_CountNotEnough": 0,
    "withdraw_levelNotEnough": 0, "choose_money": 0, "money_rule": 1, "money_rule1": 1, "money_rule2": 1,
    "withdraw_adCoin": 2, "withdraw_level": 1, "withdraw_lockdesc": 1, "withdraw_need_level": 2,
    "withdraw_needPrior": 0, "withdraw_noWeChat": 0, "withdraw_unlock": 0, "BindedWeChat_Fail": 0,
    "BindedWeChat_Success": 0, "withdraw_fail": 0, "connect_fail": 0, "IdAuthentic_age": 0,
    "IdAuthentic_fail": 0, "IdAuthentic_failMax": 0, "start_updatepackage": 0, "net_error": 0,
    "adcdtiming": 1, "rewardadfail": 0, "usercenter_backup": 1, "usercenter_no_backup": 0,
    "usercenter_restored": 1,
}
SPRITE_KEYS = ["reward_icon_gold_big", "reward_icon_gold_small", "reward_icon_money_big", "reward_icon_money_small"]
MONEY_SOURCES = [1, 2, 3, 4, 6, 7, 8, 10, 13, 14, 15, 16]  # the cash-log source kinds
AUDIT_FORBIDDEN = ["红包", "提现", "现金", "元", "人民币", "零钱", "微信"]
TEXT_FILES = ["zhhans", "zhhans_audit"]

MONEY, GOLD, TIMEGOLD, CUSTOMER, RMB = 1, 2, 3, 4, 5
TABLE_ROWS = [2, 3, 5, 6, 8, 9, 11, 12]  # decoration rows of dining tables 1..8


class Checker:
    def __init__(self, assets):
        self.assets = assets
        self.problems = []

    def fail(self, where, text):
        self.problems.append(f"{where}: {text}")

    # ------------------------------------------------------------ files and shapes
    def load_folder(self, folder):
        path = os.path.join(self.assets, folder)
        if not os.path.isdir(path):
            self.fail(folder, "folder missing")
            return {}
        names = sorted(os.listdir(path))
        allowed_extra = {n + ".txt" for n in TEXT_FILES} if folder == "Config" else set()
        for n in names:
            stem, ext = os.path.splitext(n)
            if n in allowed_extra:
                continue
            if ext != ".json" or stem not in SCHEMAS:
                self.fail(f"{folder}/{n}", "not one of the 19 tables (the loader would try to parse it)")
        tables = {}
        for name in SCHEMAS:
            file = os.path.join(path, name + ".json")
            if not os.path.isfile(file):
                self.fail(folder, f"table {name} missing")
                continue
            try:
                with open(file, encoding="utf-8") as f:
                    data = json.load(f)
            except (OSError, ValueError) as e:
                self.fail(f"{folder}/{name}.json", f"does not parse: {e}")
                continue
            if self.check_shape(f"{folder}/{name}", name, data):
                self.check_limits(f"{folder}/{name}", name, data)
                tables[name] = data
        return tables

    def check_limits(self, where, name, data):
        key = KEYS[name]
        for i, row in enumerate(data):
            for field, low, high in LIMITS.get(name, []):
                v = row.get(field, 0)
                if v < low or (high is not None and v > high):
                    wanted = f"at least {low}" if high is None else f"{low} to {high}"
                    k = ", ".join(f"{f} {row.get(f)!r}" for f in key) if isinstance(key, tuple) else f"{key} {row.get(key)!r}"
                    self.fail(where, f"row {i} ({k}): {field} = {v!r} outside its range ({wanted}); the game leaves the row out")

    def check_shape(self, where, name, data):
        if not isinstance(data, list):
            self.fail(where, "not a JSON array")
            return False
        fields = SCHEMAS[name]
        names = [f for f, _ in fields]
        ok = True
        for i, row in enumerate(data):
            if not isinstance(row, dict):
                self.fail(where, f"row {i} is not an object")
                ok = False
                continue
            missing = [f for f in names if f not in row]
            extra = [k for k in row if k not in names]
            if missing:
                self.fail(where, f"row {i} lacks {missing}")
            if extra:
                self.fail(where, f"row {i} has members the row class does not declare: {extra}")
            for field, kind in fields:
                if field not in row:
                    continue
                v = row[field]
                good = ((kind == INT and isinstance(v, int) and not isinstance(v, bool) and -2**31 <= v < 2**31)
                        or (kind == FLOAT and isinstance(v, (int, float)) and not isinstance(v, bool))
                        or (kind == TEXT and isinstance(v, str)))
                if not good:
                    self.fail(where, f"row {i} field {field} should be {kind}, is {v!r}")
                    ok = False
        key = KEYS[name]
        seen = set()
        for row in data:
            if not isinstance(row, dict):
                continue
            k = tuple(row.get(f) for f in key) if isinstance(key, tuple) else row.get(key)
            if k in seen:
                self.fail(where, f"duplicate key {k!r}")
            seen.add(k)
        return ok

    # ------------------------------------------------------------ meaning of the rows
    def check_tables(self, folder, t, audit):
        w = lambda name: f"{folder}/{name}"  # noqa: E731
        deco, menu, staff = t.get("Decoration", []), t.get("Menu", []), t.get("Staff", [])
        deco_ids = {r["id"]: r for r in deco}
        menu_ids = {r["id"]: r for r in menu}
        staff_ids = {r["id"]: r for r in staff}

        # decorations: every row, every table, a Limit among the initial ones
        rows = {r["row"] for r in deco}
        for r in range(1, 16):
            if r not in rows:
                self.fail(w("Decoration"), f"no decoration for row {r}")
        for r in deco:
            if not 1 <= r["row"] <= 15:
                self.fail(w("Decoration"), f"{r['id']}: row {r['row']} outside 1..15")
            if r["tableIndex"] and (r["tableIndex"] > 8 or TABLE_ROWS[r["tableIndex"] - 1] != r["row"]):
                self.fail(w("Decoration"), f"{r['id']}: table {r['tableIndex']} sits in the wrong row {r['row']}")
            if r["row"] in TABLE_ROWS and r["tableIndex"] != TABLE_ROWS.index(r["row"]) + 1:
                self.fail(w("Decoration"), f"{r['id']}: a table row without its table index")
            if r["effectType"] not in (1, 2):
                self.fail(w("Decoration"), f"{r['id']}: effect kind {r['effectType']} has no effect")
            if r["init"] not in (0, 1) or r["price"] < 0:
                self.fail(w("Decoration"), f"{r['id']}: bad init or price")
        tables = {r["tableIndex"] for r in deco if r["tableIndex"] > 0}
        if tables != set(range(1, 9)):
            self.fail(w("Decoration"), f"table indexes {sorted(tables)} instead of 1..8")
        init = [r for r in deco if r["init"] == 1]
        if not any(r["effectType"] == 1 for r in init):
            self.fail(w("Decoration"), "no initial decoration of kind Limit")
        if not any(r["tableIndex"] == 1 for r in init):
            self.fail(w("Decoration"), "dining table 1 is not opened by an initial decoration")
        if len({r["row"] for r in init}) != len(init):
            self.fail(w("Decoration"), "two initial decorations share a row")
        if 1011 not in deco_ids or deco_ids[1011]["init"] == 1:
            self.fail(w("Decoration"), "1011 (the first-play guide's purchase) must exist and not be initial")
        elif deco_ids[1011]["price"] != 140:
            self.fail(w("Decoration"), "1011 should cost the 140 coins the first-play guide spends")
        for row in rows:
            items = sorted((r for r in deco if r["row"] == row), key=lambda r: r["id"])
            owned = [r for r in items if r["init"] == 1]
            if owned and owned[0] is not items[0]:
                self.fail(w("Decoration"), f"row {row}: the initial decoration is not the first to buy")

        # menus and staff
        if not any(r["init"] == 1 for r in menu):
            self.fail(w("Menu"), "no initial menu")
        if len(menu) < 12:
            self.fail(w("Menu"), f"only {len(menu)} dishes")
        for r in menu:
            if r["eatTime"] <= 0 or r["gold"] < 0 or r["money"] < 0:
                self.fail(w("Menu"), f"{r['id']}: bad eat time or pay")
            if not (0 <= r["fullAdPro"] <= 100 and 0 <= r["interAdPro"] <= 100):
                self.fail(w("Menu"), f"{r['id']}: advert chance outside 0..100")
            if audit and r["money"] != 0:
                self.fail(w("Menu"), f"{r['id']}: pays cash in the audit set")
        if staff:
            kind = staff[0]["type"]
            levels = sorted(r["level"] for r in staff if r["type"] == kind)
            if levels != list(range(levels[0], levels[0] + len(levels))):
                self.fail(w("Staff"), f"levels of kind {kind} are not consecutive: {levels}")
            if len(levels) < 10:
                self.fail(w("Staff"), f"only {len(levels)} staff levels")
            pairs = [(r["type"], r["level"]) for r in staff]
            if len(set(pairs)) != len(pairs):
                self.fail(w("Staff"), "two rows for one kind and level")
            for r in staff:
                if r["effectType"] != 1:
                    self.fail(w("Staff"), f"{r['id']}: unknown effect kind")
                if not whole_after_float(r["effectValue"], 100):
                    self.fail(w("Staff"), f"{r['id']}: {r['effectValue']} x 100 does not come out whole")
                if r["level"] < levels[-1] and r["price"] <= 0:
                    self.fail(w("Staff"), f"{r['id']}: no upgrade price below the top level")
        else:
            self.fail(w("Staff"), "empty")

        # levels
        lv = t.get("LevelUp", [])
        if [r["Level"] for r in lv] != list(range(1, len(lv) + 1)):
            self.fail(w("LevelUp"), "levels are not 1..N in order")
        if len(lv) < 50:
            self.fail(w("LevelUp"), f"only {len(lv)} levels")
        for r in lv[1:]:
            if r["LevelUpExp"] <= 0:
                self.fail(w("LevelUp"), f"level {r['Level']}: no experience needed")
        for r in lv:
            self.reward(w("LevelUp"), f"level {r['Level']}", r["LevelUpRewardType"], audit, allow_none=True,
                        takeable=True)
        lvr = t.get("LevelUpReward", [])
        rewarded = {r["Level"] for r in lv if r["LevelUpRewardType"] > 0}
        for r in lvr:
            if r["Level"] not in rewarded:
                self.fail(w("LevelUpReward"), f"level {r['Level']} has no reward in the level table")

        # reward tables
        for name, field in (("CleanTable", "rewardType"), ("Event", "rewardType")):
            for r in t.get(name, []):
                self.reward(w(name), f"{r['id']}", r[field], audit)
                if not 0 <= r["rewardMin"] <= r["rewardMax"]:
                    self.fail(w(name), f"{r['id']}: rewardMin above rewardMax")
        if not t.get("CleanTable"):
            self.fail(w("CleanTable"), "empty (the cleaning popup draws from it)")
        if not t.get("Event"):
            self.fail(w("Event"), "empty (the visitor popup draws from it)")

        sign = t.get("Sign", [])
        if [r["day"] for r in sign] != list(range(1, 32)):
            self.fail(w("Sign"), "days are not 1..31 in order")
        for r in sign:
            self.reward(w("Sign"), f"day {r['day']}", r["rewardType"], audit, takeable=True)
            if r["ad"] not in (0, 1) or r["rewardCount"] <= 0:
                self.fail(w("Sign"), f"day {r['day']}: bad ad flag or amount")
        for r in t.get("SignOnlineReward", []):
            self.reward(w("SignOnlineReward"), f"{r['min']} min", r["rewardType"], audit)

        clock = t.get("Clock", [])
        if not clock:
            self.fail(w("Clock"), "empty (the automatic clock-in reads it)")
        for r in clock:
            if r["day"] <= 0 or not int_list(r["count"]):
                self.fail(w("Clock"), f"{r['id']}: bad day or advert list {r['count']!r}")
            if not whole_after_float(r["amount"], 10000):
                self.fail(w("Clock"), f"{r['id']}: {r['amount']} x 10000 does not come out whole")

        task = t.get("Task", [])
        task_ids = {r["taskId"]: r for r in task}
        for r in task:
            self.reward(w("Task"), r["taskId"], r["rewardType"], audit, takeable=True)
            if r["tabType"] not in (1, 2, 3) or not 1 <= r["taskType"] <= 7 or r["needCount"] <= 0:
                self.fail(w("Task"), f"{r['taskId']}: bad tab, kind or target")
            pre = r["preTaskId"]
            if pre:
                p = task_ids.get(pre)
                if p is None:
                    self.fail(w("Task"), f"{r['taskId']}: prerequisite {pre} does not exist")
                elif p["taskType"] != r["taskType"] or p["tabType"] != r["tabType"]:
                    self.fail(w("Task"), f"{r['taskId']}: prerequisite of another kind or tab")
                elif p["sort"] >= r["sort"] or p["needCount"] >= r["needCount"]:
                    # the screen shows the highest-sorted open link; counts run for every link at once
                    self.fail(w("Task"), f"{r['taskId']}: must sort after and ask more than {pre}")
        for r in task:
            if r["taskType"] == 1 and r["needCount"] > len([x for x in task if x["tabType"] == 1]):
                self.fail(w("Task"), f"{r['taskId']}: asks for more daily claims than there are daily tasks")

        roulette = t.get("Roulette", [])
        if [r["index"] for r in roulette] != list(range(8)):
            self.fail(w("Roulette"), "segments are not 0..7 in order")
        if sum(max(r["weight"], 0) for r in roulette) <= 0:
            self.fail(w("Roulette"), "no weight to draw by")
        for r in roulette:
            self.reward(w("Roulette"), f"segment {r['index']}", r["rewardType"], audit, takeable=True)
            if r["weight"] < 0 or r["ad"] not in (0, 1):
                self.fail(w("Roulette"), f"segment {r['index']}: bad weight or ad flag")

        seven = t.get("SevenGoal", [])
        if {r["day"] for r in seven} != set(range(1, 8)):
            self.fail(w("SevenGoal"), "goals do not cover days 1..7")
        for r in seven:
            self.reward(w("SevenGoal"), f"day {r['day']} kind {r['type']}", r["rewardType"], audit, takeable=True)
            if r["type"] not in (1, 2, 3, 5):
                self.fail(w("SevenGoal"), f"day {r['day']}: kind {r['type']} never advances")
            if "x" not in r["desc"]:
                self.fail(w("SevenGoal"), f"day {r['day']} kind {r['type']}: desc has no x for the target")
            if r["type"] == 5 and r["maxProgress"] > r["day"]:
                self.fail(w("SevenGoal"), f"day {r['day']}: more sign-ins asked than days passed")
        item = t.get("SevenGoalWithDrawItem", [])
        if not item:
            self.fail(w("SevenGoalWithDrawItem"), "empty (the event screen reads its first row)")
        elif sum(r["score"] for r in seven) < item[0]["maxProgress"]:
            self.fail(w("SevenGoalWithDrawItem"), "threshold above the score all goals give")
        if audit:
            for r in item:
                if r["amount"] or r["actualAmount"]:
                    self.fail(w("SevenGoalWithDrawItem"), "carries an amount in the audit set")

        guide = t.get("GuideTask", [])
        if not guide:
            self.fail(w("GuideTask"), "empty (a new record takes its first id)")
        else:
            ids = [r["id"] for r in guide]
            if ids != list(range(ids[0], ids[0] + len(ids))):
                self.fail(w("GuideTask"), "ids are not consecutive (the chain runs through id + 1)")
            first = guide[0]
            if (first["taskType"], first["targetId"]) != (1, 1011) or (first["rewardType"], first["rewardNum"]) != (2, 100):
                self.fail(w("GuideTask"), "the first task must be decoration 1011 for 100 coins, as the overlay pays")
        for r in guide:
            self.reward(w("GuideTask"), f"{r['id']}", r["rewardType"], audit)
            ref = {1: deco_ids, 2: menu_ids, 3: staff_ids}.get(r["taskType"])
            if ref is None:
                self.fail(w("GuideTask"), f"{r['id']}: unknown kind {r['taskType']}")
            elif r["targetId"] not in ref:
                self.fail(w("GuideTask"), f"{r['id']}: target {r['targetId']} does not exist")
            elif ref is staff_ids and staff and ref[r["targetId"]]["type"] != staff[0]["type"]:
                self.fail(w("GuideTask"), f"{r['id']}: staff of a kind the player never has")

        wd = t.get("WithDraw", [])
        for r in wd:
            if not 0 < r["id"] < 10:
                self.fail(w("WithDraw"), f"{r['id']}: tier ids must stay within 1..9")
            cost, song = int_list(r["costAdCoin"]), int_list(r["songCount"])
            if cost is None or song is None or len(cost) != len(song):
                self.fail(w("WithDraw"), f"{r['id']}: cost and level lists do not match")
            elif r["maxCount"] > 0 and len(song) != r["maxCount"]:
                self.fail(w("WithDraw"), f"{r['id']}: {len(song)} levels for {r['maxCount']} withdrawals")
            if not whole_after_float(r["amount"], 10000):
                self.fail(w("WithDraw"), f"{r['id']}: {r['amount']} x 10000 does not come out whole")
        if [r["id"] for r in wd] != sorted(r["id"] for r in wd):
            self.fail(w("WithDraw"), "tiers are not in id order")
        if not audit and (not wd or abs(wd[0]["amount"] - 0.3) > 1e-9):
            self.fail(w("WithDraw"), "the first tier should be 0.3 yuan")
        for r in t.get("WithDrawVideo", []):
            if r["id"] < 10:
                self.fail(w("WithDrawVideo"), f"{r['id']}: payout ids id x 100 + n would meet the tier ids")
            if not 0 < r["randomRatioMin"] <= r["randomRatioMax"]:
                self.fail(w("WithDrawVideo"), f"{r['id']}: bad progress share")
        for r in t.get("WithDrawNewPlayer", []):
            if not r["randomRatioMin"] <= r["randomRatioMax"]:
                self.fail(w("WithDrawNewPlayer"), f"{r['id']}: bad ratio range")
        if audit:
            for name in ("WithDraw", "WithDrawVideo", "WithDrawNewPlayer"):
                if t.get(name):
                    self.fail(w(name), "cash-out rows in the audit set")

        # settings
        conf = {r["key"]: r["value"] for r in t.get("Config", [])}
        for key, kind in SETTINGS.items():
            if key not in conf:
                self.fail(w("Config"), f"settings key {key} missing")
            elif not converts(conf[key], kind):
                self.fail(w("Config"), f"{key} = {conf[key]!r} does not read as {kind}")
        for key in conf:
            if key not in SETTINGS:
                self.fail(w("Config"), f"{key} is not a key the game reads")
        for r in t.get("Config", []):
            if not re.search(r"[\u4e00-\u9fff]", r["desc"]):
                self.fail(w("Config"), f"{r['key']}: desc is not in Chinese")
        if converts(conf.get("CustomerMinGenerateTime", "5"), INT) and converts(conf.get("CustomerMaxGenerateTime", "10"), INT):
            if int(conf.get("CustomerMaxGenerateTime", "10")) <= 0:
                self.fail(w("Config"), "customer arrival bounds would never end the generation loop")
        # The first-play guide buys its decoration with the coins a new player starts with: a
        # balance that cannot pay would leave the guide nothing to buy.
        if converts(conf.get("InitGold", "0"), INT) and 1011 in deco_ids:
            if int(conf.get("InitGold", "0")) < deco_ids[1011]["price"]:
                self.fail(w("Config"), "InitGold does not pay the guide's first purchase (decoration 1011)")
        for key in ("RouletteAdCountList", "SpineList"):
            if key in conf and int_list(conf[key]) is None:
                self.fail(w("Config"), f"{key} is not a comma-separated list of whole numbers")

        if audit:
            for name, rows in t.items():
                for r in rows:
                    for field in ("title", "rewardName", "name", "desc", "Name"):
                        if field in r and isinstance(r[field], str) and any(x in r[field] for x in AUDIT_FORBIDDEN):
                            self.fail(w(name), f"cash wording in audit text {r[field]!r}")

    def reward(self, where, what, kind, audit, allow_none=False, takeable=False):
        if allow_none and kind == 0:
            return
        allowed = (MONEY, GOLD) if takeable else (MONEY, GOLD, TIMEGOLD, CUSTOMER)
        if kind not in allowed:
            self.fail(where, f"{what}: reward kind {kind} cannot be taken there")
        if audit and kind == MONEY:
            self.fail(where, f"{what}: pays cash in the audit set")

    # ------------------------------------------------------------ texts
    def check_texts(self, folder):
        for name in TEXT_FILES:
            path = os.path.join(self.assets, folder, name + ".txt")
            if not os.path.isfile(path):
                self.fail(f"{folder}/{name}.txt", "missing")
                continue
            with open(path, "rb") as f:
                raw = f.read()
            try:
                dic = read_dictionary(raw)
            except UnicodeDecodeError as e:
                self.fail(f"{folder}/{name}.txt", f"not UTF-8: {e}")
                continue
            where = f"{folder}/{name}.txt"
            for key, args in text_catalogue().items():
                if key not in dic:
                    self.fail(where, f"key {key} missing")
                    continue
                value = dic[key]
                if not value:
                    self.fail(where, f"key {key} is empty")
                used = placeholders(value)
                if used is None:
                    self.fail(where, f"{key}: malformed placeholder in {value!r}")
                elif used and max(used) >= args:
                    self.fail(where, f"{key}: uses {{{max(used)}}} but only {args} value(s) are passed")
            for key in SPRITE_KEYS:
                if key in dic and not re.fullmatch(r"[a-z0-9_]+", dic[key]):
                    self.fail(where, f"{key} should hold a sprite name, holds {dic[key]!r}")
            if name == "zhhans_audit":
                for key, value in dic.items():
                    for word in AUDIT_FORBIDDEN:
                        if word in value:
                            self.fail(where, f"{key}: cash wording {word!r} in {value!r}")
                for key in ("reward_icon_money_big", "reward_icon_money_small"):
                    if key in dic and dic[key] not in (dic.get("reward_icon_gold_big"), dic.get("reward_icon_gold_small")):
                        self.fail(where, f"{key} should show a coin in the audit set")

    def run(self):
        normal = self.load_folder("Config")
        audit = self.load_folder("Config_Audit")
        self.check_tables("Config", normal, audit=False)
        self.check_tables("Config_Audit", audit, audit=True)
        if normal.get("Decoration") != audit.get("Decoration"):
            # a record made in one mode is read in the other: the table list length must agree
            nmax = max((r["tableIndex"] for r in normal.get("Decoration", [])), default=0)
            amax = max((r["tableIndex"] for r in audit.get("Decoration", [])), default=0)
            if nmax != amax:
                self.fail("Decoration", "the two sets give records different table counts")
        self.check_texts("Config")
        return self.problems


def text_catalogue():
    keys = dict(TEXT_KEYS)
    for row in range(1, 16):
        keys[f"decoration_type_name_{row}"] = 0
    for kind in (1, 2):
        keys[f"effect_name_decoration_{kind}"] = 1
        keys[f"effect_name_menu_{kind}"] = 1
    keys["effect_name_staff_1"] = 1
    for kind in MONEY_SOURCES:
        keys[f"redRecord_{kind}"] = 0
    for kind in (1, 2, 3):
        keys[f"guide_task_title{kind}"] = 1
        keys[f"guide_task_desc{kind}"] = 1
    return keys


def read_dictionary(raw):
    """The game's reading of a text file: lines split at LF or CR, control bytes skipped before each
    line, "//" comments, split at the first "=", trimmed, backslash-n turned into a line break."""
    dic = {}
    for line in re.split(rb"[\r\n]", raw):
        line = line.lstrip(bytes(range(0x20)))
        if not line:
            continue
        text = line.decode("utf-8")
        if text.startswith("//") or "=" not in text:
            continue
        key, value = text.split("=", 1)
        dic[key.strip()] = value.strip().replace("\\n", "\n")
    return dic


def placeholders(value):
    """Indexes of the composite placeholders in value; None when a brace is unmatched."""
    out = []
    i = 0
    while i < len(value):
        c = value[i]
        if c in "{}" and value[i:i + 2] in ("{{", "}}"):
            i += 2
            continue
        if c == "}":
            return None
        if c == "{":
            m = re.match(r"\{(\d+)(,-?\d+)?(:[^{}]*)?\}", value[i:])
            if not m:
                return None
            out.append(int(m.group(1)))
            i += m.end()
            continue
        i += 1
    return out


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def whole_after_float(v, scale):
    """True when v x scale truncates to the intended whole number in single and double precision."""
    a = f32(float(v))
    want = round(v * scale)
    return int(f32(a * f32(float(scale)))) == want and int(a * scale) == want


def int_list(text):
    try:
        return [int(p) for p in text.split(",")]
    except ValueError:
        return None


def converts(value, kind):
    if kind == INT:
        return re.fullmatch(r"\s*[+-]?\d+\s*", value) is not None
    if kind == FLOAT:
        return re.fullmatch(r"\s*[+-]?(\d+(\.\d*)?|\.\d+)\s*", value) is not None
    return True


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    assets = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "assets")
    problems = Checker(assets).run()
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} problem(s) in the design data")
        return 1
    print("design data: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
