#pragma once
// The lowest layer of the versioned binary format: single values as raw
// little-endian images with no tag, length or padding of their own.
//
// The writer always produces the current encoding: counts as 8 bytes, wide
// strings as an 8-byte count of UTF-16 units followed by the units (characters
// above U+FFFF as surrogate pairs). In compact mode it cuts ints to their low
// 16 bits and doubles to binary32, without notice.
//
// The reader also understands the legacy encodings through three switches
// that may be changed between reads: compact values, 4-byte counts (2 bytes
// in compact mode) and 1-byte characters (Latin-1). A read that gets fewer
// bytes than it asked for throws qnmiscException 2018; a count larger than the
// data ends the same way, and destinations only grow as values arrive, so a
// corrupt count never allocates more than the data it was followed by. A
// failed string read leaves the destination as it was.
#include <misc/qnBinStream.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace misc
{
class qnMemoryIOStream;
class qnBufferedInputStream;
// Bytes gathered for one stream, handed on in pieces of at most kSize
// (longer writes pass straight through after what is gathered).
class qnOutputBuffer final : public qnBinOutputStream
{
public:
    static constexpr std::uint64_t kSize = 65536;
    explicit qnOutputBuffer(qnBinOutputStream* target) : m_target(target) {}
    void Put(const std::uint8_t* bytes, std::uint64_t count)
    {
        if (count <= kSize - m_used)
        {
            std::memcpy(m_bytes + m_used, bytes, static_cast<std::size_t>(count));
            m_used += count;
            return;
        }
        PutLong(bytes, count);
    }
    void Write(const std::uint8_t* buffer, const std::uint64_t& length) override { Put(buffer, length); }
    // Hands the gathered bytes on, then flushes the target.
    void Flush() override;
    // Hands the gathered bytes on.
    void Drain();
    qnBinOutputStream* GetTarget() const { return m_target; }

private:
    void PutLong(const std::uint8_t* bytes, std::uint64_t count);
    qnBinOutputStream* m_target;
    std::uint64_t m_used = 0;
    std::uint8_t m_bytes[kSize];
};

class qnBOBasicTypes
{
public:
    // Nonzero compact mode switches compact values on. The stream is not owned.
    qnBOBasicTypes(qnBinOutputStream* stream, std::int32_t compactMode);
    // Writes into the buffer without a virtual call; the buffer is the stream.
    qnBOBasicTypes(qnOutputBuffer* buffer, std::int32_t compactMode);

    // 1 for true, 0 for false.
    qnBinOutputStream& WriteBool(const bool& value);
    // The raw byte.
    qnBinOutputStream& WriteUChar(const std::uint8_t& value);
    qnBinOutputStream& WriteShort(const std::int16_t& value);
    // Compact mode: the low 16 bits.
    qnBinOutputStream& WriteInt(const std::int32_t& value);
    qnBinOutputStream& WriteInt(const std::uint32_t& value);
    // Never compacted.
    qnBinOutputStream& WriteFloat(const float& value);
    // Compact mode: rounded to the nearest binary32 (infinite beyond its range).
    qnBinOutputStream& WriteDouble(const double& value);
    // Counts and 64-bit integers; never compacted.
    qnBinOutputStream& WriteUInt64(const std::uint64_t& value);
    // One stream write for the count, then one per UTF-16 unit.
    qnBinOutputStream& WriteWString(const std::wstring& value);

    bool IsCompact() const { return m_compactMode != 0; }
    qnBinOutputStream* GetStream() const { return m_stream; }

private:
    qnBinOutputStream& Put(const std::uint8_t* bytes, std::uint64_t count);
    // Put for a value of N bytes, the copy of a known size.
    template <std::size_t N> qnBinOutputStream& PutFixed(const std::uint8_t* bytes);

    std::int32_t m_compactMode;
    qnBinOutputStream* m_stream;
    qnOutputBuffer* m_buffer = nullptr;
};

class qnBIBasicTypes
{
public:
    // The stream is not owned.
    qnBIBasicTypes(qnBinInputStream* stream, bool compact, bool wideChars, bool sizes64);

    virtual qnBinInputStream& ReadInt64(std::int64_t& value);
    // A count, then 2 bytes per unit whatever wideChars says.
    virtual qnBinInputStream& ReadShortString(std::u16string& value);
    // A count, then per unit ReadWChar (wideChars) or ReadUChar (Latin-1);
    // surrogate pairs are joined, a lone surrogate becomes U+FFFD.
    virtual qnBinInputStream& ReadWString(std::wstring& value);
    virtual qnBinInputStream& ReadUInt64(std::uint64_t& value);
    // 8 bytes with sizes64, else ReadUInt zero-extended.
    virtual qnBinInputStream& ReadSize(std::uint64_t& value);
    virtual qnBinInputStream& ReadRawInt64(std::int64_t& value);
    // The format's long double has the width of a double.
    virtual qnBinInputStream& ReadLongDouble(double& value);
    // Compact: 2 bytes zero-extended.
    virtual qnBinInputStream& ReadUInt(std::uint32_t& value);
    virtual qnBinInputStream& ReadWChar(char16_t& value);
    virtual qnBinInputStream& ReadUShort(std::uint16_t& value);
    virtual qnBinInputStream& ReadUChar(std::uint8_t& value);
    // Compact: 2 bytes sign-extended.
    virtual qnBinInputStream& ReadInt(std::int32_t& value);
    virtual qnBinInputStream& ReadShort(std::int16_t& value);
    virtual qnBinInputStream& ReadChar(char& value);
    // Any nonzero byte is true; the raw byte is read with ReadUChar.
    virtual qnBinInputStream& ReadBool(bool& value);
    virtual qnBinInputStream& ReadFloat(float& value);
    // Compact: binary32 widened and rounded to 6 decimals, halves away from zero.
    virtual qnBinInputStream& ReadDouble(double& value);
    virtual std::uint64_t ReadSizeValue();
    virtual std::uint64_t ReadUInt64Value();
    virtual ~qnBIBasicTypes() = default;

    qnBinInputStream* GetStream() const { return m_stream; }

    // Read at every operation.
    bool compact;
    bool wideChars;
    bool sizes64;

protected:
    // Exactly `count` bytes or qnmiscException 2018.
    void ReadRaw(std::uint8_t* bytes, std::uint64_t count);

private:
    // The next sizeof(U) bytes as a little-endian unsigned value.
    template <typename U> U ReadBits();

    qnBinInputStream* m_stream;
    // The stream when it is a plain memory stream, or one that reads ahead
    // into a block: values are copied out of its bytes without a call per value.
    qnMemoryIOStream* m_memory;
    qnBufferedInputStream* m_buffered;
};

// How many elements of `elementSize` bytes a reader may reserve for a count
// read from a stream: the count, but never more than a few kilobytes' worth;
// the destination grows as the elements arrive.
std::uint64_t BoundedReservation(std::uint64_t count, std::uint64_t elementSize);
} // namespace misc
