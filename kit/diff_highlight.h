// Diff text has no grammar package; its lines are styled by their kind instead: file headers,
// hunk headers, added and removed lines.
#pragma once

#include <string_view>
#include <vector>

#include "kit/syntax_highlighter.h"

namespace kit {

// The capture name a diff line is styled as, "" for a context line: "---"/"+++"/"diff "/"index "
// headers are title, "@@" hunk headers keyword, "+" lines string, "-" lines variable.special and
// "\" remarks comment.
std::string_view diff_line_capture(std::string_view line);

// The styled runs of the lines of `text` that meet `range`, clipped to it.
std::vector<HighlightRun> diff_styles(std::string_view text, ByteRange range, const HighlightTheme& theme);

}  // namespace kit
