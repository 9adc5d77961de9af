#pragma once

// Names of Qt keys in the framework's keystroke notation ("enter", "backspace", "a", "f5").

#include <Qt>
#include <optional>
#include <string>

namespace gui::qt {

// The key's name, or none for a key that takes no part in keystrokes (a lone modifier, an unknown key).
// Letters are lower case whatever the Shift state; `text` is what the key typed, used for symbols.
std::optional<std::string> key_name(int qt_key, const std::string& text);

}  // namespace gui::qt
