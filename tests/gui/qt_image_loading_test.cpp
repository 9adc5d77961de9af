#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QImage>
#include <array>
#include <filesystem>
#include <fstream>
#include <string>

#include "gui/qt/image_loading.h"
#include "tests/common/png_fixture.h"
#include "tests/common/temp_dir.h"
#include "tests/gui/support/qt_support.h"

namespace {

using gui::qt::load_image_file;
using gui::qt::render_svg;
using testing_support::TempDir;

class QtImageLoading : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::start_offscreen_qt(); }
  TempDir dir;
};

using testing_support::png_header_only;

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST_F(QtImageLoading, DecodesARegularPngFile) {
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
  std::filesystem::create_symlink(dir / "real.png", dir / "link.png");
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
  write_file(dir / "wide.png", png_header_only(gui::qt::kMaxImageSide + 1, 1));
  write_file(dir / "junk.png", "not an image at all");
  for (const char* name : {"huge.png", "wide.png"}) {
    SCOPED_TRACE(name);
    auto image = load_image_file((dir / name).string());
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error().message, "Image dimensions are too large");
  }
  EXPECT_FALSE(load_image_file((dir / "junk.png").string()));
}

TEST_F(QtImageLoading, TintedSvgKeepsShapeAndTakesTheTint) {
  const std::string svg =
      R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect x="0" y="0" width="5" height="10" fill="black"/></svg>)";
  const auto bytes = std::as_bytes(std::span(svg.data(), svg.size()));
  const QColor tint(20, 160, 60);
  auto image = render_svg(bytes, QSize(20, 20), &tint);
  ASSERT_TRUE(image) << image.error().message;
  EXPECT_EQ(image->pixelColor(4, 10), tint);        // inside the drawn left half
  EXPECT_EQ(image->pixelColor(15, 10).alpha(), 0);  // the right half stays empty

  const std::string broken = "<svg";
  EXPECT_FALSE(render_svg(std::as_bytes(std::span(broken.data(), broken.size())), QSize(20, 20), &tint));
}

}  // namespace
