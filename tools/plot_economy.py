#!/usr/bin/python3
"""Plots the economy simulator's CSV: coins, cash, level, and payouts against advert revenue over the days.

    plot_economy.py --out economy.png simulate.csv [more.csv ...]

The CSV is what `dumpling --simulate ... --csv FILE` writes (player, day, clock, played_minutes,
coins, cash_yuan, level, tables, served, adverts, the other advert kinds, revenue_yuan, paid_yuan,
ad_coins, margin_yuan, variant, seed). One colour per player, one line style per variant (the
base run solid); with several seeds the line is the median and the band runs from the 10th to
the 90th percentile. The milestones are marked where the median reaches them: level 5, 10 and 20
on the level panel, the second and every later table on the coins panel, each payout on the
payout panel. The game runs it with the interpreter its setting sim.python names (Debian's
python3 with python3-matplotlib), without a display.
"""
import argparse
import csv
import statistics
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

SERIES = [("coins", "coins"), ("cash_yuan", "cash (yuan)"), ("level", "level")]
NUMBERS = ["day", "coins", "cash_yuan", "level", "tables", "revenue_yuan", "paid_yuan"]
COLOURS = {"idle": "#8c8c8c", "casual": "#2b7bba", "active": "#d9502b"}
STYLES = ["-", "--", ":", "-."]


def read(paths):
    """(player, variant) -> {clock: [row per seed]}, in the order the rows came."""
    runs = {}
    for path in paths:
        with open(path, newline="") as f:
            for row in csv.DictReader(f):
                key = (row["player"], row.get("variant") or "base")
                values = {k: float(row.get(k) or 0) for k in NUMBERS}
                runs.setdefault(key, {}).setdefault(row["clock"], []).append(values)
    return runs


def percentile(values, q):
    values = sorted(values)
    if len(values) == 1:
        return values[0]
    at = q * (len(values) - 1)
    low = int(at)
    high = min(low + 1, len(values) - 1)
    return values[low] + (values[high] - values[low]) * (at - low)


def summarise(by_clock):
    """The median and the 10th and 90th percentiles of every figure, minute by minute."""
    out = {"seeds": 0}
    for key in NUMBERS:
        out[key], out[key + "_lo"], out[key + "_hi"] = [], [], []
    for rows in by_clock.values():
        out["seeds"] = max(out["seeds"], len(rows))
        for key in NUMBERS:
            values = [r[key] for r in rows]
            out[key].append(statistics.median(values))
            out[key + "_lo"].append(percentile(values, 0.1))
            out[key + "_hi"].append(percentile(values, 0.9))
    return out


def first_reach(days, values, threshold):
    for d, v in zip(days, values):
        if v >= threshold:
            return d, v
    return None


def mark(ax, at, text, colour):
    if at is None:
        return
    d, v = at
    ax.plot([d], [v], marker="v", markersize=6, color=colour, markeredgecolor="black", markeredgewidth=0.4)
    ax.annotate(text, (d, v), textcoords="offset points", xytext=(3, 4), fontsize=6, color=colour)


def draw(ax, s, key, colour, style, label):
    if s["seeds"] > 1:
        ax.fill_between(s["day"], s[key + "_lo"], s[key + "_hi"], color=colour, alpha=0.15, linewidth=0)
    ax.plot(s["day"], s[key], style, linewidth=1, color=colour, label=label)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True, help="the PNG to write")
    parser.add_argument("csv", nargs="+")
    args = parser.parse_args()
    try:
        runs = read(args.csv)
    except (OSError, KeyError, ValueError) as e:
        print(f"plot_economy: cannot read the simulation: {e}", file=sys.stderr)
        return 1
    if not runs:
        print("plot_economy: the simulation has no rows", file=sys.stderr)
        return 1

    variants = []
    for _, variant in runs:
        if variant not in variants:
            variants.append(variant)
    variants.sort(key=lambda v: v != "base")
    style_of = {v: STYLES[i % len(STYLES)] for i, v in enumerate(variants)}

    fig, axes = plt.subplots(len(SERIES) + 1, 1, figsize=(9, 12), sharex=True)
    money_ax = axes[-1]
    seeds = 1
    for (player, variant), by_clock in runs.items():
        s = summarise(by_clock)
        seeds = max(seeds, s["seeds"])
        colour = COLOURS.get(player)
        style = style_of[variant]
        label = player if len(variants) == 1 else f"{player} {variant}"
        for ax, (key, _) in zip(axes, SERIES):
            draw(ax, s, key, colour, style, label)
        for level in (5, 10, 20):
            mark(axes[2], first_reach(s["day"], s["level"], level), f"L{level}", colour)
        last = 1
        for d, t, c in zip(s["day"], s["tables"], s["coins"]):
            if t > last:
                if t >= 2:
                    mark(axes[0], (d, max(c, 1)), f"T{int(t)}", colour)
                last = t
        draw(money_ax, s, "revenue_yuan", colour, style, f"{label} revenue")
        money_ax.plot(s["day"], s["paid_yuan"], style, linewidth=2.5, alpha=0.45, color=colour)
        paid = 0
        for d, p in zip(s["day"], s["paid_yuan"]):
            if p > paid + 1e-9:
                mark(money_ax, (d, p), f"{p - paid:.2f}", colour)
                paid = p
    for ax, (_, label) in zip(axes, SERIES):
        ax.set_ylabel(label)
        ax.grid(True, alpha=0.3)
    axes[0].set_yscale("symlog")
    axes[0].legend(loc="upper left", fontsize=7)
    money_ax.set_ylabel("yuan, cumulative")
    money_ax.set_title("advert revenue (thin line) against cash paid out (thick line, ▼ each payout)", fontsize=8)
    money_ax.grid(True, alpha=0.3)
    money_ax.set_xlabel("days since the start")
    title = "Dumpling House: the economy over time, by player"
    if seeds > 1:
        title += f" (median of {seeds} seeds, 10th–90th percentile band)"
    fig.suptitle(title)
    fig.tight_layout()
    fig.savefig(args.out, dpi=100)
    return 0


if __name__ == "__main__":
    sys.exit(main())
