#include "moves/qnBinBasicTypes.h"

#include <misc/qnBufferedInputStream.h>
#include <misc/qnMemoryIOStream.h>
#include <misc/qnmiscException.h>
#include <platform/CodePage.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <typeinfo>

namespace misc
{
namespace
{
// The most a reader reserves ahead of the data, in bytes.
constexpr std::uint64_t kReservationLimit = 4096;

// On a little-endian host the bytes are the value's own.
constexpr bool kLittleEndianHost = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

template <typename U> void EncodeLittleEndian(U value, std::uint8_t* bytes)
{
    if constexpr (kLittleEndianHost)
        std::memcpy(bytes, &value, sizeof(U));
    else
        for (std::size_t i = 0; i < sizeof(U); ++i)
            bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

template <typename U> U DecodeLittleEndian(const std::uint8_t* bytes)
{
    U value = 0;
    if constexpr (kLittleEndianHost)
        std::memcpy(&value, bytes, sizeof(U));
    else
        for (std::size_t i = 0; i < sizeof(U); ++i)
            value = static_cast<U>(value | static_cast<U>(static_cast<U>(bytes[i]) << (8 * i)));
    return value;
}

// Round to nearest binary32 without the undefined conversion of an
// out-of-range double: beyond the largest float minus half an ulp the
// result is infinite, as IEEE rounding gives.
float NarrowToFloat(double value)
{
    if (std::isfinite(value) && std::fabs(value) > static_cast<double>(FLT_MAX))
    {
        const double overflow = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
        const float magnitude = std::fabs(value) >= overflow ? HUGE_VALF : FLT_MAX;
        return value < 0 ? -magnitude : magnitude;
    }
    return static_cast<float>(value);
}

// A count, then that many UTF-16 units, growing as they arrive.
template <typename ReadUnit> std::u16string ReadCountedUnits(qnBIBasicTypes& reader, ReadUnit readUnit)
{
    std::uint64_t count = 0;
    reader.ReadSize(count);
    std::u16string units;
    units.reserve(static_cast<std::size_t>(BoundedReservation(count, 2)));
    for (std::uint64_t i = 0; i < count; ++i)
        units.push_back(readUnit());
    return units;
}

double RoundCompactDouble(float stored)
{
    const double x = static_cast<double>(stored);
    const double a = std::pow(10.0, 7.0);
    const double t = x < 0 ? x * a - 5.0 : x * a + 5.0;
    return std::trunc(t / 10.0) / std::pow(10.0, 6.0);
}
} // namespace

std::uint64_t BoundedReservation(std::uint64_t count, std::uint64_t elementSize)
{
    const std::uint64_t limit = kReservationLimit / (elementSize == 0 ? 1 : elementSize);
    return count < limit ? count : limit;
}

// ---------------------------------------------------------------- writer

void qnOutputBuffer::Drain()
{
    if (m_used == 0)
        return;
    const std::uint64_t count = m_used;
    m_used = 0;
    m_target->Write(m_bytes, count);
}

void qnOutputBuffer::Flush()
{
    Drain();
    m_target->Flush();
}

void qnOutputBuffer::PutLong(const std::uint8_t* bytes, std::uint64_t count)
{
    Drain();
    if (count >= kSize)
    {
        m_target->Write(bytes, count);
        return;
    }
    std::memcpy(m_bytes, bytes, static_cast<std::size_t>(count));
    m_used = count;
}

qnBOBasicTypes::qnBOBasicTypes(qnBinOutputStream* stream, std::int32_t compactMode)
    : m_compactMode(compactMode), m_stream(stream)
{
}

qnBOBasicTypes::qnBOBasicTypes(qnOutputBuffer* buffer, std::int32_t compactMode)
    : m_compactMode(compactMode), m_stream(buffer), m_buffer(buffer)
{
}

qnBinOutputStream& qnBOBasicTypes::Put(const std::uint8_t* bytes, std::uint64_t count)
{
    if (m_buffer != nullptr)
        m_buffer->Put(bytes, count);
    else
        m_stream->Write(bytes, count);
    return *m_stream;
}

template <std::size_t N> qnBinOutputStream& qnBOBasicTypes::PutFixed(const std::uint8_t* bytes)
{
    if (m_buffer != nullptr)
        m_buffer->Put(bytes, N);
    else
        m_stream->Write(bytes, N);
    return *m_stream;
}

qnBinOutputStream& qnBOBasicTypes::WriteBool(const bool& value)
{
    const std::uint8_t byte = value ? 1 : 0;
    return PutFixed<1>(&byte);
}

qnBinOutputStream& qnBOBasicTypes::WriteUChar(const std::uint8_t& value)
{
    return PutFixed<1>(&value);
}

qnBinOutputStream& qnBOBasicTypes::WriteShort(const std::int16_t& value)
{
    std::uint8_t bytes[2];
    EncodeLittleEndian(static_cast<std::uint16_t>(value), bytes);
    return PutFixed<2>(bytes);
}

qnBinOutputStream& qnBOBasicTypes::WriteInt(const std::int32_t& value)
{
    return WriteInt(static_cast<std::uint32_t>(value));
}

qnBinOutputStream& qnBOBasicTypes::WriteInt(const std::uint32_t& value)
{
    std::uint8_t bytes[4];
    if (IsCompact())
    {
        EncodeLittleEndian(static_cast<std::uint16_t>(value & 0xFFFFu), bytes);
        return PutFixed<2>(bytes);
    }
    EncodeLittleEndian(value, bytes);
    return PutFixed<4>(bytes);
}

qnBinOutputStream& qnBOBasicTypes::WriteFloat(const float& value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    std::uint8_t bytes[4];
    EncodeLittleEndian(bits, bytes);
    return PutFixed<4>(bytes);
}

qnBinOutputStream& qnBOBasicTypes::WriteDouble(const double& value)
{
    if (IsCompact())
        return WriteFloat(NarrowToFloat(value));
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, 8);
    return WriteUInt64(bits);
}

qnBinOutputStream& qnBOBasicTypes::WriteUInt64(const std::uint64_t& value)
{
    std::uint8_t bytes[8];
    EncodeLittleEndian(value, bytes);
    return PutFixed<8>(bytes);
}

// The UTF-16 units of platform::WideToUtf16, encoded a chunk at a time.
qnBinOutputStream& qnBOBasicTypes::WriteWString(const std::wstring& value)
{
    const auto paired = [](wchar_t wc) {
        const auto c = static_cast<std::uint32_t>(wc);
        return c >= 0x10000u && c <= 0x10FFFFu;
    };
    std::uint64_t count = value.size();
    for (wchar_t wc : value)
        count += paired(wc) ? 1 : 0;
    WriteUInt64(count);
    constexpr std::size_t kChunk = 256;
    std::uint8_t bytes[kChunk + 4];
    std::size_t used = 0;
    const auto unit = [&](std::uint32_t u) {
        EncodeLittleEndian(static_cast<std::uint16_t>(u), bytes + used);
        used += 2;
    };
    for (wchar_t wc : value)
    {
        const auto c = static_cast<std::uint32_t>(wc);
        if (paired(wc))
        {
            unit(0xD800u + ((c - 0x10000u) >> 10));
            unit(0xDC00u + ((c - 0x10000u) & 0x3FFu));
        }
        else
            unit(c > 0x10FFFFu ? 0xFFFDu : c);
        if (used >= kChunk)
        {
            Put(bytes, used);
            used = 0;
        }
    }
    if (used != 0)
        Put(bytes, used);
    return *m_stream;
}

// ---------------------------------------------------------------- reader

qnBIBasicTypes::qnBIBasicTypes(qnBinInputStream* stream, bool compactValues, bool wideCharacters,
                               bool sizes64Bit)
    : compact(compactValues), wideChars(wideCharacters), sizes64(sizes64Bit), m_stream(stream),
      m_memory(stream != nullptr && typeid(*stream) == typeid(qnMemoryIOStream) ? static_cast<qnMemoryIOStream*>(stream)
                                                                                 : nullptr),
      m_buffered(dynamic_cast<qnBufferedInputStream*>(stream))
{
}

void qnBIBasicTypes::ReadRaw(std::uint8_t* bytes, std::uint64_t count)
{
    if (m_memory != nullptr ? m_memory->ReadWhole(bytes, count)
                            : m_buffered != nullptr && m_buffered->ReadWhole(bytes, count))
        return;
    std::uint64_t got = count;
    m_stream->Read(bytes, got);
    if (got != count)
        throw qnmiscException(kUnexpectedEndOfBinaryLogStream);
}

template <typename U> U qnBIBasicTypes::ReadBits()
{
    std::uint8_t bytes[sizeof(U)];
    if (!(m_memory != nullptr ? m_memory->ReadWhole(bytes, sizeof(U))
                              : m_buffered != nullptr && m_buffered->ReadWhole(bytes, sizeof(U))))
        ReadRaw(bytes, sizeof(U));
    return DecodeLittleEndian<U>(bytes);
}

qnBinInputStream& qnBIBasicTypes::ReadInt64(std::int64_t& value)
{
    value = static_cast<std::int64_t>(ReadBits<std::uint64_t>());
    return *m_stream;
}

qnBinInputStream& qnBIBasicTypes::ReadShortString(std::u16string& value)
{
    value = ReadCountedUnits(*this,
                             [this]
                             {
                                 std::int16_t unit = 0;
                                 ReadShort(unit);
                                 return static_cast<char16_t>(static_cast<std::uint16_t>(unit));
                             });
    return *m_stream;
}

qnBinInputStream& qnBIBasicTypes::ReadWString(std::wstring& value)
{
    if (wideChars)
    {
        // The units a chunk at a time; short texts stay on the stack.
        std::uint64_t count = 0;
        ReadSize(count);
        constexpr std::uint64_t kChunk = 128;
        std::uint8_t bytes[2 * kChunk];
        char16_t local[kChunk];
        std::u16string units;
        if (count > kChunk)
            units.reserve(static_cast<std::size_t>(BoundedReservation(count, 2)));
        for (std::uint64_t done = 0; done < count;)
        {
            const std::uint64_t step = count - done < kChunk ? count - done : kChunk;
            ReadRaw(bytes, 2 * step);
            for (std::uint64_t i = 0; i < step; ++i)
                local[i] = static_cast<char16_t>(DecodeLittleEndian<std::uint16_t>(bytes + 2 * i));
            if (count > kChunk)
                units.append(local, static_cast<std::size_t>(step));
            done += step;
        }
        value = count > kChunk ? platform::Utf16ToWide(units.data(), units.size())
                               : platform::Utf16ToWide(local, static_cast<std::size_t>(count));
        return *m_stream;
    }
    const std::u16string units = ReadCountedUnits(*this,
                                                  [this]
                                                  {
                                                      if (wideChars)
                                                      {
                                                          char16_t unit = 0;
                                                          ReadWChar(unit);
                                                          return unit;
                                                      }
                                                      std::uint8_t byte = 0;
                                                      ReadUChar(byte);
                                                      return static_cast<char16_t>(byte);
                                                  });
    value = platform::Utf16ToWide(units.data(), units.size());
    return *m_stream;
}

qnBinInputStream& qnBIBasicTypes::ReadUInt64(std::uint64_t& value)
{
    std::int64_t raw = 0;
    ReadInt64(raw);
    value = static_cast<std::uint64_t>(raw);
    return *m_stream;
}

qnBinInputStream& qnBIBasicTypes::ReadSize(std::uint64_t& value)
{
    if (sizes64)
        return ReadUInt64(value);
    std::uint32_t narrow = 0;
    ReadUInt(narrow);
    value = narrow;
    return *m_stream;
}

qnBinInputStream& qnBIBasicTypes::ReadRawInt64(std::int64_t& value)
{
    value = static_cast<std::int64_t>(ReadBits<std::uint64_t>());
    return *m_stream;
}

qnBinInputStream& qnBIBasicTypes::ReadLongDouble(double& value)
{
    return ReadDouble(value);
}

qnBinInputStream& qnBIBasicTypes::ReadUInt(std::uint32_t& value)
{
    std::uint16_t narrow = 0;
    if (compact)
        ReadUShort(narrow);
    value = compact ? narrow : ReadBits<std::uint32_t>();
    return *m_stream;
}

qnBinInputStream& qnBIBasicTypes::ReadWChar(char16_t& value)
{
    value = static_cast<char16_t>(ReadBits<std::uint16_t>());
    return *m_stream;
}

qnBinInputStream& qnBIBasicTypes::ReadUShort(std::uint16_t& value)
{
    value = ReadBits<std::uint16_t>();
    return *m_stream;
}

qnBinInputStream& qnBIBasicTypes::ReadUChar(std::uint8_t& value)
{
    value = ReadBits<std::uint8_t>();
    return *m_stream;
}

qnBinInputStream& qnBIBasicTypes::ReadInt(std::int32_t& value)
{
    std::int16_t narrow = 0;
    if (compact)
        ReadShort(narrow);
    value = compact ? narrow : static_cast<std::int32_t>(ReadBits<std::uint32_t>());
    return *m_stream;
}

qnBinInputStream& qnBIBasicTypes::ReadShort(std::int16_t& value)
{
    value = static_cast<std::int16_t>(ReadBits<std::uint16_t>());
    return *m_stream;
}

qnBinInputStream& qnBIBasicTypes::ReadChar(char& value)
{
    value = static_cast<char>(ReadBits<std::uint8_t>());
    return *m_stream;
}

qnBinInputStream& qnBIBasicTypes::ReadBool(bool& value)
{
    value = ReadBits<std::uint8_t>() != 0;
    return *m_stream;
}

qnBinInputStream& qnBIBasicTypes::ReadFloat(float& value)
{
    const std::uint32_t bits = ReadBits<std::uint32_t>();
    std::memcpy(&value, &bits, 4);
    return *m_stream;
}

qnBinInputStream& qnBIBasicTypes::ReadDouble(double& value)
{
    if (compact)
    {
        float stored = 0;
        ReadFloat(stored);
        value = RoundCompactDouble(stored);
        return *m_stream;
    }
    const std::uint64_t bits = ReadBits<std::uint64_t>();
    std::memcpy(&value, &bits, 8);
    return *m_stream;
}

std::uint64_t qnBIBasicTypes::ReadSizeValue()
{
    std::uint64_t value = 0;
    ReadSize(value);
    return value;
}

std::uint64_t qnBIBasicTypes::ReadUInt64Value()
{
    std::uint64_t value = 0;
    ReadUInt64(value);
    return value;
}
} // namespace misc
