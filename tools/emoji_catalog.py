#!/usr/bin/env python3
"""Builds assets/emoji/catalog.json from the unpacked npm package emojibase-data.

Usage: tools/emoji_catalog.py [NODE_MODULES] [OUTPUT]
  NODE_MODULES defaults to build/npm/node_modules, OUTPUT to assets/emoji/catalog.json.

The catalogue is one JSON array, one object per line, each with the keys value, name, search,
category and tone in this order. Names are Brazilian Portuguese; the search text holds the English
name, the Portuguese name and the Portuguese and English keywords. The script refuses to write a
catalogue whose counts per category or per skin tone differ from the ones the application expects.
"""

import json
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# emojibase's group numbers; the "component" group (bare skin tones and hair styles) is left out
# and the groups after it move down by one.
CATEGORY_OF_GROUP = {0: 0, 1: 1, 3: 2, 4: 3, 5: 4, 6: 5, 7: 6, 8: 7, 9: 8}

EXPECTED_PER_CATEGORY = [171, 2418, 160, 131, 219, 85, 266, 224, 270]
EXPECTED_PER_TONE = [1914, 330, 330, 330, 330, 330, 380]
EXPECTED_TOTAL = 3944
FIRST_VALUE = "\U0001F600"
FIRST_NAME = "rosto risonho"

SKIN_MODIFIERS = range(0x1F3FB, 0x1F3FF + 1)
MIXED_TONES = 6


def load(node_modules, locale):
    path = os.path.join(node_modules, "emojibase-data", locale, "data.json")
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def tone_of(entry):
    tone = entry.get("tone", 0)
    if isinstance(tone, list):
        return tone[0] if len(set(tone)) == 1 else MIXED_TONES
    return tone


def modifiers_in(value):
    return {ord(ch) for ch in value if ord(ch) in SKIN_MODIFIERS}


def tone_agrees(value, tone):
    mods = modifiers_in(value)
    if tone == 0:
        return not mods
    if tone == MIXED_TONES:
        return len(mods) == 2
    return mods == {SKIN_MODIFIERS[tone - 1]}


def search_text(pieces):
    seen = []
    for piece in pieces:
        piece = " ".join(piece.split())
        if piece and piece not in seen:
            seen.append(piece)
    return " ".join(seen)


def build(node_modules):
    pt = load(node_modules, "pt")
    english = {}
    for entry in load(node_modules, "en"):
        english[entry["hexcode"]] = entry
        for skin in entry.get("skins", []):
            english[skin["hexcode"]] = skin

    bases = [e for e in pt if e.get("group") in CATEGORY_OF_GROUP]
    bases.sort(key=lambda e: e["order"])
    rows = []
    for base in bases:
        en_base = english.get(base["hexcode"], {})
        keywords = base.get("tags", []) + en_base.get("tags", [])
        for entry in [base] + base.get("skins", []):
            en_label = english.get(entry["hexcode"], {}).get("label", "")
            rows.append({
                "value": entry["emoji"],
                "name": entry["label"],
                "search": search_text([en_label, entry["label"]] + keywords),
                "category": CATEGORY_OF_GROUP[base["group"]],
                "tone": tone_of(entry),
            })
    return rows


def check(rows):
    problems = []
    per_category = [0] * len(EXPECTED_PER_CATEGORY)
    per_tone = [0] * len(EXPECTED_PER_TONE)
    previous = 0
    values = set()
    for row in rows:
        per_category[row["category"]] += 1
        per_tone[row["tone"]] += 1
        if row["category"] < previous:
            problems.append("categories out of order at " + row["value"])
        previous = row["category"]
        if row["value"] in values:
            problems.append("duplicate value " + row["value"])
        values.add(row["value"])
        if not tone_agrees(row["value"], row["tone"]):
            problems.append("tone %d disagrees with %s" % (row["tone"], row["value"]))
        if not row["name"] or not row["search"]:
            problems.append("empty name or search text for " + row["value"])
    if len(rows) != EXPECTED_TOTAL:
        problems.append("%d entries, expected %d" % (len(rows), EXPECTED_TOTAL))
    if per_category != EXPECTED_PER_CATEGORY:
        problems.append("entries per category %s, expected %s" % (per_category, EXPECTED_PER_CATEGORY))
    if per_tone != EXPECTED_PER_TONE:
        problems.append("entries per tone %s, expected %s" % (per_tone, EXPECTED_PER_TONE))
    if rows and (rows[0]["value"] != FIRST_VALUE or rows[0]["name"] != FIRST_NAME):
        problems.append("first entry is %s %r" % (rows[0]["value"], rows[0]["name"]))
    return problems


def main(argv):
    node_modules = argv[1] if len(argv) > 1 else os.path.join(ROOT, "build", "npm", "node_modules")
    output = argv[2] if len(argv) > 2 else os.path.join(ROOT, "assets", "emoji", "catalog.json")
    rows = build(node_modules)
    problems = check(rows)
    if problems:
        for problem in problems:
            print("emoji_catalog: " + problem, file=sys.stderr)
        return 1
    lines = [json.dumps(row, ensure_ascii=False, separators=(",", ":")) for row in rows]
    with open(output, "w", encoding="utf-8", newline="\n") as f:
        f.write("[\n" + ",\n".join(lines) + "\n]\n")
    print("emoji_catalog: wrote %d entries to %s" % (len(rows), output))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
