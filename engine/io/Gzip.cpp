/*
 * Converts whole byte buffers to gzip streams and back with zlib. Compression runs as a single
 * deflate call into a buffer sized beforehand, whereas decompression loops over a small window and
 * appends piece by piece, since the inflated size isn't known in advance. Failures leave as
 * GzipError, and inflated output is held to MaxEntryBytes(), the limit shared with the zip reader.
 */
#include "engine/io/Gzip.h"

#include <zlib.h>

#include <string>

#include "engine/io/ZipReader.h"

namespace engine::io {

std::vector<uint8_t> GzipCompress(const uint8_t* data, size_t size) {
    z_stream zs{};
    // 15 is the largest window; adding 16 makes zlib write a gzip header and trailer instead of
    // its own wrapper.
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        throw GzipError("gzip: cannot start compression");
    // deflateBound gives the worst-case size, so one Z_FINISH call can reach Z_STREAM_END; any
    // other result counts as failure.
    std::vector<uint8_t> out(deflateBound(&zs, static_cast<uLong>(size)) + 32);
    zs.next_in = const_cast<Bytef*>(data);
    zs.avail_in = static_cast<uInt>(size);
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&zs, Z_FINISH);
    size_t produced = zs.total_out;
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) throw GzipError("gzip: compression failed");
    out.resize(produced);
    return out;
}

std::vector<uint8_t> GzipDecompress(const uint8_t* data, size_t size, size_t chunk) {
    z_stream zs{};
    if (inflateInit2(&zs, 15 + 16) != Z_OK) throw GzipError("gzip: cannot start decompression");
    std::vector<uint8_t> out;
    std::vector<uint8_t> buf(chunk ? chunk : 4096);
    zs.next_in = const_cast<Bytef*>(data);
    zs.avail_in = static_cast<uInt>(size);
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        zs.next_out = buf.data();
        zs.avail_out = static_cast<uInt>(buf.size());
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            std::string msg = zs.msg ? zs.msg : "damaged stream";
            inflateEnd(&zs);
            // Z_BUF_ERROR means no progress was possible: the input ran out before the stream's
            // end mark.
            if (rc == Z_BUF_ERROR) msg = "unexpected end of stream";
            throw GzipError("gzip: " + msg);
        }
        // With a 4096-byte window, 10000 inflated bytes arrive as 4096, 4096 and 1808 (4096 - 2288
        // unused).
        size_t got = buf.size() - zs.avail_out;
        // Tested before appending, so `out` never grows past the limit, however far a small input
        // expands.
        if (out.size() + got > MaxEntryBytes()) {
            inflateEnd(&zs);
            throw GzipError("gzip: the stream inflates to more than " +
                            std::to_string(MaxEntryBytes()) +
                            " bytes, over the limit of one archive entry");
        }
        out.insert(out.end(), buf.data(), buf.data() + got);
    }
    inflateEnd(&zs);
    return out;
}

}  // namespace engine::io
