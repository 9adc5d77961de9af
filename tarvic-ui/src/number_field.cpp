/*
 * Attaches a documentation string to the actions that step a number field or jump to its bounds.
 */
#include "tarvic-ui/src/number_field.h"

namespace tarvic_ui::number_field {

GUI_REGISTER_ACTION_DOC(StepUp, "`↑` — soma um [`PASSO`].");
GUI_REGISTER_ACTION_DOC(StepDown, "`↓` — subtrai um [`PASSO`].");
GUI_REGISTER_ACTION_DOC(StepUpLarge, "`shift`+`↑` — soma um [`PASSO_GRANDE`].");
GUI_REGISTER_ACTION_DOC(StepDownLarge, "`shift`+`↓` — subtrai um [`PASSO_GRANDE`].");
GUI_REGISTER_ACTION_DOC(StepUpSmall, "`alt`+`↑` — soma um [`PASSO_PEQUENO`].");
GUI_REGISTER_ACTION_DOC(StepDownSmall, "`alt`+`↓` — subtrai um [`PASSO_PEQUENO`].");
GUI_REGISTER_ACTION_DOC(JumpToMax, "`End` — vai pro máximo, se ele existir.");
GUI_REGISTER_ACTION_DOC(JumpToMin, "`Home` — vai pro mínimo, se ele existir.");

// The empty body is enough: a reference to this symbol makes the linker take this object file, and
// with it the registrations above.
void ensure_registered() {}

}  // namespace tarvic_ui::number_field
