/*
 * Turns a command number and a body into one frame and passes it to the socket client. The
 * sendSimple and sendID forms write their value into a fresh NetMessage first, the other forms
 * take a ready body, and all of them end in the sendMsg that takes a stream and a sign. That one
 * frames the stream's whole buffer without looking at its position.
 */
#include "shell/net/MsgSender.h"

#include <cstring>
#include <string>

#include "shell/env/Logger.h"
#include "shell/net/ClientNet.h"
#include "shell/net/NetMessage.h"

std::vector<uint8_t> MsgSender::BuildFrame(int16_t cmd, const uint8_t* body, size_t length,
                                           uint8_t sign) {
    if (length > MaxBody)
        throw NetError("message body of " + std::to_string(length) +
                       " bytes does not fit one frame (at most " + std::to_string(MaxBody) + ")");
    std::vector<uint8_t> frame(5 + length);
    // The length counts the 5 header bytes too, so a 3-byte body gives 8. The check above keeps
    // the sum within 65535, so the cast loses nothing.
    uint16_t total = static_cast<uint16_t>(length + 5);
    // Unsigned, so the shifts below work on the plain bit pattern: -2 becomes 0xFFFE and goes out
    // as FF, FE.
    uint16_t command = static_cast<uint16_t>(cmd);
    frame[0] = sign;
    frame[1] = static_cast<uint8_t>(total >> 8);
    frame[2] = static_cast<uint8_t>(total);
    frame[3] = static_cast<uint8_t>(command >> 8);
    frame[4] = static_cast<uint8_t>(command);
    // An empty body may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (length) std::memcpy(frame.data() + 5, body, length);
    return frame;
}

void MsgSender::sendSimple(int16_t code) { sendMsg(code, NetMessage()); }

void MsgSender::sendSimple(int16_t code, int32_t v) {
    NetMessage msg;
    msg.WriteInt(v);
    sendMsg(code, msg);
}

void MsgSender::sendSimple(int16_t code, bool v) {
    NetMessage msg;
    msg.WriteBool(v);
    sendMsg(code, msg);
}

void MsgSender::sendID(int16_t code, int64_t id) {
    NetMessage msg;
    msg.WriteLong(id);
    sendMsg(code, msg);
}

void MsgSender::sendMsg(int16_t cmd, const NetMessage& msg) {
    sendMsg(cmd, *msg.memStream(), sign_data);
}

void MsgSender::sendMsg(int16_t cmd, const NetMessage& msg, uint8_t sign) {
    sendMsg(cmd, *msg.memStream(), sign);
}

void MsgSender::sendMsg(int16_t cmd, const engine::MemoryStream& body) {
    sendMsg(cmd, body, sign_data);
}

void MsgSender::sendMsg(int16_t cmd, const engine::MemoryStream& body, uint8_t sign) {
    const auto& bytes = body.buffer();
    // The result is not examined: a refused frame is lost, and a refusal for want of a
    // connection has recorded a disconnect already.
    clientNet->C2S(BuildFrame(cmd, bytes.data(), bytes.size(), sign));
    if (Logger::enable)
        Logger::Log("sendMsg cmd=" + std::to_string(cmd) +
                    ",body.Length=" + std::to_string(bytes.size()));
}
