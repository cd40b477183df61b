/*
 * Forwards payment set-up and start to the native activity and drops its answers.
 */
#include "shell/platform/PayUtil.h"

#include "engine/native/Activity.h"

void PayUtil::Init(const std::string& id) { engine::native::Activity::call("InitPay", {id}); }

void PayUtil::Pay(const std::string& id, const std::string& info) {
    engine::native::Activity::call("StartPay", {id, info});
}
