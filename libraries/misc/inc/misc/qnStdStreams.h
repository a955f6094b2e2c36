#pragma once
// Binary streams over the standard library's file streams.
#include "misc/qnAutoPointer.h"
#include "misc/qnBinStream.h"
#include "misc/qnstring.h"

#include <iosfwd>

namespace misc
{
class qnStdInputStream : public qnBinInputStream
{
public:
    // Opens the file for binary reading; qnmiscException 3601 when it cannot
    // or when the name is a folder.
    explicit qnStdInputStream(const qnstring& fileName);
    ~qnStdInputStream() override;

    // A short read is returned as such; no byte at all throws qnmiscException 10012.
    void Read(std::uint8_t* buffer, std::uint64_t& length) override;
    // The file's size at opening less the bytes delivered since.
    std::uint64_t GetRemainingBytes() override;

private:
    qnAutoPointer<std::ifstream> m_stream;
    std::uint64_t m_size = 0;
    std::uint64_t m_delivered = 0;
};

class qnStdOutputStream : public qnBinOutputStream
{
public:
    // Writes to the caller's stream, which is neither closed nor deleted here.
    explicit qnStdOutputStream(std::wostream* stream);
    // Opens (truncating) a binary file of its own; an open failure shows at the first Write.
    explicit qnStdOutputStream(const qnstring& fileName);
    ~qnStdOutputStream() override;

    void Write(const std::uint8_t* buffer, const std::uint64_t& length) override;
    void Flush() override;

private:
    qnAutoPointer<std::wostream> m_stream;
};
} // namespace misc
