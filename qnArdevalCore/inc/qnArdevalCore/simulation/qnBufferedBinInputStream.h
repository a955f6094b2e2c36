#pragma once
// A read buffer in front of another binary input stream, so that the many
// small reads of a binary archive reach the source (a file) in blocks of the
// buffer's size. A call refills at most once, so it may deliver fewer bytes
// than asked when the source delivers less than a buffer; a request of two
// thirds of the buffer or more, with nothing buffered, goes straight to the
// source. The source's exceptions pass through. The source is not owned.
#include <misc/qnBinStream.h>

#include <cstdint>
#include <vector>

namespace Ardeval
{
class BufferedBinInputStream final : public misc::qnBinInputStream
{
public:
    BufferedBinInputStream(misc::qnBinInputStream* source, std::uint64_t bufferSize);
    void Read(std::uint8_t* destination, std::uint64_t& length) override;

private:
    misc::qnBinInputStream* m_source;
    std::vector<std::uint8_t> m_buffer;
    const std::uint8_t* m_readPosition = nullptr;
    std::uint64_t m_available = 0;
};
} // namespace Ardeval
