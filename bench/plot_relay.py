#!/usr/bin/env python3
"""Plots the relay benchmark's CSV: delivered share and median latency against the offered rate, one
line per relay, one column per datagram size (the median over each point's repeats).

    plot_relay.py relay.csv relay.png
"""
import csv
import statistics
import sys
from collections import defaultdict

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402  (the backend is chosen first)


# The same colour for a relay in every plot; others take what is left. A build of an earlier
# commit in the same run ("program-before", from --program-variant) is drawn dashed.
COLOURS = {
    "relay": "tab:cyan",
    "engine": "tab:blue",
    "program": "tab:purple",
    "program-noa11y": "tab:pink",
    "program-before": "tab:brown",
    "engine-before": "tab:gray",
    "minimal": "tab:green",
    "socat": "tab:red",
    "ser2net": "tab:orange",
}


def read_points(path):
    """{size: {relay: {rate: (delivered %, p50 us)}}} from the runs that went through."""
    runs = defaultdict(list)
    with open(path, newline="") as source:
        for row in csv.DictReader(source):
            if row["error"]:
                continue
            key = (int(row["size"]), row["relay"], int(row["rate"]))
            runs[key].append((float(row["delivered_pct"]), float(row["p50_us"])))
    points = defaultdict(lambda: defaultdict(dict))
    for (size, relay, rate), values in runs.items():
        points[size][relay][rate] = (
            statistics.median(v[0] for v in values),
            statistics.median(v[1] for v in values),
        )
    return points


def plot(points, out_path):
    sizes = sorted(points)
    figure, axes = plt.subplots(2, len(sizes), figsize=(5 * len(sizes), 8), squeeze=False)
    for column, size in enumerate(sizes):
        delivered_axis, latency_axis = axes[0][column], axes[1][column]
        for relay in sorted(points[size]):
            rates = sorted(points[size][relay])
            delivered = [points[size][relay][r][0] for r in rates]
            latency = [max(points[size][relay][r][1], 1.0) for r in rates]
            style = {"marker": "o", "label": relay, "color": COLOURS.get(relay),
                     "linestyle": "--" if relay.endswith("-before") else "-"}
            delivered_axis.plot(rates, delivered, **style)
            latency_axis.plot(rates, latency, **style)
        delivered_axis.set_title(f"{size}-byte datagrams")
        delivered_axis.set_ylabel("delivered %")
        delivered_axis.set_ylim(0, 105)
        latency_axis.set_ylabel("median latency (us)")
        latency_axis.set_yscale("log")
        rates = sorted({rate for relay in points[size].values() for rate in relay})
        for axis in (delivered_axis, latency_axis):
            axis.set_xscale("log")
            axis.set_xticks(rates, [f"{rate / 1000:g}k" for rate in rates])
            axis.minorticks_off()
            axis.set_xlabel("offered datagrams per second")
            axis.grid(True, which="both", alpha=0.3)
            axis.legend()
    figure.tight_layout()
    figure.savefig(out_path, dpi=100)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    plot(read_points(argv[1]), argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
