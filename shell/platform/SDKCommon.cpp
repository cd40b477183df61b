/*
 * Forwards script calls to the native activity by method name, with arguments as a list of
 * strings. Nothing is kept between calls, and native answers are dropped.
 */
#include "shell/platform/SDKCommon.h"

#include "engine/native/Activity.h"

using engine::native::Activity;

void SDKCommon::Init() { Activity::call("Init"); }
void SDKCommon::Login() { Activity::call("Login"); }
void SDKCommon::Logout() { Activity::call("Logout"); }
// SDKCallback also calls this at quit, after the quit script has run or failed.
void SDKCommon::Release() { Activity::call("Release"); }
void SDKCommon::Exit() { Activity::call("Exit"); }
void SDKCommon::EnterPlatform() { Activity::call("EnterPlatform"); }

// The native method gets the values by position alone, so their order here must match what it
// expects. The same holds for the other calls with several values.
void SDKCommon::SetRoleData(const std::string& param1, const std::string& param2,
                            const std::string& param3, const std::string& param4,
                            const std::string& param5, const std::string& param6,
                            const std::string& param7, const std::string& param8) {
    Activity::call("SetRoleData", {param1, param2, param3, param4, param5, param6, param7, param8});
}

void SDKCommon::PayCommon(const std::string& param1, const std::string& param2,
                          const std::string& param3, const std::string& param4,
                          const std::string& param5, const std::string& param6) {
    Activity::call("PayCommon", {param1, param2, param3, param4, param5, param6});
}

void SDKCommon::TrackEvent(const std::string& param1, const std::string& param2,
                           const std::string& param3, const std::string& param4,
                           const std::string& param5) {
    Activity::call("TrackEvent", {param1, param2, param3, param4, param5});
}

// The empty body makes a script's call succeed without starting a payment, instead of raising an
// error.
void SDKCommon::Pay(const std::string&, const std::string&, const std::string&, const std::string&,
                    const std::string&, const std::string&, const std::string&, const std::string&,
                    const std::string&, const std::string&, const std::string&,
                    const std::string&) {}

// Does nothing either; the price is the one argument taken as a number.
void SDKCommon::ZJPay(const std::string&, const std::string&, float, const std::string&,
                      const std::string&) {}
