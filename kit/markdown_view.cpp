#include "kit/markdown_view.h"

#include "gui/div.h"
#include "gui/text.h"

namespace kit::markdown_view {

gui::AnyElement markdown_view(std::string id, std::string_view source, const MarkdownStyle& style) {
  // Until the Markdown layout lands, the source shows as it is.
  return gui::AnyElement(
      gui::div().id(std::move(id)).w_full().text_size(style.base_size).child(gui::text(std::string(source))));
}

}  // namespace kit::markdown_view
