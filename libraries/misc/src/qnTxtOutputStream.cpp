/*
 * Writes text to a wide stream, either one borrowed from the caller or a file stream created here.
 * The pointer class adds writers for numbers, flags and plain text, which convert the value and
 * hand it to Put, and Put calls Write on the stream object it points to. Each writer returns the
 * pointer itself, so calls can be chained.
 */
#include "misc/qnTxtOutputStream.h"

#include "misc/qnOFStream.h"

#include <ostream>
#include <string>

namespace misc
{
namespace
{
// Made at start-up so that writers on other threads find it ready.
[[maybe_unused]] const qnstring& g_lineEnd = TxtLineEnd();
} // namespace

const qnstring& TxtLineEnd()
{
    // Function-local, so a first use during start-up finds it built whatever order the files are
    // initialised in.
    static const qnstring lineEnd(L"\n");
    return lineEnd;
}

std::wostream& WriteWideString(std::wostream& stream, const qnstring& text)
{
    // The copy goes through formatted output, so a width set on the stream applies to it.
    const std::wstring copy(text);
    stream << copy;
    return stream;
}

qnStdTxtOutputStream::qnStdTxtOutputStream(std::wostream* stream) : m_stream(stream)
{
    // A borrowed stream must outlive this object and is not deleted by it.
    if (stream != nullptr)
        m_stream.Detach();
}

qnStdTxtOutputStream::qnStdTxtOutputStream(const qnstring& fileName)
    : m_stream(new qnOFStream(fileName, std::ios_base::out | std::ios_base::trunc, 1))
{
}

qnStdTxtOutputStream::~qnStdTxtOutputStream() = default;

void qnStdTxtOutputStream::Write(const qnstring& text) { WriteWideString(*m_stream, text); }

qnTxtOutputStreamPtr::qnTxtOutputStreamPtr(std::wostream* stream)
    : qnAutoPointer<qnTxtOutputStream>(new qnStdTxtOutputStream(stream))
{
}

qnTxtOutputStreamPtr& qnTxtOutputStreamPtr::Put(const qnstring& text)
{
    (*this)->Write(text);
    return *this;
}

// The bare operator-> call makes an empty pointer throw before any text is built; the other
// converting writers do the same.
qnTxtOutputStreamPtr& qnTxtOutputStreamPtr::WriteInt(std::int32_t value)
{
    (void)operator->();
    return Put(IntToString(value));
}

qnTxtOutputStreamPtr& qnTxtOutputStreamPtr::WriteUInt64(std::uint64_t value)
{
    (void)operator->();
    return Put(UInt64ToString(value));
}

qnTxtOutputStreamPtr& qnTxtOutputStreamPtr::WriteFloat(float value)
{
    (void)operator->();
    // Precision 0 selects the default of six decimals, so 1.5 is written as 1.500000.
    return Put(FloatToString(value, 0));
}

qnTxtOutputStreamPtr& qnTxtOutputStreamPtr::WriteDouble(double value)
{
    (void)operator->();
    return Put(DoubleToString(value, 0));
}

qnTxtOutputStreamPtr& qnTxtOutputStreamPtr::WriteBool(bool value)
{
    (void)operator->();
    return Put(qnstring(value ? L"true" : L"false"));
}

qnTxtOutputStreamPtr& qnTxtOutputStreamPtr::WriteString(const qnstring& text) { return Put(text); }

qnTxtOutputStreamPtr& qnTxtOutputStreamPtr::WriteNarrowText(const char* text)
{
    (void)operator->();
    return Put(qnstring(text));
}

qnTxtOutputStreamPtr& qnTxtOutputStreamPtr::WriteText(const wchar_t* text)
{
    (void)operator->();
    // A null text is written as an empty one; the narrow variant gets the same result from
    // AnsiToWide.
    return Put(qnstring(text != nullptr ? text : L""));
}
} // namespace misc
