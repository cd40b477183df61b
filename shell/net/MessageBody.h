#pragma once
// One received message: its command number and its body bytes. Built on the receive thread and
// never changed afterwards. The bodies of one network read share one immutable block, so that a
// read of many small frames costs one allocation rather than one per frame; a short body made
// on its own is kept inside the record.

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "engine/core/MemoryStream.h"

class MessageBody {
public:
    using Block = std::shared_ptr<const std::vector<uint8_t>>;
    // Bodies up to this size are kept inside the record, in the room of the block pointer: no
    // allocation for a short message, and no record larger for it.
    static constexpr size_t kInline = sizeof(Block);

    // Keeps a copy of `bytes`.
    MessageBody(int16_t cmd, std::span<const uint8_t> bytes)
        : _cmd(cmd),
          _inline(bytes.size() <= kInline),
          _length(static_cast<uint32_t>(bytes.size())) {
        if (_inline) {
            if (!bytes.empty()) std::memcpy(_small, bytes.data(), bytes.size());
        } else {
            new (&_block)
                Block(std::make_shared<const std::vector<uint8_t>>(bytes.begin(), bytes.end()));
        }
    }
    MessageBody(int16_t cmd, const std::vector<uint8_t>& bytes)
        : MessageBody(cmd, std::span<const uint8_t>(bytes)) {}
    MessageBody(int16_t cmd, std::vector<uint8_t>&& bytes)
        : _cmd(cmd),
          _inline(bytes.size() <= kInline),
          _length(static_cast<uint32_t>(bytes.size())) {
        if (_inline) {
            if (!bytes.empty()) std::memcpy(_small, bytes.data(), bytes.size());
        } else {
            new (&_block) Block(std::make_shared<const std::vector<uint8_t>>(std::move(bytes)));
        }
    }
    // The body is `length` bytes at `offset` of a block that nobody changes any more.
    MessageBody(int16_t cmd, Block block, uint32_t offset, uint32_t length)
        : _cmd(cmd), _offset(offset), _length(length) {
        new (&_block) Block(std::move(block));
    }
    MessageBody(const MessageBody& o)
        : _cmd(o._cmd), _inline(o._inline), _offset(o._offset), _length(o._length) {
        if (_inline) std::memcpy(_small, o._small, kInline);
        else new (&_block) Block(o._block);
    }
    MessageBody(MessageBody&& o) noexcept
        : _cmd(o._cmd), _inline(o._inline), _offset(o._offset), _length(o._length) {
        if (_inline) std::memcpy(_small, o._small, kInline);
        else new (&_block) Block(std::move(o._block));
    }
    MessageBody& operator=(const MessageBody& o) {
        if (this != &o) {
            MessageBody copy(o);
            *this = std::move(copy);
        }
        return *this;
    }
    MessageBody& operator=(MessageBody&& o) noexcept {
        if (this != &o) {
            this->~MessageBody();
            new (this) MessageBody(std::move(o));
        }
        return *this;
    }
    ~MessageBody() {
        if (!_inline) _block.~Block();
    }

    int16_t getCmd() const { return _cmd; }
    uint32_t offset() const { return _offset; }
    uint32_t length() const { return _length; }
    std::span<const uint8_t> bytes() const {
        if (_inline) return {_small, _length};
        return {_block->data() + _offset, _length};
    }
    std::vector<uint8_t> getBytes() const { return {bytes().begin(), bytes().end()}; }
    // A fresh fixed-size read stream at position 0 over its own copy: writing through one
    // stream never changes the record or another stream of it.
    std::shared_ptr<engine::MemoryStream> getMs() const {
        auto ms = std::make_shared<engine::MemoryStream>(getBytes());
        ms->SetFixedSize(true);
        return ms;
    }

private:
    int16_t _cmd;
    bool _inline = false;  // the body is in _small, not in _block
    uint32_t _offset = 0;
    uint32_t _length;
    union {
        Block _block;
        uint8_t _small[kInline];
    };
};
