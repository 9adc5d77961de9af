#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "input/rope.h"

// The editing actions of the text input decide which range to replace with what; these are the ranges
// and texts that are not plain character steps.
namespace input::editing {

// From the start of the caret's logical line to the caret; one byte earlier when the caret already is
// at a line start other than 0, so that the line feed before it goes.
Range to_beginning_of_line(const rope::Rope& text, size_t caret, bool single_line);
// From the caret to the end of its logical line; one byte further when the caret already is there, so
// that the following line feed goes.
Range to_end_of_line(const rope::Rope& text, size_t caret, bool single_line);
// What a single-line field inserts from pasted text: the text without its line feeds (carriage returns
// stay).
std::string single_line_paste(std::string_view text);

}  // namespace input::editing
