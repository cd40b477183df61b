#pragma once
// File utility component on the boot object.

#include "engine/core/Component.h"

class FileHelper : public engine::Component {
public:
    const char* TypeName() const override { return "FileHelper"; }
    static inline engine::Ref<FileHelper> Instance;
};
