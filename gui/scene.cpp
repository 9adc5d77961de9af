#include "gui/scene.h"

namespace gui {

void Scene::clear() {
  primitives_.clear();
  elements_.clear();
}

}  // namespace gui
