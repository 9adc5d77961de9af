// Drawing stored icon values, and the checks an image file named by the database passes first.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <map>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/file_descriptor.h"
#include "base/text_case.h"
#include "base/utf8.h"
#include "gui/div.h"
#include "gui/media.h"
#include "gui/qt/image_loading.h"
#include "gui/text.h"
#include "src/app_theme.h"
#include "src/icon_catalog.h"
#include "src/icon_picker.h"
#include "src/store.h"

namespace icon_picker {
namespace {

constexpr const char* kEmojiFamily = "Apple Color Emoji";
constexpr float kEmojiWeight = 400;
constexpr std::uint32_t kIconTint = 0xBCBCBC;
constexpr std::uint32_t kPlaceholderFill = 0x2A2A2A;
constexpr std::uint32_t kPlaceholderInk = 0x858585;
constexpr const char* kPlaceholderIcon = "iconoir/regular/media-image-xmark.svg";
constexpr float kPlaceholderIconShare = 0.6f;
// The longest catalogue sequence is a few dozen bytes; a longer value is no emoji but outside text
// that would be shaped at header size on every frame.
constexpr std::size_t kMaxEmojiBytes = 64;
// Checked images are remembered per thread; the map starts over when it holds this many.
constexpr std::size_t kImageCacheLimit = 256;

using base::FileDescriptor;

using CacheKey = std::tuple<std::string, std::int64_t, std::int64_t, std::int64_t, std::uint64_t>;
struct CacheEntry {
  bool ok = false;
  ImageFile file;
  std::string error;
};

thread_local std::map<CacheKey, CacheEntry> image_cache;
thread_local std::size_t decode_count = 0;

Result<std::vector<std::byte>> read_all(int fd, std::size_t size, const std::string& path) {
  std::vector<std::byte> bytes(size);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(fd, bytes.data() + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail("Cannot read image " + path + ": " + os_error_message(errno));
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

bool has_svg_suffix(std::string_view path) {
  if (path.size() < 4) return false;
  return text_case::ascii_lower(path.substr(path.size() - 4)) == ".svg";
}

// Qt's SVG renderer loads the file that an <image> names as soon as it parses the document, so a
// document from outside may name only embedded (data:) pictures: never /dev/zero, a FIFO or a file
// of someone else's.
bool svg_is_self_contained(std::span<const std::byte> bytes) {
  const std::string text =
      text_case::ascii_lower(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  for (std::size_t at = text.find("<image"); at != std::string::npos; at = text.find("<image", at + 1)) {
    const std::size_t end = std::min(text.find('>', at), text.size());
    const std::string_view tag = std::string_view(text).substr(at, end - at);
    for (std::size_t href = tag.find("href"); href != std::string_view::npos;
         href = tag.find("href", href + 4)) {
      std::size_t value = href + 4;
      while (value < tag.size() && std::isspace(static_cast<unsigned char>(tag[value]))) ++value;
      if (value >= tag.size() || tag[value] != '=') continue;
      ++value;
      while (value < tag.size() && std::isspace(static_cast<unsigned char>(tag[value]))) ++value;
      if (value < tag.size() && (tag[value] == '"' || tag[value] == '\'')) ++value;
      while (value < tag.size() && std::isspace(static_cast<unsigned char>(tag[value]))) ++value;
      if (!tag.substr(value).starts_with("data:")) return false;
    }
  }
  return true;
}

gui::AnyElement placeholder(float size) {
  return gui::AnyElement(gui::div()
                             .id("icon-placeholder")
                             .size(size)
                             .flex_shrink_0()
                             .rounded(size * IMAGE_CORNER_SHARE)
                             .bg(app_theme::neutral(kPlaceholderFill))
                             .flex_row()
                             .items_center()
                             .justify_center()
                             .child(gui::AnyElement(gui::svg()
                                                        .path(kPlaceholderIcon)
                                                        .size(size * kPlaceholderIconShare)
                                                        .flex_shrink_0()
                                                        .text_color(app_theme::neutral(kPlaceholderInk)))));
}

}  // namespace

Result<ImageFile> load_image_file(const std::string& path) {
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos)
    return fail("Image path is not absolute: " + path);
  // O_NONBLOCK keeps a FIFO from blocking the open; fstat then refuses everything but a regular file.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return fail("Cannot open image " + path + ": " + os_error_message(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0)
    return fail("Cannot read image " + path + ": " + os_error_message(errno));
  if (!S_ISREG(info.st_mode)) return fail("Image is not a regular file: " + path);
  if (info.st_size <= 0) return fail("Image file is empty: " + path);
  if (static_cast<std::uint64_t>(info.st_size) > store::kMaxImageBytes)
    return fail("Image file is too large: " + path);

  CacheKey key{path, info.st_mtim.tv_sec, info.st_mtim.tv_nsec, info.st_size, info.st_ino};
  if (auto found = image_cache.find(key); found != image_cache.end()) {
    if (found->second.ok) return found->second.file;
    return fail(found->second.error);
  }
  if (image_cache.size() >= kImageCacheLimit) image_cache.clear();

  CacheEntry entry;
  ++decode_count;
  auto bytes = read_all(fd.get(), static_cast<std::size_t>(info.st_size), path);
  if (!bytes) {
    entry.error = bytes.error().message;
  } else if (has_svg_suffix(path)) {
    // An SVG is drawn at its size on screen; it only has to be a document the renderer accepts.
    if (!svg_is_self_contained(*bytes)) {
      entry.error = "SVG image names outside pictures: " + path;
    } else if (auto picture = gui::qt::render_svg(*bytes, QSize(1, 1), nullptr)) {
      entry = {true, {path, 0, 0}, {}};
    } else {
      entry.error = picture.error().message;
    }
  } else if (auto picture = gui::qt::decode_image(*bytes)) {
    // The decoder reads the declared dimensions first and refuses huge ones before any pixel.
    entry = {true, {path, picture->width(), picture->height()}, {}};
  } else {
    entry.error = picture.error().message;
  }
  image_cache.emplace(std::move(key), entry);
  if (entry.ok) return entry.file;
  return fail(entry.error);
}

std::size_t image_decodes() {
  return decode_count;
}

bool embedded_icon(std::string_view asset_path) {
  const auto& paths = icon_catalog::icon_paths();
  return std::binary_search(paths.begin(), paths.end(), asset_path);
}

gui::AnyElement render_icon(std::string_view value, float size) {
  if (value.starts_with(store::kIconSvgPrefix)) {
    // Only the embedded set: an asset path never reaches the file system.
    const std::string_view path = value.substr(store::kIconSvgPrefix.size());
    if (!embedded_icon(path)) return placeholder(size);
    return gui::AnyElement(gui::svg()
                               .path(std::string(path))
                               .size(size)
                               .flex_shrink_0()
                               .text_color(app_theme::neutral(kIconTint)));
  }
  if (value.starts_with(store::kIconImagePrefix)) {
    const std::string path(value.substr(store::kIconImagePrefix.size()));
    if (!load_image_file(path)) return placeholder(size);
    return gui::AnyElement(gui::img(path)
                               .object_fit(gui::ObjectFit::Contain)
                               .size(size)
                               .flex_shrink_0()
                               .rounded(size * IMAGE_CORNER_SHARE));
  }
  if (value.empty() || value.size() > kMaxEmojiBytes || !utf8::is_valid(value)) return placeholder(size);
  return gui::AnyElement(gui::div()
                             .size(size)
                             .flex_shrink_0()
                             .flex_row()
                             .items_center()
                             .justify_center()
                             .line_height(size)
                             .text_size(size)
                             .font_weight(kEmojiWeight)
                             .font_family(kEmojiFamily)
                             .child(gui::text(std::string(value))));
}

}  // namespace icon_picker
