// The query files shipped with the grammars' packages, embedded at build time.
#pragma once

#include <string_view>
#include <vector>

namespace kit {

struct QueryFile {
  std::string_view language;
  std::string_view kind;  // "highlights", "injections" or "locals"
  std::string_view text;
};

// Every shipped query file, one row per language and kind.
const std::vector<QueryFile>& shipped_query_files();

}  // namespace kit
