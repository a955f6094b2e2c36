#pragma once
// Helpers of the binary-format tests: checks of the library's exceptions by
// code and message, what is left of a memory stream, and a cadcam reader
// over its own bytes.
#include <moves/qnBinCadcamTypes.h>

#include <misc/qnException.h>
#include <misc/qnIProgressHandlerBase.h>
#include <misc/qnMemoryIOStream.h>
#include <misc/qnmiscException.h>
#include <testsupport/ByteBuilder.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bintest
{
using Bytes = std::vector<std::uint8_t>;

// Runs `call`, expecting a misc::qnException of any class with `code` and `text`.
template <typename F> void ExpectError(F&& call, std::int32_t code, const std::wstring& text)
{
    try
    {
        call();
        ADD_FAILURE() << "no exception";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(e.GetCode(), code);
        EXPECT_EQ(std::wstring(e.GetMessage()), text);
    }
}

// Runs `call`, expecting a misc::qnException of any class with `code`.
template <typename F> void ExpectCode(F&& call, std::int32_t code)
{
    try
    {
        call();
        ADD_FAILURE() << "no exception";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(e.GetCode(), code);
    }
}

template <typename F> void ExpectUnexpectedEnd(F&& call)
{
    ExpectError(call, 2018, L"Unexpected end of binary log stream!");
}

// A memory stream holding the bytes, positioned at their start.
inline std::unique_ptr<misc::qnMemoryIOStream> StreamOf(const Bytes& bytes)
{
    auto stream = std::make_unique<misc::qnMemoryIOStream>();
    if (!bytes.empty())
        stream->Write(bytes.data(), bytes.size());
    stream->SetPosition(0);
    return stream;
}

// Records every Step; the wrappers use no other operation.
class RecordingProgressHandler : public qnIProgressHandlerBase
{
public:
    bool IsAborted() override { return false; }
    void SetAborted(bool) override {}
    void SetStepCount(std::uint32_t) override {}
    std::uint32_t SetPos(std::uint32_t position) override { return position; }
    std::uint32_t Step(std::uint32_t count) override
    {
        steps.push_back(count);
        return count;
    }
    void Reset() override {}

    std::vector<std::uint32_t> steps;
};

// How many bytes are left to read.
inline std::uint64_t Remaining(misc::qnMemoryIOStream& stream)
{
    return stream.GetSize() - stream.GetPosition();
}

// A cadcam reader of a file version over its own bytes (wide characters, 8-byte counts).
struct CadcamReader
{
    explicit CadcamReader(const Bytes& bytes, std::uint32_t version = 882, bool compact = false)
        : stream(StreamOf(bytes)), reader(stream.get(), version, compact, &lostData, true, true)
    {
    }
    std::uint64_t Remaining() const { return bintest::Remaining(*stream); }

    std::vector<cadcam::qnLostDataNote> lostData;
    std::unique_ptr<misc::qnMemoryIOStream> stream;
    cadcam::qnBICadcamTypes2 reader;
};
} // namespace bintest
