#!/usr/bin/env python3
"""Plots the economy simulator's CSV: coins, cash and level over the days, one line per player.

    tools/plot_economy.py --out economy.png simulate.csv [more.csv ...]

The CSV is what `dumpling --simulate ... --csv FILE` writes (columns player, day, clock,
played_minutes, coins, cash_yuan, level, tables, served, adverts). Runs on Debian's
python3-matplotlib, without a display.
"""
import argparse
import csv
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

SERIES = [("coins", "coins"), ("cash_yuan", "cash (yuan)"), ("level", "level")]
COLOURS = {"idle": "#8c8c8c", "casual": "#2b7bba", "active": "#d9502b"}


def read(paths):
    players = {}
    for path in paths:
        with open(path, newline="") as f:
            for row in csv.DictReader(f):
                p = players.setdefault(row["player"], {"day": [], "coins": [], "cash_yuan": [], "level": []})
                p["day"].append(float(row["day"]))
                for key, _ in SERIES:
                    p[key].append(float(row[key]))
    return players


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True, help="the PNG to write")
    parser.add_argument("csv", nargs="+")
    args = parser.parse_args()
    try:
        players = read(args.csv)
    except (OSError, KeyError, ValueError) as e:
        print(f"plot_economy: cannot read the simulation: {e}", file=sys.stderr)
        return 1
    if not players:
        print("plot_economy: the simulation has no rows", file=sys.stderr)
        return 1

    fig, axes = plt.subplots(len(SERIES), 1, figsize=(9, 10), sharex=True)
    for ax, (key, label) in zip(axes, SERIES):
        for name, p in players.items():
            # Rows are minutes played; the gaps between sessions are the time away.
            ax.plot(p["day"], p[key], ".", markersize=2, color=COLOURS.get(name), label=name)
        ax.set_ylabel(label)
        ax.grid(True, alpha=0.3)
    axes[0].set_yscale("symlog")
    axes[0].legend(loc="upper left", markerscale=6)
    axes[-1].set_xlabel("days since the start")
    fig.suptitle("Dumpling House: the economy over time, by player")
    fig.tight_layout()
    fig.savefig(args.out, dpi=100)
    return 0


if __name__ == "__main__":
    sys.exit(main())
