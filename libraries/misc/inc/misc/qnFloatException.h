#pragma once
// Floating-point faults as C++ exceptions. While a thread has a translator
// installed and faults unmasked, a trapping operation (SIGFPE) of the
// program's own code throws the matching fe_* class from the faulting
// instruction; code that may trap is built with -fnon-call-exceptions. clang
// ignores that flag: in its builds a fault unwinds only out of a frame
// without cleanups into a call its caller takes to be able to throw, and
// anywhere else ends the process through std::terminate. A floating-point
// fault inside a library called there, or of our own code in a thread
// without translator, is masked and the thread computes on. Every
// other fault (integer faults, faults of code not ours in threads without
// translator) goes to the SIGFPE handler installed before ours, else to the
// default action. The control word is kept in the runtime's _controlfp
// encoding below and mapped onto MXCSR and the x87 unit.
#include <cstdint>
#include <exception>

namespace misc
{
class float_exception : public std::exception
{
public:
    float_exception() noexcept : m_text("") {}
    explicit float_exception(const char* text) noexcept : m_text(text) {}
    float_exception(const float_exception& other) noexcept = default;
    ~float_exception() override = default;
    const char* what() const noexcept override { return m_text; }

private:
    const char* m_text; // always a string literal
};

#define QN_FLOAT_EXCEPTION_CLASS(Name, Text)                                                                   \
    class Name : public float_exception                                                                        \
    {                                                                                                          \
    public:                                                                                                    \
        Name() noexcept : float_exception(Text) {}                                                             \
        Name(const Name& other) noexcept = default;                                                            \
        ~Name() override = default;                                                                            \
    };

QN_FLOAT_EXCEPTION_CLASS(fe_denormal_operand, "Denormal operand")
QN_FLOAT_EXCEPTION_CLASS(fe_divide_by_zero, "Division by zero")
QN_FLOAT_EXCEPTION_CLASS(fe_inexact_result, "Inexact result")
QN_FLOAT_EXCEPTION_CLASS(fe_invalid_operation, "Invalid operation")
QN_FLOAT_EXCEPTION_CLASS(fe_overflow, "Numeric overflow")
QN_FLOAT_EXCEPTION_CLASS(fe_stack_check, "Floating point stack exception")
QN_FLOAT_EXCEPTION_CLASS(fe_underflow, "Numeric underflow")
QN_FLOAT_EXCEPTION_CLASS(fe_unknown, "Floating point Unknown exception")
#undef QN_FLOAT_EXCEPTION_CLASS

// Fault codes handed to a translator (the system's status values).
constexpr std::uint32_t kStatusFloatDenormalOperand = 0xC000008Du;
constexpr std::uint32_t kStatusFloatDivideByZero = 0xC000008Eu;
constexpr std::uint32_t kStatusFloatInexactResult = 0xC000008Fu;
constexpr std::uint32_t kStatusFloatInvalidOperation = 0xC0000090u;
constexpr std::uint32_t kStatusFloatOverflow = 0xC0000091u;
constexpr std::uint32_t kStatusFloatStackCheck = 0xC0000092u;
constexpr std::uint32_t kStatusFloatUnderflow = 0xC0000093u;
constexpr std::uint32_t kStatusIntegerDivideByZero = 0xC0000094u;
constexpr std::uint32_t kStatusIntegerOverflow = 0xC0000095u;

// Control word bits: a set exception bit masks (ignores) that fault.
constexpr std::uint32_t kEmInexact = 0x00000001u;
constexpr std::uint32_t kEmUnderflow = 0x00000002u;
constexpr std::uint32_t kEmOverflow = 0x00000004u;
constexpr std::uint32_t kEmZeroDivide = 0x00000008u;
constexpr std::uint32_t kEmInvalid = 0x00000010u;
constexpr std::uint32_t kEmDenormal = 0x00080000u;
constexpr std::uint32_t kMcwEm = 0x0008001Fu;        // the six exception masks
constexpr std::uint32_t kMcwRc = 0x00000300u;        // rounding control
constexpr std::uint32_t kMcwDn = 0x03000000u;        // denormal control
constexpr std::uint32_t kFloatStateMask = 0x0308031Fu; // all three fields

using FloatTranslator = void (*)(std::uint32_t code);

// The calling thread's control word, and a write of the fields in `mask`.
std::uint32_t ReadFloatControlWord();
void WriteFloatControlWord(std::uint32_t value, std::uint32_t mask);
// Clears the pending status flags.
void ClearFloatStatus();
// Back to the start-up state: flags clear, all faults masked, round to nearest.
void ResetFloatingPointUnit();
// Installs the calling thread's translator (null: none); returns the previous one.
FloatTranslator SetFloatTranslator(FloatTranslator translator);

// Resets the unit, then throws the class that belongs to the code.
[[noreturn]] void FloatExceptionTranslator(std::uint32_t code);
// Clears flags, clears `maskBits` in the exception masks, installs the translator.
void UnmaskFloatExceptions(std::uint32_t maskBits);
// Clears flags, writes `controlWord` into the exception masks, resets the unit.
void MaskFloatExceptions(std::uint32_t controlWord);

// A thread's control word and translator, to carry into worker threads.
class qnFloatingPointState
{
public:
    qnFloatingPointState();
    std::uint32_t GetControlWord() const { return m_controlWord; }
    FloatTranslator GetTranslator() const { return m_translator; }

private:
    std::uint32_t m_controlWord;
    FloatTranslator m_translator;
};

// Applies a captured state to the calling thread for its lifetime.
class qnFloatingPointStateGuard
{
public:
    explicit qnFloatingPointStateGuard(const qnFloatingPointState& state);
    ~qnFloatingPointStateGuard();
    qnFloatingPointStateGuard(const qnFloatingPointStateGuard&) = delete;
    qnFloatingPointStateGuard& operator=(const qnFloatingPointStateGuard&) = delete;

private:
    std::uint32_t m_controlWord;
    FloatTranslator m_translator;
};
} // namespace misc

// Turns invalid operation, division by zero, overflow and underflow into
// exceptions for its lifetime (enable true), or masks every fault (false).
class qnFloatExceptionGuard
{
public:
    explicit qnFloatExceptionGuard(bool enable);
    ~qnFloatExceptionGuard();
    qnFloatExceptionGuard(const qnFloatExceptionGuard&) = delete;
    qnFloatExceptionGuard& operator=(const qnFloatExceptionGuard&) = delete;

    bool IsActive() const { return m_active; }

private:
    std::uint32_t m_savedControlWord = 0;
    misc::FloatTranslator m_savedTranslator = nullptr;
    bool m_active = false;
};
