#pragma once
// Payment set-up and start on the native side; failures throw engine::native::NativeError.

#include <string>

class PayUtil {
public:
    static void Init(const std::string& id);
    static void Pay(const std::string& id, const std::string& info);
};
