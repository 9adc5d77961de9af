#!/usr/bin/env python3
"""Writes the C++ source that carries the component library's icons into the binary.

Usage: tools/ui_icons.py --lucide LUCIDE_ICONS_DIR --iconoir ICONOIR_ICONS_DIR --output SOURCE

The library's 91 own icons are taken by name from lucide-static (ISC licence) or, for the few it
has no fitting drawing for, drawn below; each is compacted (comments, the class attribute and
layout whitespace removed) and draws in the current colour. The Iconoir icons are embedded as
published. The source defines, in namespace tarvic_ui::icon_data, own_icons(), regular_icons() and
solid_icons(): spans of (path, SVG) sorted by path in byte order.
"""

import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from catalog_data import cxx_bytes, iconoir_icons  # noqa: E402

from generated_source import write_source

HEAD = ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d" '
        'fill="none" stroke="currentColor" stroke-width="%s" stroke-linecap="round" '
        'stroke-linejoin="round">')


def drawn(body, box=24, stroke="2"):
    return HEAD % (box, box, box, box, stroke) + body + "</svg>"


# Drawings for the names no package draws.
DRAWN = {
    "border_width": drawn('<path d="M4 5h16"/><path d="M4 11h16" stroke-width="3"/>'
                          '<path d="M4 18h16" stroke-width="4"/>'),
    "corner_bl": drawn('<path d="M5 5v10a4 4 0 0 0 4 4h10"/>'),
    "corner_br": drawn('<path d="M19 5v10a4 4 0 0 1-4 4H5"/>'),
    "corner_tl": drawn('<path d="M5 19V9a4 4 0 0 1 4-4h10"/>'),
    "corner_tr": drawn('<path d="M19 19V9a4 4 0 0 0-4-4H5"/>'),
    "glyph_x": drawn('<path d="m4 4 8 8"/><path d="m12 4-8 8"/>', 16, "1.5"),
    "glyph_y": drawn('<path d="m4 3 4 5 4-5"/><path d="M8 8v5"/>', 16, "1.5"),
    "glyph_z": drawn('<path d="M4 4h8l-8 8h8"/>', 16, "1.5"),
    "kf_diamond_filled": '<svg xmlns="http://www.w3.org/2000/svg" width="12" height="12" viewBox="0 0 12 12" '
                         'fill="currentColor"><path d="M6 1 11 6 6 11 1 6z"/></svg>',
    "outline_offset": drawn('<rect x="7" y="7" width="10" height="10" rx="1"/>'
                            '<rect x="3" y="3" width="18" height="18" rx="3" stroke-dasharray="2 3"/>'),
    "play_fill": '<svg xmlns="http://www.w3.org/2000/svg" width="14" height="14" viewBox="0 0 14 14" '
                 'fill="currentColor"><path d="M4 2.5v9a.6.6 0 0 0 .9.5l7.2-4.5a.6.6 0 0 0 0-1L4.9 2a.6.6 0 0 0-.9.5z"/></svg>',
    "plus_thin": drawn('<path d="M8 3v10"/><path d="M3 8h10"/>', 16, "1"),
    "resize_corner": drawn('<path d="M13 5 5 13"/><path d="M13 9 9 13"/>', 16, "1.5"),
}

# The library's own icon names and the lucide drawing each one takes.
LUCIDE = {
    "align_bottom": "align-vertical-justify-end",
    "align_center_h": "align-horizontal-justify-center",
    "align_center_v": "align-vertical-justify-center",
    "align_justify": "align-justify",
    "align_left": "align-left",
    "align_right": "align-right",
    "align_top": "align-vertical-justify-start",
    "blend": "blend",
    "border_sides": "square-dashed",
    "box": "box",
    "box_frame": "frame",
    "check": "check",
    "chevron_down": "chevron-down",
    "chevron_left": "chevron-left",
    "chevron_right": "chevron-right",
    "chevron_up": "chevron-up",
    "chromatic": "aperture",
    "circle_dot": "circle-dot",
    "circle_help": "circle-help",
    "clip_handle": "grip",
    "copy": "copy",
    "corner_radius": "square-round-corner",
    "droplet": "droplet",
    "ease_curve": "spline",
    "eye": "eye",
    "eye_off": "eye-off",
    "file": "file",
    "film": "film",
    "folder": "folder",
    "folder_open": "folder-open",
    "folder_plus": "folder-plus",
    "globe": "globe",
    "graph_curve": "chart-spline",
    "grip_horizontal": "grip-horizontal",
    "grip_vertical": "grip-vertical",
    "hexagon": "hexagon",
    "home": "house",
    "image": "image",
    "kf_add": "diamond-plus",
    "kf_diamond": "diamond",
    "layout_grid": "layout-grid",
    "lens_dispersion": "lens-convex",
    "lens_distort": "lens-concave",
    "lock": "lock",
    "maximize": "maximize",
    "minus": "minus",
    "moon": "moon",
    "music": "music",
    "opacity": "opacity",
    "pause": "pause",
    "pen_tool": "pen-tool",
    "percent": "percent",
    "pipette": "pipette",
    "play": "play",
    "plus": "plus",
    "radius": "radius",
    "repeat": "repeat",
    "save": "save",
    "scan": "scan",
    "scissors": "scissors",
    "scrub": "move-horizontal",
    "search": "search",
    "skip_back": "skip-back",
    "skip_forward": "skip-forward",
    "square": "square",
    "square_dot": "square-dot",
    "strength": "gauge",
    "sun": "sun",
    "threshold": "contrast",
    "trash": "trash",
    "type": "type",
    "unlock": "lock-open",
    "upload": "upload",
    "video_file": "file-video-camera",
    "volume": "volume",
    "volume_x": "volume-x",
    "x": "x",
    "zoom_in": "zoom-in",
}

OWN_ICON_COUNT = 91


def compact(svg):
    svg = re.sub(r"<!--.*?-->", "", svg, flags=re.S)
    svg = re.sub(r'\s+class="[^"]*"', "", svg)
    svg = re.sub(r"\s+", " ", svg).strip()
    svg = svg.replace(" >", ">").replace("> <", "><").replace(" />", "/>")
    if "currentColor" not in svg:
        raise SystemExit("ui_icons: an icon that does not draw in the current colour")
    return svg


def own_icons(lucide_dir):
    icons = {}
    for name, source in LUCIDE.items():
        with open(os.path.join(lucide_dir, source + ".svg"), encoding="utf-8") as f:
            icons[name] = compact(f.read())
    for name, svg in DRAWN.items():
        icons[name] = compact(svg)
    if len(icons) != OWN_ICON_COUNT:
        raise SystemExit("ui_icons: %d own icons, expected %d" % (len(icons), OWN_ICON_COUNT))
    return sorted((("icons/%s.svg" % name).encode(), svg.encode()) for name, svg in icons.items())


def table(name, entries):
    # Each text is a named array and the table takes (pointer, size) pairs: a string_view built from
    # a bare literal would have the compiler count the characters of the whole table.
    arrays, rows = [], []
    for i, (path, svg) in enumerate(entries):
        arrays.append("constexpr char %s_path_%d[] = %s;\n" % (name, i, cxx_bytes(path)))
        arrays.append("constexpr char %s_svg_%d[] =\n%s;\n" % (name, i, cxx_bytes(svg)))
        rows.append("      {{%s_path_%d, sizeof %s_path_%d - 1}, {%s_svg_%d, sizeof %s_svg_%d - 1}}"
                    % (name, i, name, i, name, i, name, i))
    return (
        "namespace {\n" + "".join(arrays) + "}  // namespace\n\n"
        "std::span<const Icon> %s() {\n"
        "  static constexpr Icon table[] = {\n%s};\n"
        "  return table;\n"
        "}\n" % (name, ",\n".join(rows))
    )


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("--lucide", required=True)
    parser.add_argument("--iconoir", required=True)
    parser.add_argument("--output", required=True)
    args = parser.parse_args(argv[1:])

    regular, solid = [], []
    for path, file in iconoir_icons(args.iconoir):
        with open(file, "rb") as f:
            (regular if path.startswith("iconoir/regular/") else solid).append((path.encode(), f.read()))

    source = (
        "// Generated by tools/ui_icons.py; do not edit.\n"
        '#include "tarvic-ui/src/icon_data.h"\n\n'
        "namespace tarvic_ui::icon_data {\n\n"
        + table("own_icons", own_icons(args.lucide))
        + "\n"
        + table("regular_icons", regular)
        + "\n"
        + table("solid_icons", solid)
        + "\n}  // namespace tarvic_ui::icon_data\n"
    )
    write_source(args.output, source)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
