#pragma once
// Address helpers of the connect step.

#include <optional>
#include <string>

class NetUtil {
public:
    enum class ADDRESSFAM { IPv4 = 0, IPv6 = 1 };

    // True when the text contains a dotted-quad of one to three digits per part.
    static bool IsIPAddress(const std::string& data);
    // The platform's answer "address&&kind" for `host`; here always IPv4.
    static std::string GetIPv6(const std::string& host);
    static void GetIPType(const std::string& serverIp, std::string& newServerIp,
                          ADDRESSFAM& IPType);
    // Null when IPv6 is asked for and unsupported, or the name is empty; otherwise the last
    // address of that family in the DNS answer, or "" when there is none or the lookup fails.
    static std::optional<std::string> GetIPAddress(const std::string& hostName, ADDRESSFAM AF);
    static bool SupportsIPv6();
};
