// Image import into the assets folder beside a real database file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "tests/core/support/store_fixture.h"

namespace {
namespace fs = std::filesystem;
using testing_support::StoreTest;

// Imports picked image files as a page's icon or cover and checks three things together: the
// reply, the page's presentation and the files in the assets folder. source() writes the picked
// file outside that folder, so assets() counts just the copies. An accepted file is copied first
// and recorded in the database afterwards, which is why a failure at the second step has to remove
// the copy again. Refused files must leave both the folder and the presentation as they were.
constexpr const char* kKindMessage = "Escolha uma imagem PNG, JPG, WebP, GIF ou SVG.";
// The limit is decimal: 10,000,000 bytes are accepted and 10,000,001 are refused.
constexpr const char* kSizeMessage = "A imagem deve ter no máximo 10 MB.";
constexpr const char* kContentMessage = "O arquivo não é uma imagem válida nesse formato.";

// Eight leading bytes and five of filler make 13. The filler is no image data, so acceptance of
// this file rests on how it begins.
const std::string kPng("\x89PNG\r\n\x1a\n rest", 13);
const std::string kJpeg("\xFF\xD8\xFF\xE0 jfif", 9);

// Pads the head to an exact size; the leading bytes stay intact, so just the size can decide the
// result.
std::string sized(const std::string& head, size_t size) {
  std::string bytes = head;
  bytes.resize(size, 'z');
  return bytes;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class StoreImport : public StoreTest {
 protected:
  fs::path source(const std::string& name, const std::string& bytes) {
    const fs::path path = dir / "picked" / name;
    fs::create_directories(path.parent_path());
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::vector<fs::path> assets() {
    std::vector<fs::path> files;
    std::error_code ec;
    // Refused imports may leave no folder at all, and directory_iterator throws on a missing path.
    if (!fs::exists(db().assets_dir(), ec)) return files;
    for (const auto& entry : fs::directory_iterator(db().assets_dir())) files.push_back(entry.path());
    return files;
  }
};

TEST_F(StoreImport, FileAndNameDecideTheResult) {
  const store::Note page = make("page");
  // The name's extension and the file's content must agree. Extensions match in any case and are
  // lowered for the copy, so photo.JPEG becomes "jpeg", not "jpg". A name like ".png" has no
  // extension for std::filesystem. The WebP rows give explicit lengths because their zero bytes
  // would otherwise end the string: 12 bytes pass, 11 are too short. An SVG needs valid UTF-8 and
  // a lowercase "<svg" somewhere.
  struct Case {
    std::string name;
    std::string bytes;
    std::string error;  // empty: accepted
    std::string copy_extension = {};
  } cases[] = {
      {"photo.PNG", kPng, "", "png"},
      {"photo.JPEG", kJpeg, "", "jpeg"},
      {"photo.jpg", kJpeg, "", "jpg"},
      {"jpeg-named.png", kJpeg, kContentMessage},
      {"png-named.jpg", kPng, kContentMessage},
      {"anim.gif", "GIF89a....", "", "gif"},
      {"old.Gif", "GIF87a", "", "gif"},
      {"bad.gif", "GIF88a....", kContentMessage},
      {"pic.webp", std::string("RIFF\0\0\0\0WEBP", 12), "", "webp"},
      {"short.webp", std::string("RIFF\0\0\0\0WEB", 11), kContentMessage},
      {"riff.webp", std::string("RIFF\0\0\0\0WAVE", 12), kContentMessage},
      {"image.svg", "just text with <svg somewhere", "", "svg"},
      {"shout.svg", "<SVG xmlns='http://www.w3.org/2000/svg'/>", kContentMessage},
      {"broken.svg", "<svg>\xff</svg>", kContentMessage},
      {"empty.png", "", kContentMessage},
      {"no-extension", kPng, kKindMessage},
      {"picture.bmp", kPng, kKindMessage},
      {".png", kPng, kKindMessage},
      {"odd.\xff", kPng, kKindMessage},
      {"limit.png", sized(kPng, 10'000'000), "", "png"},
      {"over.png", sized(kPng, 10'000'001), kSizeMessage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = source(c.name, c.bytes);
    const size_t before = assets().size();
    // Earlier accepted rows have already set a cover. A refused row must keep that one, so the
    // comparison is with this snapshot and not with an empty presentation.
    const store::Presentation shown = *db().presentation(page.id);
    auto imported = db().import_cover(page.id, path);
    if (c.error.empty()) {
      ASSERT_TRUE(imported) << imported.error().message;
      const fs::path copy(*imported);
      EXPECT_TRUE(copy.is_absolute());
      // The stored path has symbolic links resolved, so the folder must be resolved too before
      // comparing.
      EXPECT_EQ(copy.parent_path(), fs::canonical(db().assets_dir()));
      EXPECT_TRUE(std::regex_match(copy.filename().string(),
                                   std::regex("cover-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
                                              "[0-9a-f]{12}\\." +
                                              c.copy_extension)))
          << copy;
      EXPECT_EQ(read_file(copy), c.bytes);
      EXPECT_EQ(db().presentation(page.id)->cover, *imported);
      EXPECT_EQ(assets().size(), before + 1);
    } else {
      ASSERT_FALSE(imported);
      EXPECT_EQ(imported.error().message, c.error);
      EXPECT_EQ(assets().size(), before);
      EXPECT_EQ(*db().presentation(page.id), shown);
    }
  }
}

TEST_F(StoreImport, SpecialAndMissingFilesAreRefusedWithoutBlocking) {
  const store::Note page = make("page");
  const fs::path fifo = dir / "pipe.png";
  // Opening a pipe for reading normally waits for a writer, and none exists here; /dev/zero below
  // would supply bytes without end.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const fs::path device = dir / "zero.png";
  fs::create_symlink("/dev/zero", device);
  const fs::path folder = dir / "folder.png";
  fs::create_directory(folder);
  for (const fs::path& path : {fifo, device}) {
    SCOPED_TRACE(path.filename().string());
    auto imported = db().import_icon(page.id, path);
    ASSERT_FALSE(imported);
    EXPECT_EQ(imported.error().message, kContentMessage);
  }
  // A folder cannot be read: the file system's own error.
  auto folder_import = db().import_cover(page.id, folder);
  ASSERT_FALSE(folder_import);
  EXPECT_EQ(folder_import.error().message, "Is a directory (os error 21)");
  auto missing = db().import_icon(page.id, dir / "missing.png");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(db().assets_dir()));
  EXPECT_EQ(*db().presentation(page.id), (store::Presentation{}));
}

TEST_F(StoreImport, IconValueIsPrefixedAndEveryImportIsANewFile) {
  const store::Note page = make("page");
  ASSERT_TRUE(db().set_cover(page.id, "velmora:cover:kept"));
  const fs::path path = source("a.png", kPng);
  auto first = db().import_icon(page.id, path);
  ASSERT_TRUE(first) << first.error().message;
  auto second = db().import_icon(page.id, path);
  ASSERT_TRUE(second) << second.error().message;
  ASSERT_TRUE(second->starts_with("velmora:icon:image:"));
  const fs::path copy(second->substr(std::string("velmora:icon:image:").size()));
  EXPECT_TRUE(fs::is_regular_file(copy));
  EXPECT_EQ(copy.parent_path(), fs::canonical(db().assets_dir()));
  EXPECT_TRUE(copy.filename().string().starts_with("icon-"));
  EXPECT_NE(*first, *second);
  // Replacing the icon does not delete the earlier copy, so both files remain.
  EXPECT_EQ(assets().size(), 2u);
  EXPECT_EQ(*db().presentation(page.id), (store::Presentation{*second, "velmora:cover:kept"}));
  EXPECT_EQ(db().get(page.id)->revision, 1);
  EXPECT_EQ(db().assets_dir(), dir / "notes.sqlite3.assets");
}

TEST_F(StoreImport, DeletedPageTouchesNothing) {
  const store::Note page = make("page");
  ASSERT_TRUE(db().delete_(page.id, 1));
  auto imported = db().import_icon(page.id, source("a.png", kPng));
  ASSERT_FALSE(imported);
  EXPECT_EQ(imported.error().message, "Note not found");
  EXPECT_FALSE(fs::exists(db().assets_dir()));
}

TEST_F(StoreImport, DatabaseFailureRemovesTheCopy) {
  const store::Note page = make("page");
  // A temporary trigger belongs to this connection alone. It makes the presentation insert fail
  // after the copy has been written, and its text becomes the error message.
  sql("CREATE TEMP TRIGGER refuse BEFORE INSERT ON note_presentation BEGIN SELECT RAISE(ABORT, 'refused'); "
      "END;");
  auto imported = db().import_cover(page.id, source("a.png", kPng));
  ASSERT_FALSE(imported);
  EXPECT_EQ(imported.error().message, "refused");
  EXPECT_TRUE(fs::is_directory(db().assets_dir()));
  EXPECT_TRUE(assets().empty());
}

TEST_F(StoreImport, PathThatIsNotUtf8FailsAndRemovesTheCopy) {
  // The byte E9 alone is not valid UTF-8, yet it can stand in a Linux file name. The assets folder
  // lies below it, so the copy succeeds but its path cannot be stored as text.
  const fs::path folder = dir / "caf\xe9";
  auto opened = store::Store::open(folder / "notes.sqlite3");
  ASSERT_TRUE(opened) << opened.error().message;
  auto page = opened->create("page", "");
  ASSERT_TRUE(page);
  auto imported = opened->import_icon(page->id, source("a.png", kPng));
  ASSERT_FALSE(imported);
  EXPECT_EQ(imported.error().message, "O caminho da imagem importada não é UTF-8 válido.");
  // is_empty throws for a missing folder, so this also shows that the folder had been created.
  EXPECT_TRUE(fs::is_empty(opened->assets_dir()));
  EXPECT_EQ(*opened->presentation(page->id), (store::Presentation{}));
}

}  // namespace
