#pragma once

// The system clipboard with several representations of one item, each under its MIME type.

#include <string>
#include <utility>
#include <vector>

namespace gui::qt {

// (MIME type, bytes), in the order the writer prefers them.
using MimeEntries = std::vector<std::pair<std::string, std::string>>;

// Replaces the clipboard's contents with all entries at once.
void write_clipboard(const MimeEntries& entries);

// Every representation on the clipboard; text types are repaired to valid UTF-8 on the way in.
MimeEntries read_clipboard();

}  // namespace gui::qt
