#pragma once

// The system clipboard with several representations of one item, each under its MIME type.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gui::qt {

// (MIME type, bytes), in the order the writer prefers them.
using MimeEntries = std::vector<std::pair<std::string, std::string>>;

// Replaces the clipboard's contents with all entries at once; true when the system clipboard now
// holds them (on X11: this program owns the selection).
bool write_clipboard(const MimeEntries& entries);

// Every representation on the clipboard; text types are repaired to valid UTF-8 on the way in.
MimeEntries read_clipboard();

// One representation as the owner sends it (plain text and HTML decoded to UTF-8 by Qt, not yet
// repaired), or none when the clipboard does not offer `mime`. Only that format is transferred.
std::optional<std::string> read_clipboard_entry(const std::string& mime);

}  // namespace gui::qt
