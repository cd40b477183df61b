#pragma once
// Registers AudioSource and AudioListener with the template registry, so that templates may
// carry them ({"type": "AudioSource", "clip": "audio/main", "loop": true, "volume": 0.5}).
// Called once by the application (and by tests that instantiate such templates).

namespace engine {
class ComponentRegistry;
namespace audio {
void RegisterComponents(ComponentRegistry& registry);
}
}  // namespace engine
