#pragma once
// The wide output file stream of the engine log: UTF-8 text (the ANSI code
// page here) with CR LF line ends, written through on every flush.
#include <ostream>
#include <streambuf>
#include <string>

namespace ArdevalUtil
{
class qnvLogFileBuf : public std::wstreambuf
{
public:
    qnvLogFileBuf() = default;
    ~qnvLogFileBuf() override;
    qnvLogFileBuf(const qnvLogFileBuf&) = delete;
    qnvLogFileBuf& operator=(const qnvLogFileBuf&) = delete;

    // Creates a new file (never an existing one, mode 0600). Returns 0 or the
    // errno of the failure.
    int CreateNew(const std::string& nativePath);
    bool IsOpen() const { return m_fd >= 0; }
    void Close();

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const wchar_t* s, std::streamsize n) override;
    int sync() override;

private:
    int m_fd = -1;
    std::wstring m_pending;
};

class qnvLogFileStream : public std::wostream
{
public:
    qnvLogFileStream() : std::wostream(&m_buffer) {}
    ~qnvLogFileStream() override;

    int CreateNew(const std::string& nativePath) { return m_buffer.CreateNew(nativePath); }
    bool IsOpen() const { return m_buffer.IsOpen(); }

private:
    qnvLogFileBuf m_buffer;
};
} // namespace ArdevalUtil
