#pragma once
// Hand-built byte sequences for the tests of the binary readers: each call
// appends one little-endian value, so a fixture states the file layout it
// expects field by field, independent of the writers under test. Counts are
// 8 or 4 bytes as the caller says; strings are UTF-16 units or single bytes;
// 2D records carry their geometry tag and reals of the record's precision.
#include <misc/qnMemoryIOStream.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace testsupport
{
class ByteBuilder
{
public:
    ByteBuilder& Byte(std::uint8_t value)
    {
        m_bytes.push_back(value);
        return *this;
    }
    ByteBuilder& Bytes(std::initializer_list<std::uint8_t> values)
    {
        m_bytes.insert(m_bytes.end(), values.begin(), values.end());
        return *this;
    }
    ByteBuilder& Bool(bool value) { return Byte(value ? 1 : 0); }
    ByteBuilder& UInt16(std::uint16_t value) { return Put(value); }
    ByteBuilder& Int16(std::int16_t value) { return Put(static_cast<std::uint16_t>(value)); }
    ByteBuilder& Int32(std::int32_t value) { return Put(static_cast<std::uint32_t>(value)); }
    ByteBuilder& UInt32(std::uint32_t value) { return Put(value); }
    ByteBuilder& UInt64(std::uint64_t value) { return Put(value); }
    ByteBuilder& Float(float value)
    {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, 4);
        return Put(bits);
    }
    ByteBuilder& Double(double value)
    {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, 8);
        return Put(bits);
    }
    ByteBuilder& Doubles(std::initializer_list<double> values)
    {
        for (double v : values)
            Double(v);
        return *this;
    }
    ByteBuilder& Int32s(std::initializer_list<std::int32_t> values)
    {
        for (std::int32_t v : values)
            Int32(v);
        return *this;
    }
    // An element count of 8 bytes, or of 4 bytes for readers without sizes64.
    ByteBuilder& Size(std::uint64_t count, bool sizes64 = true)
    {
        return sizes64 ? UInt64(count) : UInt32(static_cast<std::uint32_t>(count));
    }
    // A count of UTF-16 units, then 2 bytes per unit.
    ByteBuilder& WString(const std::u16string& units, bool sizes64 = true)
    {
        Size(units.size(), sizes64);
        for (char16_t unit : units)
            UInt16(static_cast<std::uint16_t>(unit));
        return *this;
    }
    // The legacy form: a count, then one byte per character.
    ByteBuilder& NarrowString(const std::string& bytes, bool sizes64 = false)
    {
        Size(bytes.size(), sizes64);
        for (char c : bytes)
            Byte(static_cast<std::uint8_t>(c));
        return *this;
    }

    // The reals of 2D and 3D records: doubles, or floats for a builder made
    // by Of<float>().
    template <typename T> static ByteBuilder Of()
    {
        static_assert(std::is_same<T, float>::value || std::is_same<T, double>::value, "float or double");
        return ByteBuilder(sizeof(T));
    }
    explicit ByteBuilder(std::size_t realBytes = 8) : m_realBytes(realBytes) {}

    ByteBuilder& Real(double value)
    {
        return m_realBytes == 4 ? Float(static_cast<float>(value)) : Double(value);
    }
    ByteBuilder& Point3d(double x, double y, double z) { return Real(x).Real(y).Real(z); }

    // 2D records: tag 0 point, 1 line, 2 arc, 4 contour, 5 polyline, 6 closed contour.
    ByteBuilder& Point2dRecord(double x, double y) { return Int32(0).Real(x).Real(y); }
    ByteBuilder& LineRecord(double x0, double y0, double x1, double y1)
    {
        return Int32(1).Point2dRecord(x0, y0).Point2dRecord(x1, y1);
    }
    ByteBuilder& ArcRecord(double cx, double cy, double radius, double start, double sweep)
    {
        return Int32(2).Point2dRecord(cx, cy).Real(radius).Real(start).Real(sweep);
    }
    // The count as stored, then the points given (old files store one point more than the count).
    ByteBuilder& PolyLineRecord(std::uint64_t storedCount,
                                const std::vector<std::pair<double, double>>& points, bool sizes64 = true)
    {
        Int32(5).Size(storedCount, sizes64);
        for (const auto& p : points)
            Point2dRecord(p.first, p.second);
        return *this;
    }
    // Tag and element count; the element records follow.
    ByteBuilder& ContourHeader(std::uint64_t count, bool closed = false, bool sizes64 = true)
    {
        return Int32(closed ? 6 : 4).Size(count, sizes64);
    }

    ByteBuilder& Append(const ByteBuilder& other)
    {
        m_bytes.insert(m_bytes.end(), other.m_bytes.begin(), other.m_bytes.end());
        return *this;
    }

    const std::vector<std::uint8_t>& Get() const { return m_bytes; }
    std::size_t size() const { return m_bytes.size(); }

    // A memory stream holding the bytes, positioned at their start.
    std::unique_ptr<misc::qnMemoryIOStream> Stream() const
    {
        auto stream = std::make_unique<misc::qnMemoryIOStream>();
        if (!m_bytes.empty())
            stream->Write(m_bytes.data(), m_bytes.size());
        stream->SetPosition(0);
        return stream;
    }

private:
    template <typename U> ByteBuilder& Put(U value)
    {
        for (std::size_t i = 0; i < sizeof(U); ++i)
            m_bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        return *this;
    }

    std::size_t m_realBytes;
    std::vector<std::uint8_t> m_bytes;
};

// The bytes a memory stream holds, from its start.
inline std::vector<std::uint8_t> StreamBytes(misc::qnMemoryIOStream& stream)
{
    const std::uint8_t* data = stream.GetBuffer();
    return std::vector<std::uint8_t>(data, data + stream.GetSize());
}
} // namespace testsupport
