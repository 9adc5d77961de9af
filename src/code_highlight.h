// Code blocks' languages and the highlighting cache of each code block.
#pragma once

#include <string>
#include <string_view>

namespace code_highlight {

// The canonical language name of a fence's info string ("text" when it names none we know).
std::string canonical(std::string_view info);
// What the language menu shows for a block's stored language.
std::string label(std::string_view language);

}  // namespace code_highlight
