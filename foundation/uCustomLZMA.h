#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <string_view>

// The compressed framing of data packages and of Db/encode.db:
//
//   offset 0  1 byte   LZMA properties byte (lc, lp, pb)
//   offset 1  4 bytes  dictionary size, unsigned 32-bit little-endian
//   offset 5  ...      raw LZMA1 stream (no size field, no container)
//
// The LZMA1 stream decodes to a 4-byte little-endian payload length N (0 to 2,147,483,647) followed by the
// N payload bytes. A reader takes exactly 4 + N decoded bytes and ignores whatever follows.
//
// Both classes work on whole streams in memory and report every failure as false; nothing is thrown.

// Writes the framing with the level-2 settings: normal mode, BT4 match finder, 2 MiB dictionary, 32 fast
// bytes, lc/lp/pb 3/0/2 (header 5d 00 00 20 00). The stream ends with an end marker.
// The encoder runs on a worker thread of its own; CompressStream returns once the whole output is written.
class TLZMACompressWriter {
public:
    // Level 2 is the only level the program uses and the only one defined; any other level makes every
    // CompressStream answer false.
    explicit TLZMACompressWriter(int Level = 2);
    ~TLZMACompressWriter();
    TLZMACompressWriter(const TLZMACompressWriter&) = delete;
    TLZMACompressWriter& operator=(const TLZMACompressWriter&) = delete;

    // Compresses Source's whole content (read from its start) and writes it to Dest at Dest's position;
    // with RewindDest, Dest's position is set to 0 afterwards. On false Dest holds whatever was written.
    bool CompressStream(std::istream& Source, std::ostream& Dest, bool RewindDest);

    // The same on byte strings: the compressed form is appended to Dest.
    bool CompressStream(std::string_view Source, std::string& Dest);

private:
    int level_;
};

// Reads the framing. The header is checked first: fewer than 5 bytes, invalid properties, lc + lp above 4
// (which the decoder cannot read) or a dictionary above 32 MiB are refused without decoding. Streams with
// and without an end marker are read. Output grows as it is decoded, so a stream that claims a payload
// longer than it holds fails without first allocating the claimed size.
class TLZMADeCompressReader {
public:
    TLZMADeCompressReader() = default;

    // Reads a compressed stream from the start of Source and writes its payload to Dest at Dest's position.
    // On false Dest is unchanged.
    bool DecompressStream(std::istream& Source, std::ostream& Dest);

    // The same on byte strings: the payload is appended to Dest; on false Dest is unchanged.
    bool DecompressStream(std::string_view Source, std::string& Dest);
};
