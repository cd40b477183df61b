#!/usr/bin/env python3
"""profile_check.py TRACE SHELL_PROF WORK: checks a `shell --profile` trace of the demo tour.

- The file is JSON in the trace-event format, with frames, phases, async spans and samples.
- Each frame's top-level phases add up to the frame's measured time within 10%.
- The network's receive batches hold their messages; each download and the update's commit
  are async spans that end, with their results.
- shell-prof names the same three most expensive phases and script functions, by self and by
  total time, as this script works out from the trace itself, and writes a flame graph that
  is SVG.
"""
import collections
import json
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

EPS = 1e-6  # microseconds
VM_STATES = {"(GC)", "(C)", "(JIT compiler)"}
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
    return ok


def nest(spans):
    """Parent of each span (index or None) on one thread, by containment."""
    order = sorted(range(len(spans)), key=lambda i: (spans[i]["ts"], -spans[i]["dur"]))
    parent = [None] * len(spans)
    stack = []
    for i in order:
        s = spans[i]
        while stack and s["ts"] + EPS >= spans[stack[-1]]["ts"] + spans[stack[-1]]["dur"]:
            stack.pop()
        if stack:
            parent[i] = stack[-1]
        stack.append(i)
    return parent, order


def top3(values):
    """The three largest (value, name) pairs, largest first, ties by name."""
    return sorted(values.items(), key=lambda kv: (-kv[1], kv[0]))[:3]


def main():
    trace, shell_prof, work = sys.argv[1:4]
    with open(trace) as f:
        d = json.load(f)  # the first check: it is JSON
    events = d["traceEvents"]
    main_spans = [e for e in events
                  if e.get("ph") == "X" and e.get("tid") == 1 and e.get("cat") in ("phase", "frame")]
    frames = [e for e in main_spans if e["cat"] == "frame"]
    check(len(frames) > 100, f"only {len(frames)} frames traced")
    parent, order = nest(main_spans)

    # Each frame's top-level phases against its measured time.
    children = collections.defaultdict(list)
    for i, p in enumerate(parent):
        if p is not None:
            children[p].append(i)
    worst = (0, None)
    for i, s in enumerate(main_spans):
        if s["cat"] != "frame":
            continue
        tiles = sum(main_spans[c]["dur"] for c in children[i])
        off = abs(s["dur"] - tiles) / s["dur"] if s["dur"] > 0 else 0
        if off > worst[0]:
            worst = (off, s["args"]["frame"])
    check(worst[0] <= 0.10, f"frame {worst[1]}: its phases are {worst[0]:.1%} off its time")
    print(f"profile_check: {len(frames)} frames; the phases are at most {worst[0]:.2%} off "
          f"their frame's time (frame {worst[1]})")

    names = collections.Counter(s["name"] for s in main_spans)
    for phase in ("input", "Update", "coroutines", "script Update", "script LateUpdate", "tasks", "LateUpdate",
                  "UI layout", "players", "draw list", "rasterise", "screenshot", "net receive",
                  "net message"):
        check(names[phase] > 0, f"no \"{phase}\" span")
    # Every message's callback inside its receive batch.
    for i, s in enumerate(main_spans):
        if s["name"] == "net message":
            p = parent[i]
            check(p is not None and main_spans[p]["name"] == "net receive",
                  "a message outside its receive batch")
            check("cmd" in s.get("args", {}), "a message without its command")

    # Async spans: each begun one ends, with a result.
    begun, ended = {}, {}
    for e in events:
        if e.get("ph") == "b":
            begun[(e["cat"], e["id"])] = e
        elif e.get("ph") == "e":
            ended[(e["cat"], e["id"])] = e
    check(set(begun) == set(ended), "async spans without their end")
    downloads = [begun[k]["name"] for k in begun if k[0] == "download"]
    check(any("lua_game.pakka3d" in n for n in downloads),
          f"the update's download is not a span: {downloads}")
    results = {begun[k]["name"]: ended[k].get("args", {}).get("result", "") for k in ended
               if k in begun}
    check(results.get("update commit") == "committed", f"the commit: {results.get('update commit')}")
    check(any(n.startswith("update to 10001") and r == "done" for n, r in results.items()),
          "the update's own span")
    check(all(r for n, r in results.items()), "an async span that ended without its result")
    check(any("lua_game.pakka3d?v=10001" in n and r.startswith("success, ")
              for n, r in results.items()), "the update's download did not end in success")
    check(any(e.get("ph") == "C" and e["name"] == "Lua heap" for e in events), "no Lua heap counter")

    # Phases by self and total time, worked out here.
    self_ms, total_ms = collections.defaultdict(float), collections.defaultdict(float)
    child_us = collections.defaultdict(float)
    for i in order:
        if parent[i] is not None:
            child_us[parent[i]] += main_spans[i]["dur"]
    for i in order:
        s = main_spans[i]
        if s["cat"] != "phase":
            continue
        self_ms[s["name"]] += max(0.0, s["dur"] - child_us[i]) / 1000
        p, repeat = parent[i], False
        while p is not None:
            repeat = repeat or main_spans[p]["name"] == s["name"]
            p = parent[p]
        if not repeat:
            total_ms[s["name"]] += s["dur"] / 1000

    # Script functions from the samples.
    frames_by_id = d["stackFrames"]
    sample_ms = float(d["otherData"]["lua_sample_ms"])
    f_self, f_total = collections.defaultdict(float), collections.defaultdict(float)
    samples = 0
    for smp in d["samples"]:
        stack, sf = [], smp["sf"]
        while sf:
            stack.append(frames_by_id[sf]["name"])
            sf = frames_by_id[sf].get("parent")
        stack.reverse()
        ms = smp["weight"] * sample_ms
        samples += smp["weight"]
        if stack[-1] not in VM_STATES:
            f_self[stack[-1]] += ms
        for name in set(stack) - VM_STATES:
            f_total[name] += ms
    check(samples >= 20, f"only {samples} script samples")
    print(f"profile_check: {samples} script samples of {sample_ms} ms")

    out = subprocess.run([shell_prof, trace, "--flame", work + "/tour.svg"], capture_output=True,
                         text=True)
    print(out.stdout)
    if not check(out.returncode == 0, f"shell-prof exited {out.returncode}: {out.stderr}"):
        return

    def table(title):
        """The rows of shell-prof's table under `title`: (self, total, name)."""
        at = out.stdout.find(title)
        if not check(at >= 0, f"shell-prof printed no \"{title}\""):
            return []
        rows = []
        for line in out.stdout[at:].splitlines()[2:]:
            m = re.match(r"\s+([\d.]+)\s+[\d.]+%\s+([\d.]+)\s+[\d.]+%\s+\d+\s+(.+)$", line)
            if not m:
                break
            rows.append((float(m.group(1)), float(m.group(2)), m.group(3)))
        return rows

    for title, values, col in (("phases by self time", self_ms, 0),
                               ("phases by total time", total_ms, 1),
                               ("script functions by self time", f_self, 0),
                               ("script functions by total time", f_total, 1)):
        rows = table(title)[:3]
        expected = top3(values)
        print(f"profile_check: {title}: " + ", ".join(f"{n} {v:.3f}" for n, v in expected))
        if not check(len(rows) == 3, f"{title}: {len(rows)} rows"):
            continue
        for (name, value), row in zip(expected, rows):
            # Equal values may come in either order; a named row must have its value here.
            check(abs(values.get(row[2], -1) - value) < 1e-3 and abs(row[col] - value) < 2e-3,
                  f"{title}: shell-prof has {row[2]} {row[col]}, expected {name} {value:.3f}")

    svg = ET.parse(work + "/tour.svg").getroot()
    ns = "{http://www.w3.org/2000/svg}"
    titles = [t.text or "" for t in svg.iter(ns + "title")]
    check(len(list(svg.iter(ns + "rect"))) > 5, "a flame graph without frames")
    best = top3(f_total)[0][0]
    check(any(t.startswith(best + " (") for t in titles), f"{best} is not in the flame graph")


main()
if failures:
    for f in failures:
        print("TEST FAILED: " + f)
    sys.exit(1)
print("TEST PASSED: the tour's trace, its phases and shell-prof's tables")
