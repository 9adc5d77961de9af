/*
 * Turns image files, image bytes and SVG documents into pictures, applying size limits and an SVG
 * scan before the decoder runs. A file is read whole into memory and then takes the same decoding
 * path as bytes handed in by a caller: probe the format, scan SVG text, check the declared
 * dimensions, decode. The SVG scan and the embedded-picture check call each other, and a depth
 * count ends that recursion. Drawing an SVG at a chosen size goes through the same scan first.
 */
#include "gui/qt/image_loading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <cerrno>

#include "base/file_descriptor.h"
#include "base/try.h"

namespace gui::qt {
namespace {

using base::FileDescriptor;

// An embedded picture may itself be an SVG document with embedded pictures; deeper nesting is refused.
constexpr int kMaxSvgNesting = 4;

// The casts matter where char is signed: 0x8b would otherwise compare as a negative number and
// never match.
bool gzip_compressed(const QByteArray& data) {
  return data.size() >= 2 && static_cast<unsigned char>(data[0]) == 0x1f &&
         static_cast<unsigned char>(data[1]) == 0x8b;
}

// The image format Qt's readers would pick for `data` ("svg", "svgz", "png", ...; empty when none).
QByteArray probed_format(const QByteArray& data) {
  QBuffer buffer;
  buffer.setData(data);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  return QImageReader::imageFormat(&buffer);
}

Result<void> check_svg(const QByteArray& data, int depth);

// A data: picture as Qt's SVG renderer decodes it: the base64 text after the last "base64,", handed
// to the image readers, which may pick the SVG reader again.
Result<void> check_embedded_picture(QStringView href, int depth) {
  const qsizetype at = href.lastIndexOf(u"base64,");
  if (at < 0) return {};
  // The 7 skips "base64," itself. fromBase64 ignores characters outside its alphabet, so a payload
  // wrapped over several lines still decodes.
  const QByteArray payload = QByteArray::fromBase64(href.mid(at + 7).toLatin1());
  const QByteArray format = probed_format(payload);
  // The format probe depends on which image plugins are present, so the gzip signature is tested
  // as well as the name.
  if (format == "svgz" || gzip_compressed(payload)) return fail("SVG picture embeds a compressed SVG");
  if (format == "svg") return check_svg(payload, depth + 1);
  return {};
}

Result<void> check_svg(const QByteArray& data, int depth) {
  // The outer document has depth 0 and each embedded one adds 1, so four levels inside it pass and
  // a fifth, at depth 5, is refused.
  if (depth > kMaxSvgNesting) return fail("SVG pictures are nested too deeply");
  if (gzip_compressed(data)) return fail("Compressed SVG documents are not drawn");
  QXmlStreamReader xml(data);
  while (!xml.atEnd()) {
    switch (xml.readNext()) {
      case QXmlStreamReader::DTD:
        // A DOCTYPE without entity declarations is accepted, since many ordinary SVG files carry
        // one.
        if (!xml.entityDeclarations().isEmpty()) return fail("SVG document declares entities");
        break;
      case QXmlStreamReader::EntityReference:
        return fail("SVG document refers to an entity");
      case QXmlStreamReader::ProcessingInstruction:
        // xml-stylesheet names a file that the renderer would read whole.
        return fail("SVG document holds a processing instruction");
      case QXmlStreamReader::StartElement:
        // name() leaves out the namespace prefix, so "svg:image" is caught here, and "xlink:href"
        // as well as plain "href" below.
        if (xml.name().compare(u"image", Qt::CaseInsensitive) != 0) break;
        for (const QXmlStreamAttribute& attribute : xml.attributes()) {
          if (attribute.name().compare(u"href", Qt::CaseInsensitive) != 0) continue;
          if (!attribute.value().startsWith(u"data:")) return fail("SVG image names an outside picture");
          if (auto nested = check_embedded_picture(attribute.value(), depth); !nested) return nested;
        }
        break;
      default:
        break;
    }
  }
  // atEnd() also turns true after a parse error, so a malformed or truncated document leaves the
  // loop early and must be told apart here.
  if (xml.hasError()) return fail("Cannot parse SVG: " + xml.errorString().toStdString());
  return {};
}

Result<QByteArray> read_regular_file(const std::string& path) {
  // O_NONBLOCK keeps a FIFO from blocking the open; fstat then refuses it.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (fd.get() < 0) return fail("Cannot open image " + path + ": " + os_error_message(errno));
  struct stat info {};
  // Type and size are taken from the open descriptor, not the path, so they describe the very file
  // that is read below even if the path is replaced meanwhile.
  if (::fstat(fd.get(), &info) != 0)
    return fail("Cannot read image " + path + ": " + os_error_message(errno));
  if (!S_ISREG(info.st_mode)) return fail("Image is not a regular file: " + path);
  if (info.st_size > kMaxImageFileBytes) return fail("Image file is too large: " + path);
  QByteArray data(static_cast<qsizetype>(info.st_size), Qt::Uninitialized);
  qsizetype done = 0;
  while (done < data.size()) {
    const ssize_t got = ::read(fd.get(), data.data() + done, static_cast<size_t>(data.size() - done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail("Cannot read image " + path + ": " + os_error_message(errno));
    // The file may shrink after fstat: the loop then stops early and truncate() drops the
    // uninitialised tail. If it grows, only the size first seen is read.
    if (got == 0) break;
    done += got;
  }
  data.truncate(done);
  return data;
}

Result<QImage> decode(const QByteArray& data) {
  QBuffer buffer;
  buffer.setData(data);
  if (!buffer.open(QIODevice::ReadOnly)) return fail("Cannot read image data");
  QImageReader reader(&buffer);
  // Applies the orientation stored in the file when reading. A quarter turn swaps width and
  // height, which the limits below treat alike.
  reader.setAutoTransform(true);
  // The SVG reader parses the whole document (and what it names) just to tell the size.
  const QByteArray format = reader.format();
  if (format == "svgz") return fail("Compressed SVG documents are not drawn");
  if (format == "svg") TRY(check_svg(data, 0));
  const QSize declared = reader.size();
  // Empty data and formats that do not declare a size end here too, because the limits could not
  // be checked before decoding.
  if (!declared.isValid()) return fail("Unrecognised image format");
  // Both limits are needed: 10000 x 7000 passes on each side, but its 70,000,000 pixels exceed the
  // total of 67,108,864, while 16384 x 4096 meets that total exactly and passes.
  if (declared.width() > kMaxImageSide || declared.height() > kMaxImageSide ||
      static_cast<qint64>(declared.width()) * declared.height() > kMaxImagePixels)
    return fail("Image dimensions are too large");
  QImage image = reader.read();
  if (image.isNull()) return fail("Cannot decode image: " + reader.errorString().toStdString());
  return image;
}

}  // namespace

Result<QByteArray> read_image_file(const std::string& path) {
  return read_regular_file(path);
}

Result<QImage> load_image_file(const std::string& path) {
  auto data = read_regular_file(path);
  TRY(data);
  return decode(*data);
}

Result<QImage> decode_image(std::span<const std::byte> bytes) {
  if (static_cast<qint64>(bytes.size()) > kMaxImageFileBytes) return fail("Image data is too large");
  // fromRawData wraps the caller's bytes without copying, so they must stay valid until the call
  // returns.
  return decode(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                        static_cast<qsizetype>(bytes.size())));
}

Result<void> check_svg_self_contained(std::span<const std::byte> svg) {
  return check_svg(
      QByteArray::fromRawData(reinterpret_cast<const char*>(svg.data()), static_cast<qsizetype>(svg.size())),
      0);
}

Result<QImage> render_svg(std::span<const std::byte> svg, QSize device_size, const QColor* tint) {
  // isEmpty() is true when either side is zero or negative.
  if (device_size.isEmpty() || device_size.width() > kMaxImageSide || device_size.height() > kMaxImageSide)
    return fail("SVG target size out of range");
  TRY(check_svg_self_contained(svg));
  QSvgRenderer renderer(
      QByteArray::fromRawData(reinterpret_cast<const char*>(svg.data()), static_cast<qsizetype>(svg.size())));
  if (!renderer.isValid()) return fail("Cannot parse SVG");
  QImage image(device_size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised memory, and the tint step below relies on unpainted pixels
  // having zero alpha.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(device_size)));
  if (tint) {
    // SourceIn multiplies the tint by the alpha already in the picture: an opaque tint over a
    // half-covered edge pixel comes out half transparent, and empty pixels stay empty.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), *tint);
  }
  // The return value is built from the image before the locals are destroyed, so the painter has
  // to let go of it first.
  painter.end();
  return image;
}

}  // namespace gui::qt
