#pragma once
// Wide-to-byte conversion facets of the library's text files: a one-byte
// "ASCII" conversion and UTF-16 little-endian with byte-order mark and CR LF.
#include <cwchar>
#include <locale>
#include <string>

namespace misc
{
class qnCodecvt : public std::codecvt<wchar_t, char, std::mbstate_t>
{
public:
    explicit qnCodecvt(std::size_t refs = 0) : std::codecvt<wchar_t, char, std::mbstate_t>(refs) {}

    virtual std::string GetNarrowPreamble() const = 0;
    virtual bool NeedsBinaryMode() const = 0;
    virtual std::wstring GetWidePreamble() const = 0;

protected:
    ~qnCodecvt() override = default;
};

// Characters below 256 become one byte each; others cannot be converted.
// The file's text mode turns line feeds into CR LF.
class qnASCIICodecvt : public qnCodecvt
{
public:
    explicit qnASCIICodecvt(std::size_t refs = 0) : qnCodecvt(refs) {}

    std::string GetNarrowPreamble() const override { return std::string(); }
    bool NeedsBinaryMode() const override { return false; }
    std::wstring GetWidePreamble() const override { return std::wstring(); }

protected:
    ~qnASCIICodecvt() override = default;
    result do_out(state_type& state, const intern_type* from, const intern_type* fromEnd,
                  const intern_type*& fromNext, extern_type* to, extern_type* toEnd,
                  extern_type*& toNext) const override;
    result do_in(state_type& state, const extern_type* from, const extern_type* fromEnd,
                 const extern_type*& fromNext, intern_type* to, intern_type* toEnd,
                 intern_type*& toNext) const override;
    result do_unshift(state_type&, extern_type* to, extern_type*, extern_type*& toNext) const override
    {
        toNext = to;
        return noconv;
    }
    int do_encoding() const noexcept override { return 1; }
    bool do_always_noconv() const noexcept override { return false; }
    int do_length(state_type&, const extern_type* from, const extern_type* end,
                  std::size_t max) const override;
    int do_max_length() const noexcept override { return 1; }
};

// UTF-16 LE: line feed written as CR LF, U+001A refused, characters beyond
// U+FFFF as surrogate pairs; reading drops a CR before the next code unit.
class qnUTF16LECodecvt : public qnCodecvt
{
public:
    explicit qnUTF16LECodecvt(std::size_t refs = 0);

    std::string GetNarrowPreamble() const override { return m_narrowPreamble; }
    bool NeedsBinaryMode() const override { return true; }
    std::wstring GetWidePreamble() const override { return m_widePreamble; }

    // Converts one character; `to` must hold 4 bytes. Returns the bytes
    // written, or -1 when the character cannot be written.
    int ConvertOut(wchar_t c, extern_type* to) const;

protected:
    ~qnUTF16LECodecvt() override = default;
    result do_out(state_type& state, const intern_type* from, const intern_type* fromEnd,
                  const intern_type*& fromNext, extern_type* to, extern_type* toEnd,
                  extern_type*& toNext) const override;
    result do_in(state_type& state, const extern_type* from, const extern_type* fromEnd,
                 const extern_type*& fromNext, intern_type* to, intern_type* toEnd,
                 intern_type*& toNext) const override;
    result do_unshift(state_type&, extern_type* to, extern_type*, extern_type*& toNext) const override
    {
        toNext = to;
        return noconv;
    }
    int do_encoding() const noexcept override { return 0; }
    bool do_always_noconv() const noexcept override { return false; }
    int do_length(state_type&, const extern_type* from, const extern_type* end,
                  std::size_t max) const override;
    int do_max_length() const noexcept override { return 4; }

private:
    std::string m_narrowPreamble;
    std::wstring m_widePreamble;
};
} // namespace misc
