#pragma once
// Registers the toolkit's components with the template registry so templates can carry them.
// Called once by the application (and by tests that instantiate templates).

namespace engine {
class ComponentRegistry;
namespace ui {
void RegisterComponents(ComponentRegistry& registry);
}
}  // namespace engine
