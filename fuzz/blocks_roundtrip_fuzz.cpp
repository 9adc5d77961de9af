// Reading any bytes into blocks and writing them back unchanged must give the same bytes; writing
// every block from its model and reading that again must not fail either.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "src/blocks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  blocks::Document doc = blocks::Document::parse(input);
  if (doc.blocks.empty() || doc.markdown() != input) std::abort();
  for (blocks::Block& block : doc.blocks) block.invalidate();
  const std::string rewritten = doc.markdown();
  if (blocks::Document::parse(rewritten).markdown() != rewritten) std::abort();
  return 0;
}
