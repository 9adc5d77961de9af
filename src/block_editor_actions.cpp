// The editor's actions and their key bindings.
#include <vector>

#include "input/actions.h"
#include "src/block_editor.h"

namespace block_editor {

// Declares the editor's formatting, plain-paste and select-document actions and ties them,
// together with the input's own Copy, Cut and Paste, to keys. A binding applies within one key
// context, so a chord meant for both a block's input and the editor around it is listed twice. The
// list reaches the app through init, which binds it in one call.
GUI_REGISTER_ACTION(FormatBold);
GUI_REGISTER_ACTION(FormatItalic);
GUI_REGISTER_ACTION(FormatUnderline);
GUI_REGISTER_ACTION(FormatCode);
GUI_REGISTER_ACTION(PastePlain);
GUI_REGISTER_ACTION(SelectDocument);

// Select-all and copy are bound in both contexts; cut and the two pastes only in kKeyContext, the
// formatting chords only in kInputKeyContext.
std::vector<gui::KeyBinding> key_bindings() {
  using input::state::Copy;
  using input::state::Cut;
  using input::state::Paste;
  // Inside a block's input these win over the input's own bindings and the window's, being deeper.
  return {
      gui::KeyBinding("cmd-a", SelectDocument(), kInputKeyContext),
      gui::KeyBinding("ctrl-a", SelectDocument(), kInputKeyContext),
      gui::KeyBinding("cmd-a", SelectDocument(), kKeyContext),
      gui::KeyBinding("ctrl-a", SelectDocument(), kKeyContext),
      gui::KeyBinding("cmd-c", Copy(), kInputKeyContext),
      gui::KeyBinding("ctrl-c", Copy(), kInputKeyContext),
      gui::KeyBinding("cmd-c", Copy(), kKeyContext),
      gui::KeyBinding("ctrl-c", Copy(), kKeyContext),
      gui::KeyBinding("cmd-x", Cut(), kKeyContext),
      gui::KeyBinding("ctrl-x", Cut(), kKeyContext),
      gui::KeyBinding("cmd-v", Paste(), kKeyContext),
      gui::KeyBinding("ctrl-v", Paste(), kKeyContext),
      gui::KeyBinding("cmd-shift-v", PastePlain(), kKeyContext),
      gui::KeyBinding("ctrl-shift-v", PastePlain(), kKeyContext),
      gui::KeyBinding("cmd-b", FormatBold(), kInputKeyContext),
      gui::KeyBinding("cmd-i", FormatItalic(), kInputKeyContext),
      gui::KeyBinding("cmd-u", FormatUnderline(), kInputKeyContext),
      gui::KeyBinding("cmd-e", FormatCode(), kInputKeyContext),
  };
}

void init(gui::App& app) {
  app.bind_keys(key_bindings());
}

}  // namespace block_editor
