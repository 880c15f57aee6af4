/*
 * Packs bytes into gzip streams with zlib: one function takes a buffer held whole in memory and
 * packs it in a single call, the other feeds a run of zeros piece by piece. Each call has a
 * z_stream of its own, so nothing but the constant block of zeros is shared between calls.
 */
#include "kit/gzip.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace kit {

std::vector<std::uint8_t> gzip(std::span<const std::uint8_t> plain)
{
    z_stream z{};
    // 31 is 15 + 16: the largest window, with the 16 asking for a gzip wrapper.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // deflateBound covers the worst case, so the single Z_FINISH call below has room to reach
    // Z_STREAM_END.
    std::vector<std::uint8_t> out(deflateBound(&z, static_cast<uLong>(plain.size())) + 32);
    z.next_in = const_cast<Bytef*>(plain.data());
    z.avail_in = static_cast<uInt>(plain.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    const auto written = z.total_out;
    deflateEnd(&z);
    if (rc != Z_STREAM_END)
        throw std::runtime_error("deflate did not finish");
    out.resize(written);
    return out;
}

std::vector<std::uint8_t> gzipZeros(std::uint64_t count)
{
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    static const std::vector<std::uint8_t> zeros(1 << 20, 0);
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> buffer(1 << 16);
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        // count drops to 0 as the last piece is handed over, so that same deflate call already
        // asks for Z_FINISH.
        if (z.avail_in == 0 && count > 0) {
            const auto piece = static_cast<uInt>(std::min<std::uint64_t>(count, zeros.size()));
            z.next_in = const_cast<Bytef*>(zeros.data());
            z.avail_in = piece;
            count -= piece;
        }
        z.next_out = buffer.data();
        z.avail_out = static_cast<uInt>(buffer.size());
        rc = deflate(&z, count == 0 ? Z_FINISH : Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
            deflateEnd(&z);
            throw std::runtime_error("deflate failed");
        }
        out.insert(out.end(), buffer.data(), buffer.data() + (buffer.size() - z.avail_out));
    }
    deflateEnd(&z);
    return out;
}

} // namespace kit
