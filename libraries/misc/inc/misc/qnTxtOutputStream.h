#pragma once
// Text output for logs and reports.
#include "misc/qnAutoPointer.h"
#include "misc/qnstring.h"

#include <cstdint>
#include <iosfwd>

namespace misc
{
class qnTxtOutputStream
{
public:
    virtual void Flush() = 0;
    virtual void Write(const qnstring& text) = 0;
    virtual ~qnTxtOutputStream() = default;
};

// Writes to a standard wide stream: the caller's, or a UTF-16 LE file of its own.
class qnStdTxtOutputStream : public qnTxtOutputStream
{
public:
    explicit qnStdTxtOutputStream(std::wostream* stream);
    // A file that cannot be opened is not reported; writes then go nowhere.
    explicit qnStdTxtOutputStream(const qnstring& fileName);
    ~qnStdTxtOutputStream() override;

    void Flush() override {}
    void Write(const qnstring& text) override;

private:
    qnAutoPointer<std::wostream> m_stream;
};

class qnNullTxtOutputStream : public qnTxtOutputStream
{
public:
    void Flush() override {}
    void Write(const qnstring&) override {}
};

// The process-wide line end, a single line feed.
const qnstring& TxtLineEnd();

// Writes the text with the stream's own width and fill; the state is not checked.
std::wostream& WriteWideString(std::wostream& stream, const qnstring& text);

// A shared text stream with typed writes; each returns the pointer for chaining
// and throws "Accessing QN_NULL pointer" when it holds no stream.
class qnTxtOutputStreamPtr : public qnAutoPointer<qnTxtOutputStream>
{
public:
    qnTxtOutputStreamPtr() = default;
    explicit qnTxtOutputStreamPtr(qnTxtOutputStream* stream) : qnAutoPointer<qnTxtOutputStream>(stream) {}
    // A qnStdTxtOutputStream over the caller's stream (the wide stream itself is not owned).
    explicit qnTxtOutputStreamPtr(std::wostream* stream);
    qnTxtOutputStreamPtr(const qnAutoPointer<qnTxtOutputStream>& other) : qnAutoPointer<qnTxtOutputStream>(other) {}
    qnTxtOutputStreamPtr(const qnTxtOutputStreamPtr& other) = default;
    qnTxtOutputStreamPtr& operator=(const qnTxtOutputStreamPtr& other) = default;
    ~qnTxtOutputStreamPtr() = default;

    qnTxtOutputStreamPtr& WriteInt(std::int32_t value);
    qnTxtOutputStreamPtr& WriteUInt64(std::uint64_t value);
    qnTxtOutputStreamPtr& WriteFloat(float value);
    qnTxtOutputStreamPtr& WriteDouble(double value);
    qnTxtOutputStreamPtr& WriteBool(bool value);
    qnTxtOutputStreamPtr& WriteString(const qnstring& text);
    qnTxtOutputStreamPtr& WriteNarrowText(const char* text);
    qnTxtOutputStreamPtr& WriteText(const wchar_t* text);
    // Narrow text through the ANSI code page, as WriteNarrowText.
    qnTxtOutputStreamPtr& WriteText(const char* text) { return WriteNarrowText(text); }

private:
    qnTxtOutputStreamPtr& Put(const qnstring& text);
};
} // namespace misc
