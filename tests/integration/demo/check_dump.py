#!/usr/bin/env python3
"""Checks what the scene inspector wrote on the demo's hero list (demo_inspect.sh).

    check_dump.py SOURCE SHOTS

SHOTS holds list.json (@dump of the list), cell.json (@dump of Cell_2 after its name was set)
and before.png / after.png (the screen around the @set). The hero of card N is picture N modulo
12 of demo/content/lua/game/Heroes.lua, read here from the source, not from the dump.
"""

import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import shots  # noqa: E402


def fail(why):
    print("TEST FAILED: " + why)
    sys.exit(1)


def label(obj, child):
    for c in obj.get("children", []):
        if c["name"] == child:
            for comp in c["components"]:
                if comp["class"] == "UILabel":
                    return c, comp["fields"]["text"]
    fail("%s has no label %s" % (obj["path"], child))


def main(src, out):
    heroes = re.findall(r'name = "([^"]+)", title = "([^"]+)"',
                        open(os.path.join(src, "demo/content/lua/game/Heroes.lua"), encoding="utf-8").read())
    if len(heroes) != 12:
        fail("expected 12 hero pictures in Heroes.lua, found %d" % len(heroes))
    dump = json.load(open(os.path.join(out, "list.json"), encoding="utf-8"))
    screen = dump["screen"]
    lst = dump["objects"][0]
    if not lst["path"].endswith("HeroListPanel(Clone)/list"):
        fail("the dump's root is " + lst["path"])
    classes = [c["class"] for c in lst["components"]]
    if "UILuaScroller" not in classes or "UIPanel" not in classes:
        fail("the list's components are " + ", ".join(classes))
    box = next((c for c in lst["children"] if c["name"] == "containerBox"), None)
    if box is None:
        fail("no containerBox in the list")
    cells = [c for c in box["children"] if c["activeInHierarchy"]]
    shown = sorted((c for c in cells if c["visible"]), key=lambda c: c["rect"]["y"])
    hidden = [c for c in cells if not c["visible"]]
    # A screenful of cells shows; the pool holds a few more below the clip.
    if len(shown) < 5:
        fail("only %d visible cells" % len(shown))
    if not hidden:
        fail("every pooled cell counts as visible: the clip was not applied")
    bottom = max(c["rect"]["y"] + c["rect"]["height"] for c in shown)
    for c in hidden:
        if c["rect"]["y"] < bottom - c["rect"]["height"]:
            fail("%s is hidden but lies among the visible cells" % c["name"])
    for i, cell in enumerate(shown):
        _, name = label(cell, "name")
        _, stars = label(cell, "stars")
        m = re.search(r"#(\d+)", stars)
        if not m:
            fail("%s: no card number in %r" % (cell["name"], stars))
        card = int(m.group(1))
        if card != i + 1:
            fail("visible cell %d shows card #%d" % (i, card))
        want = "%s %s" % heroes[card % 12]
        if name != want:
            fail("%s shows %r for card #%d, the game's hero is %r" % (cell["name"], name, card, want))
        r = cell["rect"]
        if r["x"] < 0 or r["x"] + r["width"] > screen["width"] or r["y"] < 0:
            fail("%s lies off the screen: %r" % (cell["name"], r))
    print("dump: %d visible cells of %d, cards #1 to #%d" % (len(shown), len(cells), len(shown)))

    # After the @set: the dump and the picture show the new text, only where the label is.
    cell = json.load(open(os.path.join(out, "cell.json"), encoding="utf-8"))["objects"][0]
    name_obj, text = label(cell, "name")
    if text != "Inspected":
        fail("after @set the label reads %r" % text)
    w, h, before = shots.read_png(os.path.join(out, "before.png"))
    w2, h2, after = shots.read_png(os.path.join(out, "after.png"))
    if (w, h) != (w2, h2) or (w, h) != (screen["width"], screen["height"]):
        fail("screenshots of %dx%d and %dx%d for a %r screen" % (w, h, w2, h2, screen))
    r = name_obj["rect"]
    x0, y0 = int(r["x"]), int(r["y"])
    x1, y1 = int(r["x"] + r["width"]) + 1, int(r["y"] + r["height"]) + 1
    inside = outside = changed_in = changed_out = 0
    for y in range(h):
        for x in range(w):
            i = (y * w + x) * 4
            d = max(abs(before[i + k] - after[i + k]) for k in range(3)) > 40
            if x0 <= x < x1 and y0 <= y < y1:
                inside += 1
                changed_in += d
            else:
                outside += 1
                changed_out += d
    if changed_in < inside * 0.02:
        fail("the label's rectangle %r hardly changed on the screen (%d of %d pixels)" % (r, changed_in, inside))
    if changed_out > outside * 0.002:
        fail("%d pixels changed outside the label's rectangle" % changed_out)
    print("screen: %d of %d pixels changed inside the label, %d outside" % (changed_in, inside, changed_out))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
