#pragma once
// Builds frames (data-type byte, total length, command, body) and hands them to the socket
// client.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/MemoryStream.h"

class ClientNet;
class NetMessage;

class MsgSender {
public:
    static constexpr uint8_t sign_data = 1;
    static constexpr uint8_t sign_auth = 2;
    static constexpr uint8_t sign_heart = 3;
    // The largest body whose total length still fits the 16-bit length field.
    static constexpr size_t MaxBody = 0xFFFF - 5;

    explicit MsgSender(std::shared_ptr<ClientNet> pClientNet) : clientNet(std::move(pClientNet)) {}

    void sendSimple(int16_t code);
    void sendSimple(int16_t code, int32_t v);
    void sendSimple(int16_t code, bool v);
    void sendID(int16_t code, int64_t id);
    void sendMsg(int16_t cmd, const NetMessage& msg);
    void sendMsg(int16_t cmd, const NetMessage& msg, uint8_t sign);
    void sendMsg(int16_t cmd, const engine::MemoryStream& body);
    void sendMsg(int16_t cmd, const engine::MemoryStream& body, uint8_t sign);

    // The frame bytes for a body. A body above MaxBody raises NetError: its length would not
    // fit the header and the peer would lose the frame boundaries.
    static std::vector<uint8_t> BuildFrame(int16_t cmd, const uint8_t* body, size_t length,
                                           uint8_t sign);

private:
    std::shared_ptr<ClientNet> clientNet;
};
