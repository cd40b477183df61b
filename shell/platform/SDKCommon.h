#pragma once
// The scripts' calls into the native SDK. Each one calls the method of the same role on the
// current activity; a missing or failing native method throws engine::native::NativeError,
// which reaches the calling script as a Lua error.

#include <string>

class SDKCommon {
public:
    static void Init();
    static void Login();
    static void Logout();
    static void Release();
    static void Exit();
    static void EnterPlatform();
    static void SetRoleData(const std::string& param1, const std::string& param2,
                            const std::string& param3, const std::string& param4,
                            const std::string& param5, const std::string& param6,
                            const std::string& param7, const std::string& param8);
    static void PayCommon(const std::string& param1, const std::string& param2,
                          const std::string& param3, const std::string& param4,
                          const std::string& param5, const std::string& param6);
    static void TrackEvent(const std::string& param1, const std::string& param2,
                           const std::string& param3, const std::string& param4,
                           const std::string& param5);
    // Older payment entry points: the scripts still call them, the native side has none.
    static void Pay(const std::string& id, const std::string& name, const std::string& desc,
                    const std::string& price, const std::string& count, const std::string& type,
                    const std::string& roleId, const std::string& coinName,
                    const std::string& coinRate, const std::string& roleName,
                    const std::string& zoneId, const std::string& partyName);
    static void ZJPay(const std::string& id, const std::string& name, float price,
                      const std::string& extend, const std::string& callbackUrl);
};
