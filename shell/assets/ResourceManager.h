#pragma once
// Remote resources and data tables. Stand-in: the component only.

#include "engine/core/Component.h"

class ResourceManager : public engine::Component {
public:
    const char* TypeName() const override { return "ResourceManager"; }
    static inline engine::Ref<ResourceManager> Instance;
};
