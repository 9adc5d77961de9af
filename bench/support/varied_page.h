// A page of varied Markdown for the benchmarks that open, reload or edit realistic pages.
#pragma once

#include <cstddef>
#include <string>

namespace bench {

// About `bytes` of varied Markdown: headings, paragraphs with inline styles, lists, quotes and code;
// `variant` changes every paragraph's text.
std::string varied_page(std::size_t bytes, int variant);

}  // namespace bench
