#include "uCustomLZMA.h"

#include <lzma.h>

#include "uParallel.h"
#include "uProgress.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <iterator>
#include <limits>

namespace {

constexpr std::size_t kHeaderSize = 5;
constexpr std::uint32_t kMaxDictionary = 32u * 1024 * 1024;
constexpr std::uint32_t kDictionary = 2u * 1024 * 1024;
constexpr std::uint64_t kMaxPayload = std::numeric_limits<std::int32_t>::max();
// First size of the decoder's output buffer: the claimed size, but at most the larger of 64 KiB and 16 times the
// compressed size; it doubles from there up to the claimed size.
constexpr std::size_t kFirstOutput = 64 * 1024;
constexpr std::uint64_t kFirstOutputRatio = 16;
constexpr std::size_t kEncodeChunk = 64 * 1024;

std::uint32_t ReadLe32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

// Runs the encoder over the length prefix and the payload; appends the framing to out.
bool Encode(std::string_view source, std::string& out, std::atomic<std::uint64_t>& consumed)
{
    if (source.size() > kMaxPayload)
        return false;

    lzma_options_lzma opt;
    if (lzma_lzma_preset(&opt, 2))
        return false;
    opt.dict_size = kDictionary;
    opt.lc = 3;
    opt.lp = 0;
    opt.pb = 2;
    opt.mode = LZMA_MODE_NORMAL;
    opt.nice_len = 32;
    opt.mf = LZMA_MF_BT4;
    opt.depth = 0;
    lzma_filter filters[2] = { { LZMA_FILTER_LZMA1, &opt }, { LZMA_VLI_UNKNOWN, nullptr } };

    std::uint8_t header[kHeaderSize];
    if (lzma_properties_encode(&filters[0], header) != LZMA_OK)
        return false;

    lzma_stream strm = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&strm, filters) != LZMA_OK) {
        lzma_end(&strm);
        return false;
    }

    std::string result(reinterpret_cast<const char*>(header), kHeaderSize);
    const auto n = static_cast<std::uint32_t>(source.size());
    const std::uint8_t prefix[4]
        = { std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(n >> 16), std::uint8_t(n >> 24) };
    std::uint8_t chunk[kEncodeChunk];

    // Feeds one input segment; with finish, the stream is ended and flushed.
    auto feed = [&](const std::uint8_t* data, std::size_t size, bool finish) -> bool {
        strm.next_in = data;
        strm.avail_in = size;
        const lzma_action action = finish ? LZMA_FINISH : LZMA_RUN;
        for (;;) {
            strm.next_out = chunk;
            strm.avail_out = sizeof chunk;
            const lzma_ret ret = lzma_code(&strm, action);
            consumed.store(size - strm.avail_in, std::memory_order_relaxed);
            result.append(reinterpret_cast<const char*>(chunk), sizeof chunk - strm.avail_out);
            if (ret == LZMA_STREAM_END)
                return true;
            if (ret != LZMA_OK)
                return false;
            if (!finish && strm.avail_in == 0)
                return true;
        }
    };

    bool ok = false;
    try {
        ok = feed(prefix, sizeof prefix, false)
            && feed(reinterpret_cast<const std::uint8_t*>(source.data()), source.size(), true);
    } catch (...) {
        ok = false;
    }
    lzma_end(&strm);
    if (ok)
        out.append(result);
    return ok;
}

// Decodes into [dst, dst + room) until it is full; answers the bytes produced. Fewer than room means the stream
// gives no more: it ended, is damaged, or the library failed.
std::size_t Pump(lzma_stream& strm, std::uint8_t* dst, std::size_t room)
{
    std::size_t produced = 0;
    int stalls = 0;
    while (produced < room) {
        strm.next_out = dst + produced;
        strm.avail_out = room - produced;
        const std::size_t inBefore = strm.avail_in;
        const lzma_ret ret = lzma_code(&strm, strm.avail_in == 0 ? LZMA_FINISH : LZMA_RUN);
        const std::size_t got = room - produced - strm.avail_out;
        produced += got;
        if (produced == room)
            break;
        if (ret != LZMA_OK)
            break;
        if (got == 0 && strm.avail_in == inBefore && ++stalls > 2)
            break;
    }
    return produced;
}

// Decodes the framing in source into payload (replaced; untouched on failure). Any failure answers false.
bool Decode(std::string_view source, std::string& payload)
{
    if (source.size() < kHeaderSize)
        return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(source.data());
    const unsigned props = bytes[0];
    if (props >= 9 * 5 * 5)
        return false;
    const unsigned lc = props % 9;
    const unsigned lp = (props / 9) % 5;
    if (lc + lp > 4) // beyond what the decoder reads
        return false;
    if (ReadLe32(bytes + 1) > kMaxDictionary)
        return false;

    lzma_filter filters[2] = { { LZMA_FILTER_LZMA1, nullptr }, { LZMA_VLI_UNKNOWN, nullptr } };
    if (lzma_properties_decode(&filters[0], nullptr, bytes, kHeaderSize) != LZMA_OK)
        return false;
    lzma_stream strm = LZMA_STREAM_INIT;
    const lzma_ret init = lzma_raw_decoder(&strm, filters);
    free(filters[0].options);
    if (init != LZMA_OK) {
        lzma_end(&strm);
        return false;
    }

    strm.next_in = bytes + kHeaderSize;
    strm.avail_in = source.size() - kHeaderSize;

    bool ok = false;
    try {
        std::uint8_t prefix[4];
        if (Pump(strm, prefix, sizeof prefix) == sizeof prefix) {
            const std::uint32_t n = ReadLe32(prefix);
            if (n <= kMaxPayload) {
                // The payload is decoded in place. The first allocation is bounded by what the compressed bytes
                // can plausibly hold; beyond that the buffer doubles only as decoded bytes arrive.
                const std::uint64_t plausible
                    = std::max<std::uint64_t>(kFirstOutput, std::uint64_t(source.size()) * kFirstOutputRatio);
                std::string out(static_cast<std::size_t>(std::min<std::uint64_t>(n, plausible)), '\0');
                std::size_t produced = 0;
                for (;;) {
                    produced
                        += Pump(strm, reinterpret_cast<std::uint8_t*>(out.data()) + produced, out.size() - produced);
                    if (produced == n) {
                        payload = std::move(out);
                        ok = true;
                        break;
                    }
                    if (produced < out.size())
                        break; // the stream ended before the payload did
                    out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(n, std::uint64_t(out.size()) * 2)));
                }
            }
        }
    } catch (...) {
        ok = false;
    }
    lzma_end(&strm);
    return ok;
}

bool ReadWhole(std::istream& in, std::string& bytes)
{
    in.clear();
    if (!in.seekg(0, std::ios::beg))
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

} // namespace

TLZMACompressWriter::TLZMACompressWriter(int Level)
    : level_(Level)
{
}

TLZMACompressWriter::~TLZMACompressWriter() = default;

bool TLZMACompressWriter::CompressStream(std::string_view Source, std::string& Dest)
{
    if (level_ != 2)
        return false;
    try {
        std::string out;
        bool ok = false;
        std::atomic<std::uint64_t> consumed { 0 };
        std::future<void> done = RunOnWorker([&] { ok = Encode(Source, out, consumed); });
        // While the encoder works on a worker, the calling thread tells its listener how far it is, so that a
        // window can show it and repaint.
        if (ProgressListened()) {
            const auto total = static_cast<std::int64_t>(Source.size());
            while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
                ReportProgress(TWorkStage::Compressing,
                    std::min<std::int64_t>(total, std::int64_t(consumed.load(std::memory_order_relaxed))), total);
            ReportProgress(TWorkStage::Compressing, total, total);
        }
        done.get();
        if (ok)
            Dest.append(out);
        return ok;
    } catch (...) {
        return false;
    }
}

bool TLZMACompressWriter::CompressStream(std::istream& Source, std::ostream& Dest, bool RewindDest)
{
    try {
        std::string source;
        std::string out;
        if (!ReadWhole(Source, source) || !CompressStream(source, out))
            return false;
        if (!Dest.write(out.data(), static_cast<std::streamsize>(out.size())))
            return false;
        if (RewindDest && !Dest.seekp(0, std::ios::beg))
            return false;
        return true;
    } catch (...) {
        return false;
    }
}

bool TLZMADeCompressReader::DecompressStream(std::string_view Source, std::string& Dest)
{
    try {
        if (Dest.empty())
            return Decode(Source, Dest);
        std::string payload;
        if (!Decode(Source, payload))
            return false;
        Dest.append(payload);
        return true;
    } catch (...) {
        return false;
    }
}

bool TLZMADeCompressReader::DecompressStream(std::istream& Source, std::ostream& Dest)
{
    try {
        std::string source;
        std::string payload;
        if (!ReadWhole(Source, source) || !Decode(source, payload))
            return false;
        return static_cast<bool>(Dest.write(payload.data(), static_cast<std::streamsize>(payload.size())));
    } catch (...) {
        return false;
    }
}
