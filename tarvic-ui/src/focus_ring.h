// Whether the user works with the keyboard: key handlers of menus, popovers, sliders and
// separators set it, pointer presses clear it, and keyboard focus rings are drawn only while set.
#pragma once

namespace tarvic_ui::focus_ring {

bool keyboard();
void set_keyboard(bool on);
// Clears the flag and says whether it was set.
bool take_keyboard();

}  // namespace tarvic_ui::focus_ring
