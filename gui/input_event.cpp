/*
 * Converts keystrokes between text and their modifier flags plus key. Parsing accepts several
 * spellings of a modifier, while unparse writes one, so "super-a" comes back as "cmd-a".
 */
#include "gui/input_event.h"

namespace gui {

Result<Keystroke> Keystroke::parse(std::string_view source) {
  Keystroke k;
  std::string_view rest = source;
  for (;;) {
    // Each round strips one modifier: "cmd--" loses "cmd-", and the remaining "-" has its dash at
    // 0, which ends the loop with "-" as the key.
    auto dash = rest.find('-');
    // A dash at the start is the key itself ("cmd--" binds the minus key).
    if (dash == std::string_view::npos || dash == 0) break;
    auto part = rest.substr(0, dash);
    if (part == "cmd" || part == "secondary" || part == "super" || part == "win") {
      k.modifiers.platform = true;
    } else if (part == "ctrl" || part == "control") {
      k.modifiers.control = true;
    } else if (part == "alt" || part == "option") {
      k.modifiers.alt = true;
    } else if (part == "shift") {
      k.modifiers.shift = true;
    } else if (part == "fn") {
      k.modifiers.function = true;
    } else {
      return fail("Unknown modifier \"" + std::string(part) + "\" in keystroke \"" + std::string(source) +
                  "\"");
    }
    rest.remove_prefix(dash + 1);
  }
  // Reached by empty input and by a trailing dash after a modifier, as in "cmd-".
  if (rest.empty()) return fail("Missing key in keystroke \"" + std::string(source) + "\"");
  k.key = std::string(rest);
  return k;
}

std::string Keystroke::unparse() const {
  std::string out;
  if (modifiers.control) out += "ctrl-";
  if (modifiers.alt) out += "alt-";
  if (modifiers.shift) out += "shift-";
  if (modifiers.platform) out += "cmd-";
  if (modifiers.function) out += "fn-";
  return out + key;
}

}  // namespace gui
