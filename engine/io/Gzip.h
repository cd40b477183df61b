#pragma once
// GZIP streams (zlib).

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace engine::io {

struct GzipError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The GZIP stream of `data` at zlib's default level.
std::vector<uint8_t> GzipCompress(const uint8_t* data, size_t size);
inline std::vector<uint8_t> GzipCompress(const std::vector<uint8_t>& data) {
    return GzipCompress(data.data(), data.size());
}
// The content of a GZIP stream, read in pieces of `chunk` bytes; throws GzipError when the
// stream is damaged or cut short.
std::vector<uint8_t> GzipDecompress(const uint8_t* data, size_t size, size_t chunk = 4096);
inline std::vector<uint8_t> GzipDecompress(const std::vector<uint8_t>& data) {
    return GzipDecompress(data.data(), data.size());
}

}  // namespace engine::io
