#include "shell/net/NetUtil.h"

#include <sys/socket.h>
#include <unistd.h>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <regex>

#include "engine/core/Log.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Net};
}  // namespace

bool NetUtil::IsIPAddress(const std::string& data) {
    static const std::regex pattern(R"(\b\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3}\b)");
    return std::regex_search(data, pattern);
}

std::string NetUtil::GetIPv6(const std::string& host) { return host + "&&ipv4"; }

void NetUtil::GetIPType(const std::string& serverIp, std::string& newServerIp, ADDRESSFAM& IPType) {
    newServerIp = serverIp;
    IPType = ADDRESSFAM::IPv4;
    try {
        std::string answer = GetIPv6(serverIp);
        size_t sep = answer.find("&&");
        if (sep != std::string::npos &&
            answer.substr(sep + 2, answer.find("&&", sep + 2) - sep - 2) == "ipv6") {
            newServerIp = answer.substr(0, sep);
            IPType = ADDRESSFAM::IPv6;
        }
    } catch (const std::exception& e) {
        kLog.Error("GetIPv6 error: {}", e.what());
    }
}

bool NetUtil::SupportsIPv6() {
    static const bool supported = [] {
        // Opening a socket is enough to probe for support; nothing is connected. The first answer
        // is kept for the life of the process.
        int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
        if (fd < 0) return false;
        ::close(fd);
        return true;
    }();
    return supported;
}

std::optional<std::string> NetUtil::GetIPAddress(const std::string& hostName, ADDRESSFAM AF) {
    if ((AF == ADDRESSFAM::IPv6 && !SupportsIPv6()) || hostName.empty()) return std::nullopt;
    try {
        asio::io_context io;
        asio::ip::tcp::resolver resolver(io);
        // Both families are asked for and the answer filtered: asked for one family alone,
        // a name without an address of it fails the look-up as if the name did not exist.
        auto results = resolver.resolve(hostName, "", asio::ip::resolver_base::flags());
        std::string last;
        for (const auto& entry : results) {
            auto addr = entry.endpoint().address();
            // v6 look-ups may answer v4-mapped addresses; those do not belong to the family.
            if (AF == ADDRESSFAM::IPv6 ? (addr.is_v6() && !addr.to_v6().is_v4_mapped())
                                       : addr.is_v4())
                last = addr.to_string();
        }
        return last;
    } catch (const std::exception& e) {
        kLog.Error("GetIPAddress error: {}", e.what());
        return std::string();
    }
}
