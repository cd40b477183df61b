#pragma once
// One received message: its command number and its own copy of the body bytes. Built on the
// receive thread and never changed afterwards.

#include <cstdint>
#include <memory>
#include <vector>

#include "shell/net/MemoryStream.h"

class MessageBody {
public:
    MessageBody(int16_t cmd, std::vector<uint8_t> bytes) : _cmd(cmd), _bytes(std::move(bytes)) {}

    int16_t getCmd() const { return _cmd; }
    const std::vector<uint8_t>& getBytes() const { return _bytes; }
    // A fresh fixed-size read stream at position 0. It works on its own copy, so writing through
    // one stream can never change the record or another stream of it.
    std::shared_ptr<MemoryStream> getMs() const { return std::make_shared<MemoryStream>(_bytes); }
    // The dispatcher's one-time hand-over: the record is consumed and its bytes move into the
    // stream without a copy.
    std::shared_ptr<MemoryStream> TakeMs() { return std::make_shared<MemoryStream>(std::move(_bytes)); }

private:
    int16_t _cmd;
    std::vector<uint8_t> _bytes;
};
