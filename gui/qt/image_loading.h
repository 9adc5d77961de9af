#pragma once

// Decoding pictures that come from outside the program: image files named by a path, and SVG documents
// handed over as bytes. Nothing is decoded before its size is known to be sane.

#include <QColor>
#include <QImage>
#include <QSize>
#include <span>
#include <string>

#include "base/error.h"

namespace gui::qt {

// A file larger than this is refused before it is read.
inline constexpr qint64 kMaxImageFileBytes = 64LL * 1024 * 1024;
// Decoded pictures are capped on each side and in total so that a small file cannot claim gigabytes.
inline constexpr int kMaxImageSide = 16384;
inline constexpr qint64 kMaxImagePixels = 64LL * 1024 * 1024;

// Reads the regular file at `path` (never a device, a pipe or a folder, and no symbolic link is
// followed) and decodes it after checking the dimensions its header declares.
Result<QImage> load_image_file(const std::string& path);

// The bytes of the regular file at `path`, under the same rules as `load_image_file`.
Result<QByteArray> read_image_file(const std::string& path);

// Decodes image bytes already in memory under the same limits.
Result<QImage> decode_image(std::span<const std::byte> bytes);

// Whether an SVG document draws only what it holds. Qt's renderer opens the files that `<image>`
// elements and style-sheet instructions name while it parses, so a document from outside may name
// embedded (data:) pictures only, and those pictures are checked in turn. Compressed documents, entity
// declarations and processing instructions are refused: they could hide such a name from this check.
Result<void> check_svg_self_contained(std::span<const std::byte> svg);

// Draws an SVG document into a `device_size` picture (after `check_svg_self_contained`); with a tint, every
// painted pixel takes the tint's colour and keeps its own coverage, which is how monochrome icons are drawn
// in the current colour.
Result<QImage> render_svg(std::span<const std::byte> svg, QSize device_size, const QColor* tint);

}  // namespace gui::qt
