#include "gui/qt/image_loading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>
#include <cerrno>

#include "base/file_descriptor.h"

namespace gui::qt {
namespace {

using base::FileDescriptor;

Result<QByteArray> read_regular_file(const std::string& path) {
  // O_NONBLOCK keeps a FIFO from blocking the open; fstat then refuses it.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (fd.get() < 0) return fail("Cannot open image " + path + ": " + os_error_message(errno));
  struct stat info {};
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
  reader.setAutoTransform(true);
  const QSize declared = reader.size();
  if (!declared.isValid()) return fail("Unrecognised image format");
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
  if (!data) return fail(data.error());
  return decode(*data);
}

Result<QImage> decode_image(std::span<const std::byte> bytes) {
  if (static_cast<qint64>(bytes.size()) > kMaxImageFileBytes) return fail("Image data is too large");
  return decode(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                        static_cast<qsizetype>(bytes.size())));
}

Result<QImage> render_svg(std::span<const std::byte> svg, QSize device_size, const QColor* tint) {
  if (device_size.isEmpty() || device_size.width() > kMaxImageSide || device_size.height() > kMaxImageSide)
    return fail("SVG target size out of range");
  QSvgRenderer renderer(
      QByteArray::fromRawData(reinterpret_cast<const char*>(svg.data()), static_cast<qsizetype>(svg.size())));
  if (!renderer.isValid()) return fail("Cannot parse SVG");
  QImage image(device_size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(device_size)));
  if (tint) {
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), *tint);
  }
  painter.end();
  return image;
}

}  // namespace gui::qt
