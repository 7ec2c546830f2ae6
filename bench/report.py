#!/usr/bin/env python3
"""Prints the benchmark table: each figure, its floor, the ratio and whether the target is met.

Reads the JSON files that Google Benchmark wrote (--benchmark_out) for the benchmark programs
of this folder. P1 and P2 are judged by the wall clock (long answers are read by several
threads) with the CPU time of all threads beside; P3 by CPU time; the start-up figures by the
wall clock of a child process. A benchmark measured in several rounds (one process each) gives the median.
"""
import json
import statistics
import sys


def load(paths):
    """{name: run}; a name measured in several files (one process per round) gets the median
    of its times and counters. A run that failed in any round stands as the error."""
    found = {}
    for path in paths:
        with open(path) as f:
            data = json.load(f)
        for b in data.get("benchmarks", []):
            name = b["run_name"].split("/iterations:")[0]
            name = name.replace("/manual_time", "").replace("/process_time", "")
            if b.get("error_occurred"):
                found.setdefault(name, []).append({"error": b.get("error_message", "error")})
                continue
            if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
                continue
            found.setdefault(name, []).append(b)
    runs = {}
    for name, measured in found.items():
        errors = [b for b in measured if "error" in b]
        if errors:
            runs[name] = errors[0]
            continue
        merged = dict(measured[0])
        for key, value in measured[0].items():
            if isinstance(value, (int, float)) and not isinstance(value, bool):
                values = [b[key] for b in measured if isinstance(b.get(key), (int, float))]
                merged[key] = statistics.median(values)
        merged["rounds"] = len(measured)
        runs[name] = merged
    return runs


def millis(b, wall=False):
    t = b["real_time"] if wall else b["cpu_time"]
    return t * {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]


def size_label(n):
    return f"{n // 1000}k" if n % 1000 == 0 else str(n)


def main(paths):
    runs = load(paths)
    rows = []

    def add(figure, value, floor, target, unit="ms", floor_note=""):
        ratio = value / floor if floor else float("inf")
        judged = target is not None
        rows.append((figure, f"{value:.2f} {unit}", f"{floor:.2f} {unit}{floor_note}",
                     f"{ratio:.2f}x", f"<= {target}x" if judged else "-",
                     ("yes" if ratio <= target else "NO") if judged else "-"))

    def add_timed(figure, b, floor, target):
        """The wait (wall clock) against the floor's, judged; the CPU time of all threads
        beside it, for what the work costs in all."""
        add(figure, millis(b, wall=True), millis(floor, wall=True), target)
        add("   (CPU time of all threads)", millis(b), millis(floor), None)

    def missing(figure, why):
        rows.append((figure, "-", "-", "-", "-", why))

    def sizes(prefix):
        found = set()
        for name in runs:
            if name.startswith(prefix + "/"):
                found.add(int(name.split("/")[1]))
        return sorted(found)

    def get(name):
        b = runs.get(name)
        return None if b is None or "error" in b else b

    for n in sizes("P1_parse"):
        parse, floor = get(f"P1_parse/{n}"), get(f"P1_floor_fromJson/{n}")
        if parse and floor:
            add_timed(f"P1 reply -> OXDevice records, {size_label(n)}", parse, floor, 2.5)
    for prefix, what in (("P2_first_load", "first load"), ("P2_reload", "reload")):
        for n in sizes(prefix):
            listed, floor = get(f"{prefix}/{n}"), get(f"P1_floor_fromJson/{n}")
            if listed and floor:
                add_timed(f"P2 reply -> rows and cache, {what}, {size_label(n)}", listed, floor, 6)
        if get(f"{prefix}/10000") and get(f"{prefix}/50000"):
            add(f"P2 growth, {what}, 50k against 10k", millis(get(f"{prefix}/50000"), wall=True),
                millis(get(f"{prefix}/10000"), wall=True), 5.5)
    for prefix, what in (("P3_first_keystroke", "first keystroke"), ("P3_filter", "next keystrokes")):
        for n in sizes(prefix):
            typed, floor = get(f"{prefix}/{n}"), get(f"P3_floor_contains/{n}")
            if typed and floor:
                add(f"P3 filter, {what}, {size_label(n)} rows", millis(typed), millis(floor), 3)
    for prefix, figure in (("P4_", "P4 cold start to \"QML is loaded\""),
                           ("P4_first_", "   (very first start, empty profile)")):
        app, floor = get(prefix + "app"), get(prefix + "floor_qml")
        if app and floor:
            add(figure, millis(app, wall=True), millis(floor, wall=True), 1.5)
        elif prefix + "app" in runs or prefix + "floor_qml" in runs:
            missing(figure, (runs.get(prefix + "app") or runs[prefix + "floor_qml"])["error"])
    for n in sizes("P5_cache_memory"):
        b = get(f"P5_cache_memory/{n}")
        if not b:
            continue
        json_bytes = b["json_bytes_per_device"] / 1024
        add(f"P5 cache RSS per device, {size_label(n)}", b["rss_bytes_per_device"] / 1024, json_bytes, 4,
            unit="KiB", floor_note=" JSON")
        add(f"   (heap in use per device, {size_label(n)})", b["heap_bytes_per_device"] / 1024, json_bytes, 4,
            unit="KiB", floor_note=" JSON")
    # P6 against fixed limits: the floor column holds the limit, the target is 1x of it.
    for n in sizes("P6_large_fleet"):
        b = get(f"P6_large_fleet/{n}")
        if not b:
            continue
        label = size_label(n)
        for key, what, limit, unit in (("stall_load_ms", "longest GUI stall, load", 250, "ms"),
                                       ("stall_reload_ms", "longest GUI stall, reload", 250, "ms"),
                                       ("stall_filter_ms", "longest GUI stall, filter", 250, "ms"),
                                       ("visible_load_ms", "rows visible after the reply, load", 3000, "ms"),
                                       ("visible_reload_ms", "rows visible after the reply, reload", 3000, "ms"),
                                       ("peak_rss_mib", "peak RSS", 800, "MiB")):
            add(f"P6 {what}, {label}", b[key], limit, 1, unit=unit, floor_note=" limit")
        if "peak_rss_load_mib" in b:
            add(f"   (peak RSS of the first load alone, {label})", b["peak_rss_load_mib"], 800, None, unit="MiB",
                floor_note=" limit")
        if "settled_rss_mib" in b:
            add(f"   (resident once the reload is freed, {label})", b["settled_rss_mib"], 800, 1, unit="MiB",
                floor_note=" limit")
    for n in sizes("P7_download_peak"):
        b = get(f"P7_download_peak/{n}")
        if b:
            mib = 1024 * 1024
            add(f"P7 download peak RSS added, {n} MiB package", b["peak_added_bytes"] / mib,
                b["package_bytes"] / mib, 0.05, unit="MiB", floor_note=" package")
    for name, b in sorted(runs.items()):
        if "error" in b and not name.startswith("P4"):
            missing(name, b["error"])

    header = ("figure", "measured", "floor", "ratio", "target", "met")
    widths = [max(len(r[i]) for r in rows + [header]) for i in range(len(header))]
    line = lambda r: "  ".join(c.ljust(w) if i == 0 else c.rjust(w) for i, (c, w) in enumerate(zip(r, widths)))
    print(line(header))
    print("  ".join("-" * w for w in widths))
    for r in rows:
        print(line(r))
    # A missed target is a finding; a benchmark that could not run is a failure.
    return 1 if any("error" in b for b in runs.values()) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
