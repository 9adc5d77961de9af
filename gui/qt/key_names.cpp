/*
 * Gives a Qt key code its keystroke name by trying ever more general rules: a fixed table, then
 * letters, digits and function keys by arithmetic, then the typed text. The order matters, because
 * a table entry such as "space" or "-" must win over the text the key produced.
 */
#include "gui/qt/key_names.h"

#include <array>
#include <utility>

namespace gui::qt {
namespace {

// Backtab is what Qt reports for Shift+Tab, so it shares the name "tab" and the modifiers tell
// them apart. Keep the count equal to the entries: a larger one would leave a null name under key
// code 0.
constexpr std::array<std::pair<int, const char*>, 27> kNamedKeys{{
    {Qt::Key_Return, "enter"},  {Qt::Key_Enter, "enter"},       {Qt::Key_Escape, "escape"},
    {Qt::Key_Tab, "tab"},       {Qt::Key_Backtab, "tab"},       {Qt::Key_Backspace, "backspace"},
    {Qt::Key_Delete, "delete"}, {Qt::Key_Insert, "insert"},     {Qt::Key_Space, "space"},
    {Qt::Key_Left, "left"},     {Qt::Key_Right, "right"},       {Qt::Key_Up, "up"},
    {Qt::Key_Down, "down"},     {Qt::Key_Home, "home"},         {Qt::Key_End, "end"},
    {Qt::Key_PageUp, "pageup"}, {Qt::Key_PageDown, "pagedown"}, {Qt::Key_Menu, "menu"},
    {Qt::Key_Minus, "-"},       {Qt::Key_Equal, "="},           {Qt::Key_Comma, ","},
    {Qt::Key_Period, "."},      {Qt::Key_Slash, "/"},           {Qt::Key_Semicolon, ";"},
    {Qt::Key_BracketLeft, "["}, {Qt::Key_BracketRight, "]"},    {Qt::Key_Backslash, "\\"},
}};

}  // namespace

std::optional<std::string> key_name(int qt_key, const std::string& text) {
  for (const auto& [key, name] : kNamedKeys)
    if (key == qt_key) return std::string(name);
  if (qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z)
    return std::string(1, static_cast<char>('a' + (qt_key - Qt::Key_A)));
  if (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9)
    return std::string(1, static_cast<char>('0' + (qt_key - Qt::Key_0)));
  // Key_F5 lies 4 after Key_F1, which gives "f5".
  if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F24) return "f" + std::to_string(qt_key - Qt::Key_F1 + 1);
  switch (qt_key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_unknown:
      return std::nullopt;
    default:
      break;
  }
  // Other printable keys (punctuation typed with Shift, accented letters) go by the text they type.
  if (qt_key >= 0x20 && qt_key < 0x110000 && qt_key != 0x7f && !text.empty()) {
    // With Ctrl held a key may type a control character, which would make an unusable name.
    if (text.size() == 1 && static_cast<unsigned char>(text[0]) < 0x20) return std::nullopt;
    return text;
  }
  return std::nullopt;
}

}  // namespace gui::qt
