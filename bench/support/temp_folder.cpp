/*
 * Creates a uniquely named folder on construction and removes it with its contents on destruction.
 */
#include "bench/support/temp_folder.h"

#include <stdlib.h>

#include <string>
#include <system_error>

#include "bench/support/fatal.h"

namespace bench {

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "velmora-bench-XXXXXX").string();
  // mkdtemp rewrites the pattern in place, so it holds the real path only afterwards.
  if (!mkdtemp(pattern.data())) fatal("mkdtemp");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace bench
