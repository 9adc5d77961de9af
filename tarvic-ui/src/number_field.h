// The keyboard actions of a number-entry field: step up and down (normal, large, small) and jump
// to the bounds. They are registered with their documentation; no binding names them.
#pragma once

#include <string_view>

#include "gui/action.h"

namespace tarvic_ui::number_field {

#define TARVIC_NUMBER_FIELD_ACTION(Name)                                       \
  struct Name : gui::UnitAction<Name> {                                        \
    static constexpr std::string_view NAME = "tarvic_ui_number_field::" #Name; \
  };

TARVIC_NUMBER_FIELD_ACTION(StepUp)
TARVIC_NUMBER_FIELD_ACTION(StepDown)
TARVIC_NUMBER_FIELD_ACTION(StepUpLarge)
TARVIC_NUMBER_FIELD_ACTION(StepDownLarge)
TARVIC_NUMBER_FIELD_ACTION(StepUpSmall)
TARVIC_NUMBER_FIELD_ACTION(StepDownSmall)
TARVIC_NUMBER_FIELD_ACTION(JumpToMax)
TARVIC_NUMBER_FIELD_ACTION(JumpToMin)

#undef TARVIC_NUMBER_FIELD_ACTION

// Referenced by the library so that the registrations are linked in.
void ensure_registered();

}  // namespace tarvic_ui::number_field
