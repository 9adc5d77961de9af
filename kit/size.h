// The ready-made views' size value: how large a control is drawn.
#pragma once

namespace kit {

enum class Size { XSmall, Small, Medium, Large };

}  // namespace kit
