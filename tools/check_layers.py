#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own.

Layers, bottom to top: base; the core (src/ but the window modules); the UI framework gui/, the
ready-made views kit/, the text input input/, the component library tarvic-ui/; the window modules of
src/ on top of all of them. The core and the UI layers do not see each other.
"""
import pathlib
import re
import sys

ALLOWED = {
    "base": {"base"},
    "core": {"base", "core"},
    "gui": {"base", "gui"},
    "kit": {"base", "gui", "kit"},
    "input": {"base", "gui", "kit", "input"},
    "tarvic_ui": {"base", "gui", "kit", "input", "tarvic_ui"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def window_modules(root):
    text = (root / "src" / "CMakeLists.txt").read_text()
    match = re.search(r"set\(VELMORA_WINDOW_MODULES(.*?)\)", text, re.DOTALL)
    return set(match.group(1).split()) if match else set()


def layer_of(path, windows):
    parts = path.parts
    if not parts:
        return None
    top = parts[0]
    if top == "base":
        return "base"
    if top in ("gui", "kit", "input"):
        return top
    if top == "tarvic-ui":
        return "tarvic_ui"
    if top == "src" and len(parts) == 2:
        stem = pathlib.Path(parts[1]).stem
        if stem == "main" or any(stem == m or stem.startswith(m + "_") for m in windows):
            return "window"
        return "core"
    return None


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    windows = window_modules(root)
    failures = []
    for folder in ("base", "src", "gui", "kit", "input", "tarvic-ui"):
        for source in sorted((root / folder).rglob("*")):
            if source.suffix not in (".h", ".cpp") or not source.is_file():
                continue
            relative = source.relative_to(root)
            own = layer_of(relative, windows)
            if own is None or own == "window":
                continue
            for included in INCLUDE.findall(source.read_text(errors="replace")):
                target = layer_of(pathlib.Path(included), windows)
                if target is not None and target not in ALLOWED[own]:
                    failures.append(f"{relative}: includes {included}: the {own} layer may not see {target}")
    for line in failures:
        print(line)
    print(f"layers: {len(failures)} upward includes")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
