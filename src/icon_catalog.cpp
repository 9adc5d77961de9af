/*
 * Serves two lists built from embedded data, each made on the first call and then shared for the
 * life of the process. Emoji rows are parsed from JSON, and a malformed row ends the process
 * rather than leaving a partial catalogue. Keywords are folded while loading, so a query must go
 * through the same folding to match them.
 */
#include "src/icon_catalog.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>

#include "base/text_case.h"

namespace icon_catalog {

// Compiled in from the generated catalogue source.
namespace embedded {
std::string_view emoji_json();
// The path list keeps views into this text, so it must stay in memory unchanged.
std::string_view icon_paths();
}  // namespace embedded

namespace {

constexpr std::string_view CATALOG_DEFECT_MESSAGE = "embedded emoji catalog";

// The second byte of the two-byte UTF-8 forms (lead byte 0xC3) of the lower-case letters that fold to
// a plain ASCII letter, and that letter.
char plain_letter(unsigned char continuation) {
  switch (continuation) {
    case 0xA0:  // à
    case 0xA1:  // á
    case 0xA2:  // â
    case 0xA3:  // ã
      return 'a';
    case 0xA7:  // ç
      return 'c';
    case 0xA9:  // é
    case 0xAA:  // ê
      return 'e';
    case 0xAD:  // í
      return 'i';
    case 0xB3:  // ó
    case 0xB4:  // ô
    case 0xB5:  // õ
      return 'o';
    case 0xBA:  // ú
    case 0xBC:  // ü
      return 'u';
    default:
      // Zero means no replacement, and the caller then copies both bytes of the letter unchanged.
      return 0;
  }
}

[[noreturn]] void catalog_defect(const char* detail) {
  std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(CATALOG_DEFECT_MESSAGE.size()),
               CATALOG_DEFECT_MESSAGE.data(), detail);
  std::abort();
}

std::vector<Emoji> load_emojis() {
  std::vector<Emoji> entries;
  try {
    const auto catalog = nlohmann::json::parse(embedded::emoji_json());
    entries.reserve(catalog.size());
    for (const auto& row : catalog) {
      // A missing key or a wrong type throws here and ends in catalog_defect.
      Emoji entry{
          .value = row.at("value").get<std::string>(),
          .name = row.at("name").get<std::string>(),
          .search = fold(row.at("search").get<std::string>()),
          .category = row.at("category").get<unsigned>(),
          .tone = row.at("tone").get<unsigned>(),
      };
      entries.push_back(std::move(entry));
    }
  } catch (const nlohmann::json::exception& e) {
    catalog_defect(e.what());
  }
  return entries;
}

std::vector<std::string_view> load_icon_paths() {
  std::vector<std::string_view> paths;
  std::string_view rest = embedded::icon_paths();
  // "a\nb\n" gives "a" and "b": the closing line feed adds no empty entry, and a last line without
  // one is still taken.
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    paths.push_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return paths;
}

}  // namespace

const std::vector<Emoji>& emojis() {
  static const std::vector<Emoji> catalog = load_emojis();
  return catalog;
}

const std::vector<std::string_view>& icon_paths() {
  static const std::vector<std::string_view> paths = load_icon_paths();
  return paths;
}

std::string fold(std::string_view text) {
  std::string lower = text_case::to_lower(text);
  std::string out;
  out.reserve(lower.size());
  for (size_t i = 0; i < lower.size(); ++i) {
    const auto byte = static_cast<unsigned char>(lower[i]);
    // Lower-casing comes first, so the table needs no capitals: "Ação" becomes "ação", then A7
    // after C3 gives "c", A3 gives "a", and the result is "acao".
    if (byte == 0xC3 && i + 1 < lower.size()) {
      if (char plain = plain_letter(static_cast<unsigned char>(lower[i + 1]))) {
        out.push_back(plain);
        ++i;
        continue;
      }
    }
    out.push_back(lower[i]);
  }
  return out;
}

}  // namespace icon_catalog
