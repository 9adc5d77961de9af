#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "src/store.h"
#include "tests/common/temp_dir.h"

namespace bench {

// A database of 10,000 pages in a temporary folder: 1,000 roots, half of them in 20 groups, the rest
// nested up to four levels deep, every fifth page with an icon, every third with a manual position.
class Corpus {
 public:
  static constexpr int kPages = 10'000;
  static constexpr int kGroups = 20;
  static constexpr int kRootPages = 1'000;
  static constexpr int kMaxDepth = 4;

  // `cover`, when given, goes with every icon.
  explicit Corpus(std::optional<std::string> cover = std::nullopt);

  std::filesystem::path path() const { return folder_.path() / "notes.sqlite3"; }
  store::Store& db() { return *store_; }
  // Page ids in the order they were made.
  const std::vector<std::string>& ids() const { return ids_; }

 private:
  void fill(const std::optional<std::string>& cover);

  testing_support::TempDir folder_;  // declared first, so that the store closes before its folder goes
  std::optional<store::Store> store_;
  std::vector<std::string> ids_;
};

}  // namespace bench
