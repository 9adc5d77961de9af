// The reply writer's JSON text against the library's own compact dump of the same values.
#include "src/json_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {
using json_text::Json;

std::string library_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

TEST(JsonText, StringsAreEscapedAsTheLibraryWritesThem) {
  std::string every_control;
  for (char c = 0; c < 0x20; ++c) every_control.push_back(c);
  const std::string cases[] = {
      "",
      "plain words",
      "quote \" backslash \\ slash / and delete \x7f",
      every_control,
      "linha\nnova\r\ttab\b\f",
      "acentuação, emoji 😀 and CJK 漢字",
      // Ill-formed UTF-8: a lone continuation, a truncated sequence, an overlong form, a surrogate, bytes
      // that never start a character, and a valid character right after each.
      "a\x80"
      "b",
      "\xc3",
      "x\xe2\x82",
      "\xc0\xaf ok",
      "\xed\xa0\x80 é",
      "\xff\xfe\"",
      // Long ASCII runs around a bad byte, a character across an eight-byte boundary, a cut sequence
      // at the very end.
      std::string(13, 'a') + "\xff" + std::string(9, 'b'),
      std::string(7, 'a') + "é" + std::string(8, 'c'),
      std::string(16, 'd') + "\xf0\x9f\x98",
  };
  std::vector<std::string> all(std::begin(cases), std::end(cases));
  // Every byte that needs an escape at every place of two eight-byte words, after a borrow-prone
  // byte: the scan reads words and must find the first such byte exactly.
  for (const char special : {'"', '\\', '\n', '\x01', '\x1f'})
    for (size_t at = 0; at < 17; ++at) {
      std::string text(17, 'a');
      text[at] = special;
      if (at + 1 < text.size()) text[at + 1] = '!';
      if (at > 0) text[at - 1] = '\x20';
      all.push_back(text);
    }
  // Every lead byte with a second byte on each edge of the ranges that tell well-formed sequences
  // from overlong forms, surrogates and code points past U+10FFFF.
  for (int lead = 0x80; lead <= 0xFF; ++lead)
    for (const int second : {0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0})
      all.push_back(std::string("ab") + static_cast<char>(lead) + static_cast<char>(second) + "\x80\x80z");
  for (const std::string& text : all) {
    std::string out = "prefix:";
    json_text::append_string(out, text);
    EXPECT_EQ(out, "prefix:" + library_text(Json(text))) << testing::PrintToString(text);
  }
}

TEST(JsonText, ValuesAndNumbersAreAppendedAsTheLibraryWritesThem) {
  const Json tree = Json::parse(R"({"z":1,"a":[true,null,-2,3.5,"s",{"k":[]}],"m":{},"e":1e300})");
  std::string out = "[";
  json_text::append(out, tree);
  EXPECT_EQ(out, "[" + library_text(tree));

  const int64_t signed_cases[] = {0, -1, 42, std::numeric_limits<int64_t>::min(),
                                  std::numeric_limits<int64_t>::max()};
  for (const int64_t value : signed_cases) {
    std::string text;
    json_text::append_integer(text, value);
    EXPECT_EQ(text, library_text(Json(value)));
  }
  const uint64_t unsigned_cases[] = {0, 7, std::numeric_limits<uint64_t>::max()};
  for (const uint64_t value : unsigned_cases) {
    std::string text;
    json_text::append_unsigned(text, value);
    EXPECT_EQ(text, library_text(Json(value)));
  }
}

}  // namespace
