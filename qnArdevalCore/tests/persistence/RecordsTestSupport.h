/*
 * Moves values and pointers through archives in memory and compares what comes back by bit
 * pattern, not by float equality. The save helpers all run through Written and the load helpers
 * through StreamOf, so a test can feed saved bytes straight to a load or build them by hand with
 * ByteBuilder. Traces are compared by double dispatch: ExpectSameTrace lets the expected trace
 * pick the Visit overload of a visitor that holds the actual one.
 */
#pragma once
// Shared by the record tests: archives over memory streams, pointer saves
// and loads, bit-exact comparisons of floats, points, frames and traces, and
// the count of an export key in written bytes.
#include "persistence/PersistenceTestSupport.h"

#include <qnArdevalCore/persistence/qnMoveRecords.h>

#include <misc/qnMemoryIOStream.h>
#include <moves/qnBoostArchives.h>
#include <testsupport/ByteBuilder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>

namespace recordstest
{
using persistencetest::Bytes;
using namespace Ardeval;
using Frame = MATH::Frame<float>;
using Point = cadcam::qnTPoint3d<float>;
using Quat = MATH::Quaternion<float>;

inline std::unique_ptr<misc::qnMemoryIOStream> StreamOf(const Bytes& bytes)
{
    auto stream = std::make_unique<misc::qnMemoryIOStream>();
    stream->Write(bytes.data(), bytes.size());
    // Writing leaves the position behind the last byte; without the rewind a load would start at
    // the end of the data.
    stream->SetPosition(0);
    return stream;
}

// Everything `write` puts into one archive.
template <typename Write> Bytes Written(Write&& write)
{
    misc::qnMemoryIOStream stream;
    {
        // The inner scope destroys the archive before the buffer is copied, so whatever it still
        // writes on destruction is part of the result.
        misc::qnBOBoostArchive archive(&stream);
        write(archive);
    }
    return Bytes(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
}

// Saving through a reference gives a record without the class id that SavedPointer's records start
// with.
template <typename T> Bytes SavedValue(const T& value)
{
    return Written([&](misc::qnBOBoostArchive& archive) { archive << value; });
}

// Loads `value` from the whole of `bytes`.
template <typename T> void LoadValue(const Bytes& bytes, T& value)
{
    const auto stream = StreamOf(bytes);
    misc::qnBIBoostArchive archive(stream.get());
    archive >> value;
    // Bytes left over would mean that the load read less than the record holds, even if every
    // value looked right.
    EXPECT_EQ(0u, stream->GetRemainingBytes());
}

template <typename T> Bytes SavedPointer(const T* object)
{
    return Written([&](misc::qnBOBoostArchive& archive) { archive << object; });
}

// The archive creates the object and the caller takes it over. A stored null pointer comes back as
// an empty unique_ptr.
template <typename T> std::unique_ptr<T> LoadedPointer(const Bytes& bytes)
{
    const auto stream = StreamOf(bytes);
    misc::qnBIBoostArchive archive(stream.get());
    T* object = nullptr;
    archive >> object;
    EXPECT_EQ(0u, stream->GetRemainingBytes());
    return std::unique_ptr<T>(object);
}

// Moves are reference counted, so they are let go through their own count: a move nobody else
// holds goes from 0 to 1 and back to 0, while one that is still referenced elsewhere survives.
struct MoveDeleter
{
    void operator()(qnvToolMove* move) const
    {
        move->AddReference();
        move->ReleaseReference();
    }
};
using MovePtr = std::unique_ptr<qnvToolMove, MoveDeleter>;

// Does not check that the input was used up, unlike LoadedPointer.
inline MovePtr LoadedMove(const Bytes& bytes)
{
    const auto stream = StreamOf(bytes);
    misc::qnBIBoostArchive archive(stream.get());
    qnvToolMove* move = nullptr;
    archive >> move;
    return MovePtr(move);
}

// Comparing bits tells 0.0 from -0.0 and lets a NaN equal itself, neither of which == does. The
// memcpy avoids reading a float through an integer pointer.
inline std::uint32_t Bits(float f)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    return bits;
}

inline void ExpectSameBits(const Point& a, const Point& b)
{
    EXPECT_EQ(Bits(a.x), Bits(b.x));
    EXPECT_EQ(Bits(a.y), Bits(b.y));
    EXPECT_EQ(Bits(a.z), Bits(b.z));
}

inline void ExpectSameBits(const Frame& a, const Frame& b)
{
    ExpectSameBits(a.position, b.position);
    EXPECT_EQ(Bits(a.orientation.w), Bits(b.orientation.w));
    EXPECT_EQ(Bits(a.orientation.x), Bits(b.orientation.x));
    EXPECT_EQ(Bits(a.orientation.y), Bits(b.orientation.y));
    EXPECT_EQ(Bits(a.orientation.z), Bits(b.orientation.z));
}

// How often the UTF-16 text of `key`, behind its 8-byte length, is in the bytes.
inline int KeyCount(const Bytes& bytes, const std::string& key)
{
    testsupport::ByteBuilder b;
    // Widens each char to one UTF-16 unit, which is right for ASCII keys only.
    b.WString(std::u16string(key.begin(), key.end()));
    const Bytes& needle = b.Get();
    int count = 0;
    // The length in front of the text keeps a longer key that merely begins with `key` from
    // matching. The search resumes one byte after each hit.
    for (auto it = bytes.begin(); (it = std::search(it, bytes.end(), needle.begin(), needle.end())) != bytes.end();
         ++it)
        ++count;
    return count;
}


// Every field of two traces of one kind, bit for bit.
class SameTrace final : public qnvToolTraceVisitor
{
public:
    // Keeps a reference, so `other` must outlive the visitor.
    explicit SameTrace(const qnvToolTrace& other) : m_other(other) {}

    void Visit(const qnvGrindingThreadToolTrace& t) override
    {
        const auto& o = Other(t);
        Linear(t, o);
        EXPECT_EQ(t.GetTurningRotaryAxis(), o.GetTurningRotaryAxis());
    }
    void Visit(const qnvSweepHelixToolTrace& t) override
    {
        const auto& o = Other(t);
        Helix(t, o);
        EXPECT_EQ(Bits(t.GetSweepAngle()), Bits(o.GetSweepAngle()));
        EXPECT_EQ(Bits(t.GetHeightChange()), Bits(o.GetHeightChange()));
        EXPECT_EQ(Bits(t.GetRadiusChange()), Bits(o.GetRadiusChange()));
    }
    void Visit(const qnvTwoPointHelixToolTrace& t) override
    {
        const auto& o = Other(t);
        Helix(t, o);
        ExpectSameBits(t.GetEndFrame(), o.GetEndFrame());
    }
    void Visit(const qnvThreadToolTrace& t) override
    {
        const auto& o = Other(t);
        ExpectSameBits(t.GetStoredStartFrame(), o.GetStoredStartFrame());
        ExpectSameBits(t.GetFarFrame(), o.GetFarFrame());
        EXPECT_EQ(Bits(t.GetPitch()), Bits(o.GetPitch()));
        EXPECT_EQ(Bits(t.GetOffset()), Bits(o.GetOffset()));
        EXPECT_EQ(t.GetTurningAxis(), o.GetTurningAxis());
    }
    void Visit(const qnvRevolvedLinearToolTrace& t) override
    {
        const auto& o = Other(t);
        ExpectSameBits(t.GetStoredStartPosition(), o.GetStoredStartPosition());
        ExpectSameBits(t.GetStoredStartDirection(), o.GetStoredStartDirection());
        ExpectSameBits(t.GetStoredEndPosition(), o.GetStoredEndPosition());
        ExpectSameBits(t.GetStoredEndDirection(), o.GetStoredEndDirection());
    }
    void Visit(const qnvGeneralLinearToolTrace& t) override { Linear(t, Other(t)); }
    // Catches a trace that none of the overloads above takes, so a new kind fails instead of
    // passing unchecked.
    void Visit(const qnvToolTrace&) override { ADD_FAILURE() << "a trace of no known kind"; }

private:
    template <typename T> const T& Other(const T& t)
    {
        const T* other = dynamic_cast<const T*>(&m_other);
        EXPECT_NE(nullptr, other) << typeid(t).name();
        // The cast alone is too lenient: a grinding thread trace also casts to its general linear
        // base, so the exact types are compared as well.
        EXPECT_EQ(typeid(t), typeid(m_other));
        // On a mismatch the trace is compared with itself, so the caller goes on without a null
        // reference and only the wrong kind is reported.
        return other != nullptr ? *other : t;
    }
    static void Linear(const qnvGeneralLinearToolTrace& a, const qnvGeneralLinearToolTrace& b)
    {
        ExpectSameBits(a.GetStartFrame(), b.GetStartFrame());
        ExpectSameBits(a.GetEndFrame(), b.GetEndFrame());
    }
    static void Helix(const qnvHelixToolTrace& a, const qnvHelixToolTrace& b)
    {
        ExpectSameBits(a.GetStartFrame(), b.GetStartFrame());
        ExpectSameBits(a.GetCenter(), b.GetCenter());
        ExpectSameBits(a.GetNormal(), b.GetNormal());
    }
    const qnvToolTrace& m_other;
};

inline void ExpectSameTrace(const qnvToolTrace& expected, const qnvToolTrace& actual)
{
    SameTrace same(actual);
    expected.Accept(same);
}

// The bytes of a frame record; the first one of an archive carries the
// class preambles.
inline void Frame0(testsupport::ByteBuilder& b, const Frame& f, bool first)
{
    // A preamble is one byte and a four-byte version, placed right before the first object of its
    // class. A first frame therefore takes 28 + 3 * 5 = 43 bytes, a later one 28.
    if (first)
        b.Byte(0).UInt32(0); // the frame's class preamble
    if (first)
        b.Byte(0).UInt32(0); // the point's
    b.Float(f.position.x).Float(f.position.y).Float(f.position.z);
    if (first)
        b.Byte(0).UInt32(0); // the quaternion's
    b.Float(f.orientation.w).Float(f.orientation.x).Float(f.orientation.y).Float(f.orientation.z);
}

} // namespace recordstest
