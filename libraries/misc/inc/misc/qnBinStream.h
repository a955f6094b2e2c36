#pragma once
// The byte-stream interfaces every binary reader and writer of the library
// takes or implements.
#include <cstdint>

namespace misc
{
class qnBinInputStream
{
public:
    // On entry `length` is the number of bytes wanted; on return the number copied.
    virtual void Read(std::uint8_t* buffer, std::uint64_t& length) = 0;
    // Read through a copy of the length, the count reported written back.
    virtual void ReadAll(std::uint8_t* buffer, std::uint64_t& length);
    virtual ~qnBinInputStream() = default;

    static constexpr std::uint64_t kUnknownRemaining = ~std::uint64_t(0);
    // How many bytes the stream can still deliver, kUnknownRemaining when it
    // cannot tell; readers refuse counts that cannot fit before allocating.
    virtual std::uint64_t GetRemainingBytes() { return kUnknownRemaining; }
};

class qnBinOutputStream
{
public:
    // Writes all bytes or throws.
    virtual void Write(const std::uint8_t* buffer, const std::uint64_t& length) = 0;
    virtual ~qnBinOutputStream() = default;
    virtual void Flush() {}
};

class qnBinIOStream : public qnBinInputStream, public qnBinOutputStream
{
public:
    ~qnBinIOStream() override = default;
};

// A stream with a size and one settable position.
class qnPresetIOStream : public qnBinIOStream
{
public:
    virtual std::uint64_t GetSize() = 0;
    virtual void SetPosition(const std::uint64_t& position) = 0;
    ~qnPresetIOStream() override = default;
};
} // namespace misc
