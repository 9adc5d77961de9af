// The editor's actions and their key bindings.
#include "src/block_editor.h"

namespace block_editor {

void init(gui::App&) {}

}  // namespace block_editor
