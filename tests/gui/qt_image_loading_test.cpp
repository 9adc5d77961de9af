/*
 * Writes small image files into a temporary directory and checks which of them the Qt image code
 * accepts and what pixels come out. Raster files go through load_image_file, SVG text goes through
 * check_svg_self_contained and render_svg, and the last test sends files through the whole scene
 * painter. The fixture starts offscreen Qt before a test body runs. Several inputs name pipes or
 * devices, where a wrong answer may show as a hang instead of a failed expectation, so the painter
 * test runs under a watchdog thread.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QBuffer>
#include <QImage>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "gui/qt/image_loading.h"
#include "gui/qt/screenshot.h"
#include "gui/scene.h"
#include "tests/common/png_fixture.h"
#include "tests/common/temp_dir.h"
#include "tests/gui/support/qt_support.h"

namespace {

using gui::qt::load_image_file;
using gui::qt::render_svg;
using testing_support::TempDir;

// GoogleTest builds a new fixture object for each test, so every test gets its own TempDir and
// file names can repeat between tests.
class QtImageLoading : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::start_offscreen_qt(); }
  TempDir dir;
};

using testing_support::png_header_only;

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  // The temporary stream is closed at the end of the statement, so the bytes are in the file
  // before a loader opens it.
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST_F(QtImageLoading, DecodesARegularPngFile) {
  // The sides differ so that swapped width and height would be noticed. PNG is lossless, which
  // allows an exact colour comparison.
  QImage source(6, 4, QImage::Format_ARGB32);
  source.fill(QColor(200, 30, 40));
  ASSERT_TRUE(source.save(QString::fromStdString((dir / "red.png").string())));
  auto image = load_image_file((dir / "red.png").string());
  ASSERT_TRUE(image) << image.error().message;
  EXPECT_EQ(image->size(), QSize(6, 4));
  EXPECT_EQ(image->pixelColor(3, 2), QColor(200, 30, 40));
}

TEST_F(QtImageLoading, RefusesWhatIsNoRegularFile) {
  QImage source(2, 2, QImage::Format_ARGB32);
  source.fill(Qt::blue);
  ASSERT_TRUE(source.save(QString::fromStdString((dir / "real.png").string())));
  // The target is a valid PNG, so the refusal below can come only from the link itself.
  std::filesystem::create_symlink(dir / "real.png", dir / "link.png");
  // Opening a pipe for reading normally blocks until a writer appears, and none does here. The
  // loader has to turn it down without waiting.
  ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "folder.png");

  for (const char* name : {"link.png", "pipe.png", "folder.png", "missing.png"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(load_image_file((dir / name).string()));
  }
}

TEST_F(QtImageLoading, RefusesHugeDeclaredDimensionsBeforeDecoding) {
  write_file(dir / "small.png", png_header_only(60, 50));
  auto small = load_image_file((dir / "small.png").string());
  ASSERT_FALSE(small);  // a sane header gets as far as decoding, which finds no pixels
  EXPECT_EQ(small.error().message.find("Image dimensions"), std::string::npos);

  write_file(dir / "huge.png", png_header_only(60000, 60000));
  // One pixel past the side limit with a height of 1: the area is tiny, so this case tests the
  // limit on a single side.
  write_file(dir / "wide.png", png_header_only(gui::qt::kMaxImageSide + 1, 1));
  write_file(dir / "junk.png", "not an image at all");
  for (const char* name : {"huge.png", "wide.png"}) {
    SCOPED_TRACE(name);
    auto image = load_image_file((dir / name).string());
    ASSERT_FALSE(image);
    // These files hold no pixels and would fail in decoding anyway. The exact message is what
    // shows that the size check came first.
    EXPECT_EQ(image.error().message, "Image dimensions are too large");
  }
  EXPECT_FALSE(load_image_file((dir / "junk.png").string()));
}

TEST_F(QtImageLoading, TintedSvgKeepsShapeAndTakesTheTint) {
  const std::string svg =
      R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect x="0" y="0" width="5" height="10" fill="black"/></svg>)";
  const auto bytes = std::as_bytes(std::span(svg.data(), svg.size()));
  const QColor tint(20, 160, 60);
  // The 10 unit view box is scaled by 2, so the rectangle covers x 0 to 10 of the result: x 4 is
  // inside it and x 15 outside.
  auto image = render_svg(bytes, QSize(20, 20), &tint);
  ASSERT_TRUE(image) << image.error().message;
  EXPECT_EQ(image->pixelColor(4, 10), tint);        // inside the drawn left half
  EXPECT_EQ(image->pixelColor(15, 10).alpha(), 0);  // the right half stays empty

  const std::string broken = "<svg";
  EXPECT_FALSE(render_svg(std::as_bytes(std::span(broken.data(), broken.size())), QSize(20, 20), &tint));
}

// Returns a view, not a copy: the string must live as long as the span is used.
std::span<const std::byte> bytes_of(const std::string& text) {
  return std::as_bytes(std::span(text.data(), text.size()));
}

// The prolog goes before the root element, where XML requires a DOCTYPE or a style sheet
// instruction to stand.
std::string svg_with(const std::string& body, const std::string& prolog = "") {
  return prolog +
         "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
         "width=\"10\" height=\"10\">" +
         body + "</svg>";
}

std::string base64_png() {
  QImage picture(2, 2, QImage::Format_ARGB32);
  picture.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  // The buffer must be open for writing before save() can put the encoded PNG into the byte array.
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  return png.toBase64().toStdString();
}

// Qt's SVG renderer opens what an <image> names while it parses: only embedded pictures may pass,
// however the name is spelled or hidden.
TEST_F(QtImageLoading, SvgDocumentsMayNameOnlyEmbeddedPictures) {
  const std::string png = base64_png();
  // Base64 hides the path from a plain text search of the outer document, so the check cannot rely
  // on finding a file name.
  const std::string nested_svg =
      QByteArray::fromStdString(svg_with("<image width='1' height='1' xlink:href='/dev/zero'/>"))
          .toBase64()
          .toStdString();
  struct Case {
    const char* what;
    std::string svg;
    bool drawn;
  };
  // In the entity cases the reference appears only once the entity is expanded. The compressed
  // case passes its length explicitly, because the literal contains a zero byte that would
  // otherwise end the string.
  const std::vector<Case> cases{
      {"shapes only", svg_with("<rect width='10' height='10' fill='red'/>"), true},
      {"an embedded png",
       svg_with("<image width='10' height='10' xlink:href='data:image/png;base64," + png + "'/>"), true},
      {"a device", svg_with("<image width='10' height='10' xlink:href='/dev/zero'/>"), false},
      {"a plain href", svg_with("<image width='10' height='10' href='/etc/passwd'/>"), false},
      {"a file url", svg_with("<image width='10' height='10' xlink:href='file:///dev/zero'/>"), false},
      {"a blank before data:",
       svg_with("<image width='10' height='10' xlink:href=' data:image/png;base64," + png + "'/>"), false},
      {"a prefixed element",
       svg_with("<s:image xmlns:s='http://www.w3.org/2000/svg' xlink:href='/dev/zero'/>"), false},
      {"an entity", svg_with("<image xlink:href='&p;'/>", "<!DOCTYPE svg [<!ENTITY p \"/dev/zero\">]>"),
       false},
      {"an entity of markup",
       svg_with("&i;", "<!DOCTYPE svg [<!ENTITY i \"<image xlink:href='/dev/zero'/>\">]>"), false},
      {"a style sheet",
       svg_with("<rect width='1' height='1'/>", "<?xml-stylesheet type=\"text/css\" href=\"/dev/zero\"?>"),
       false},
      {"an svg inside data:", svg_with("<image xlink:href='data:image/svg+xml;base64," + nested_svg + "'/>"),
       false},
      {"no document", "<svg", false},
      {"compressed", std::string("\x1f\x8b\x08\x00", 4), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The check and the renderer share one expected value, so a document that the check refuses
    // must not be rendered either.
    EXPECT_EQ(gui::qt::check_svg_self_contained(bytes_of(c.svg)).has_value(), c.drawn);
    EXPECT_EQ(render_svg(bytes_of(c.svg), QSize(10, 10), nullptr).has_value(), c.drawn);
  }
  // The image readers would hand an SVG to the same renderer: a file that only claims to be a PNG too.
  write_file(dir / "trap.png", svg_with("<image width='10' height='10' xlink:href='/dev/zero'/>"));
  EXPECT_FALSE(load_image_file((dir / "trap.png").string()));
  // A harmless SVG under the same extension loads, so the refusal above is due to the reference
  // and not to the mismatched name.
  write_file(dir / "fine.png", svg_with("<rect width='10' height='10' fill='red'/>"));
  EXPECT_TRUE(load_image_file((dir / "fine.png").string()));
}

// Ends the program when painting blocks: an SVG that names a pipe would wait for a writer forever.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds limit) {
    thread_ = std::thread([this, limit] {
      std::unique_lock lock(mutex_);
      // The predicate covers spurious wakeups and a done_ set before the wait began. The result is
      // false only when the limit passed with done_ still unset.
      if (!cv_.wait_for(lock, limit, [this] { return done_; })) {
        std::fputs("Painting an SVG that names a pipe blocked\n", stderr);
        // Ends the process without running destructors or exit handlers, since the blocked thread
        // cannot be unwound.
        std::_Exit(3);
      }
    });
  }
  ~Watchdog() {
    {
      // Setting the flag under the mutex keeps the wakeup from falling between the predicate check
      // and the wait. The join then ends the thread before the members it uses are destroyed.
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

TEST_F(QtImageLoading, ThePainterDrawsNothingForAnSvgFileThatNamesAPipe) {
  const auto pipe = dir / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string svg = svg_with("<image width='10' height='10' xlink:href='" + pipe.string() + "'/>");
  write_file(dir / "trap.svg", svg);
  write_file(dir / "trap.png", svg);
  write_file(dir / "fine.svg", svg_with("<rect width='10' height='10' fill='rgb(200,30,40)'/>"));
  gui::Scene scene;
  float x = 0;
  for (const char* name : {"trap.svg", "trap.png", "fine.svg"}) {
    gui::Image image;
    image.bounds = {{x, 0}, {20, 20}};
    image.source = (dir / name).string();
    image.fit = gui::ObjectFit::Fill;
    scene.push(image);
    x += 20;
  }
  // It needs a name: a temporary would be destroyed, and the watch ended, before painting starts.
  const Watchdog guard(std::chrono::seconds(60));
  const QImage image = gui::qt::render_scene(scene, {60, 20}, 1, testing_support::qt_text_system_with_fonts(),
                                             nullptr, Qt::white);
  // The images sit side by side, 20 px wide, so x 10, 30 and 50 are their centres. White means
  // that nothing was painted; the third image shows that the refused ones do not stop the rest.
  EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(30, 10), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(50, 10), QColor(200, 30, 40));
}

}  // namespace
