#include "misc/qnFloatException.h"

#include <csignal>
#include <cstdint>
#include <cstring>
#include <mutex>

#include <link.h>
#include <signal.h>
#include <ucontext.h>
#include <xmmintrin.h>

#if !defined(__x86_64__)
#error "The floating-point control layer is written for x86-64 (MXCSR and x87)."
#endif

namespace misc
{
namespace
{
// MXCSR layout: flags in bits 0-5, DAZ bit 6, masks in bits 7-12 (IM DM ZM OM
// UM PM), rounding in bits 13-14, flush-to-zero bit 15. The x87 control word
// keeps the same masks in bits 0-5 and the rounding in bits 10-11.
constexpr unsigned kMxcsrFlags = 0x003Fu;
constexpr unsigned kMxcsrDaz = 0x0040u;
constexpr unsigned kMxcsrFz = 0x8000u;
constexpr unsigned kMxcsrDefault = 0x1F80u;

struct MaskBit
{
    std::uint32_t control; // bit of the control word
    unsigned hardware;     // matching bit of the MXCSR flags / x87 masks
};
// Hardware order: invalid, denormal, zero divide, overflow, underflow, precision.
constexpr MaskBit kMaskBits[] = {{kEmInvalid, 0x01u},   {kEmDenormal, 0x02u},  {kEmZeroDivide, 0x04u},
                                 {kEmOverflow, 0x08u},  {kEmUnderflow, 0x10u}, {kEmInexact, 0x20u}};
constexpr std::uint32_t kFaultCodes[] = {kStatusFloatInvalidOperation, kStatusFloatDenormalOperand,
                                         kStatusFloatDivideByZero,     kStatusFloatOverflow,
                                         kStatusFloatUnderflow,        kStatusFloatInexactResult};

// Denormal control values of the control word.
constexpr std::uint32_t kDnFlush = 0x01000000u;           // flush operands and results
constexpr std::uint32_t kDnFlushOperands = 0x02000000u;   // operands only (DAZ)
constexpr std::uint32_t kDnFlushResults = 0x03000000u;    // results only (FZ)

thread_local FloatTranslator t_translator = nullptr;

// Our own code: the executable segments of the module that holds this file
// (the program, into which the libraries are linked statically), read once
// when the handler is installed. Only that code is built with
// -fnon-call-exceptions and can be unwound from a faulting instruction;
// shared libraries (the maths library above all) declare their functions as
// not throwing, so an exception from inside them terminates.
struct CodeRange
{
    std::uintptr_t begin;
    std::uintptr_t end;
};
constexpr int kMaxCodeRanges = 16;
CodeRange g_ownCode[kMaxCodeRanges];
int g_ownCodeCount = 0;

std::once_flag g_handlerOnce;
struct sigaction g_previousAction;

unsigned short ReadX87Control()
{
    unsigned short cw;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    return cw;
}

void WriteX87Control(unsigned short cw)
{
    // A pending x87 fault would fire at the next x87 instruction once unmasked.
    __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(cw));
}

std::uint32_t FaultCode(const siginfo_t* info, const void* context)
{
    if (info->si_code == FPE_INTDIV)
        return kStatusIntegerDivideByZero;
    if (info->si_code == FPE_INTOVF)
        return kStatusIntegerOverflow;

    unsigned raised = 0;
    bool stackFault = false;
    const ucontext_t* uc = static_cast<const ucontext_t*>(context);
    if (uc != nullptr && uc->uc_mcontext.fpregs != nullptr)
    {
        const unsigned mxcsr = uc->uc_mcontext.fpregs->mxcsr;
        raised |= mxcsr & kMxcsrFlags & ~((mxcsr >> 7) & kMxcsrFlags);
        const unsigned swd = uc->uc_mcontext.fpregs->swd;
        const unsigned x87 = swd & 0x3Fu & ~(uc->uc_mcontext.fpregs->cwd & 0x3Fu);
        stackFault = (x87 & 0x01u) != 0 && (swd & 0x40u) != 0;
        raised |= x87;
    }
    if (stackFault)
        return kStatusFloatStackCheck;
    for (std::size_t i = 0; i < sizeof(kMaskBits) / sizeof(kMaskBits[0]); ++i)
        if (raised & kMaskBits[i].hardware)
            return kFaultCodes[i];

    switch (info->si_code)
    {
    case FPE_FLTDIV:
        return kStatusFloatDivideByZero;
    case FPE_FLTOVF:
        return kStatusFloatOverflow;
    case FPE_FLTUND:
        return kStatusFloatUnderflow;
    case FPE_FLTRES:
        return kStatusFloatInexactResult;
    case FPE_FLTINV:
        return kStatusFloatInvalidOperation;
    default:
        return 0;
    }
}

int CollectOwnCode(dl_phdr_info* info, std::size_t, void* data)
{
    const std::uintptr_t self = reinterpret_cast<std::uintptr_t>(data);
    bool holdsSelf = false;
    for (int i = 0; i < info->dlpi_phnum; ++i)
    {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
        if (segment.p_type == PT_LOAD && self >= begin && self - begin < segment.p_memsz)
            holdsSelf = true;
    }
    if (!holdsSelf)
        return 0;
    for (int i = 0; i < info->dlpi_phnum && g_ownCodeCount < kMaxCodeRanges; ++i)
    {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0)
            continue;
        const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
        g_ownCode[g_ownCodeCount++] = {begin, begin + segment.p_memsz};
    }
    return 1;
}

bool IsOwnCode(const void* context)
{
    const ucontext_t* uc = static_cast<const ucontext_t*>(context);
    if (uc == nullptr)
        return false;
    const std::uintptr_t pc = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
    for (int i = 0; i < g_ownCodeCount; ++i)
        if (pc >= g_ownCode[i].begin && pc < g_ownCode[i].end)
            return true;
    return false;
}

// Lets the faulting instruction run again with every fault masked, as the
// unit is after a translated fault: the library call gives its infinity or NaN.
void MaskInSavedContext(void* context)
{
    ucontext_t* uc = static_cast<ucontext_t*>(context);
    if (uc == nullptr || uc->uc_mcontext.fpregs == nullptr)
        return;
    uc->uc_mcontext.fpregs->mxcsr = (uc->uc_mcontext.fpregs->mxcsr | 0x1F80u) & ~kMxcsrFlags;
    uc->uc_mcontext.fpregs->cwd |= 0x3Fu;
    uc->uc_mcontext.fpregs->swd &= static_cast<unsigned short>(~0x80FFu);
}

// Hands the fault on as if our handler were not there: to the handler
// installed before ours, else to the default action (the instruction runs
// again and the process ends).
void PassOn(int signal, siginfo_t* info, void* context)
{
    if (g_previousAction.sa_flags & SA_SIGINFO)
    {
        if (g_previousAction.sa_sigaction != nullptr)
        {
            g_previousAction.sa_sigaction(signal, info, context);
            return;
        }
    }
    else if (g_previousAction.sa_handler != SIG_DFL && g_previousAction.sa_handler != SIG_IGN)
    {
        g_previousAction.sa_handler(signal);
        return;
    }
    struct sigaction fallback;
    std::memset(&fallback, 0, sizeof fallback);
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(SIGFPE, &fallback, nullptr);
}

// The translator leaves the handler by throwing, so sigreturn never puts
// back the signal mask of the interrupted code: this does it first.
// SA_NODEFER keeps SIGFPE open while our own handler runs, but not when a
// runtime runs it from a handler of its own that blocks every signal
// (ThreadSanitizer does); the next fault would then end the process.
void RestoreInterruptedMask(const void* context)
{
    const ucontext_t* uc = static_cast<const ucontext_t*>(context);
    if (uc != nullptr)
        ::pthread_sigmask(SIG_SETMASK, &uc->uc_sigmask, nullptr);
}

void OnFloatingPointSignal(int signal, siginfo_t* info, void* context)
{
    const FloatTranslator translator = t_translator;
    const bool integerFault = info->si_code == FPE_INTDIV || info->si_code == FPE_INTOVF;
    const bool ownCode = IsOwnCode(context);
    if (translator != nullptr && ownCode)
    {
        const std::uint32_t code = FaultCode(info, context);
        RestoreInterruptedMask(context);
        translator(code);
    }
    // A floating-point fault of our own code in a thread without translator
    // (threads inherit the unmasked state of the thread that made them), and
    // one inside a library called under a translator (it cannot be thrown
    // through the library): the thread computes on as with every fault masked.
    if (!integerFault && (ownCode || translator != nullptr))
    {
        MaskInSavedContext(context);
        return;
    }
    // Integer faults, and faults of code that is not ours in threads that
    // never asked for translation.
    PassOn(signal, info, context);
}

void InstallSignalHandler()
{
    ::dl_iterate_phdr(&CollectOwnCode, reinterpret_cast<void*>(&OnFloatingPointSignal));
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = &OnFloatingPointSignal;
    sigemptyset(&action.sa_mask);
    // The handler leaves by throwing, so sigreturn never unblocks the signal:
    // keep it unblocked while the handler runs.
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    ::sigaction(SIGFPE, &action, &g_previousAction);
}
} // namespace

std::uint32_t ReadFloatControlWord()
{
    const unsigned mxcsr = _mm_getcsr();
    std::uint32_t cw = 0;
    for (const MaskBit& bit : kMaskBits)
        if (mxcsr & (bit.hardware << 7))
            cw |= bit.control;
    cw |= ((mxcsr >> 13) & 3u) << 8;
    const bool fz = (mxcsr & kMxcsrFz) != 0, daz = (mxcsr & kMxcsrDaz) != 0;
    if (fz && daz)
        cw |= kDnFlush;
    else if (daz)
        cw |= kDnFlushOperands;
    else if (fz)
        cw |= kDnFlushResults;
    return cw;
}

void WriteFloatControlWord(std::uint32_t value, std::uint32_t mask)
{
    const std::uint32_t cw = (ReadFloatControlWord() & ~mask) | (value & mask);

    unsigned masks = 0;
    for (const MaskBit& bit : kMaskBits)
        if (cw & bit.control)
            masks |= bit.hardware;
    const unsigned rounding = (cw >> 8) & 3u;
    const std::uint32_t dn = cw & kMcwDn;

    unsigned mxcsr = _mm_getcsr() & kMxcsrFlags;
    mxcsr |= masks << 7;
    mxcsr |= rounding << 13;
    if (dn == kDnFlush || dn == kDnFlushResults)
        mxcsr |= kMxcsrFz;
    if (dn == kDnFlush || dn == kDnFlushOperands)
        mxcsr |= kMxcsrDaz;
    _mm_setcsr(mxcsr);

    unsigned short x87 = ReadX87Control();
    x87 = static_cast<unsigned short>((x87 & ~0x0C3Fu) | masks | (rounding << 10));
    WriteX87Control(x87);
}

void ClearFloatStatus()
{
    __asm__ volatile("fnclex");
    _mm_setcsr(_mm_getcsr() & ~kMxcsrFlags);
}

void ResetFloatingPointUnit()
{
    __asm__ volatile("fninit");
    _mm_setcsr(kMxcsrDefault);
}

FloatTranslator SetFloatTranslator(FloatTranslator translator)
{
    if (translator != nullptr)
        std::call_once(g_handlerOnce, &InstallSignalHandler);
    const FloatTranslator previous = t_translator;
    t_translator = translator;
    return previous;
}

void FloatExceptionTranslator(std::uint32_t code)
{
    ResetFloatingPointUnit();
    switch (code)
    {
    case kStatusFloatDenormalOperand:
        throw fe_denormal_operand();
    case kStatusFloatDivideByZero:
        throw fe_divide_by_zero();
    case kStatusFloatInexactResult:
        throw fe_inexact_result();
    case kStatusFloatInvalidOperation:
        throw fe_invalid_operation();
    case kStatusFloatOverflow:
        throw fe_overflow();
    case kStatusFloatStackCheck:
        throw fe_stack_check();
    case kStatusFloatUnderflow:
        throw fe_underflow();
    default:
        throw fe_unknown();
    }
}

void UnmaskFloatExceptions(std::uint32_t maskBits)
{
    ClearFloatStatus();
    WriteFloatControlWord(ReadFloatControlWord() & ~maskBits, kMcwEm);
    SetFloatTranslator(&FloatExceptionTranslator);
}

void MaskFloatExceptions(std::uint32_t controlWord)
{
    ClearFloatStatus();
    WriteFloatControlWord(controlWord, kMcwEm);
    ResetFloatingPointUnit();
}

qnFloatingPointState::qnFloatingPointState()
    : m_controlWord(ReadFloatControlWord()), m_translator(SetFloatTranslator(nullptr))
{
    SetFloatTranslator(m_translator);
}

qnFloatingPointStateGuard::qnFloatingPointStateGuard(const qnFloatingPointState& state)
    : m_controlWord(ReadFloatControlWord()), m_translator(SetFloatTranslator(nullptr))
{
    WriteFloatControlWord(state.GetControlWord(), kFloatStateMask);
    SetFloatTranslator(state.GetTranslator());
}

qnFloatingPointStateGuard::~qnFloatingPointStateGuard()
{
    WriteFloatControlWord(m_controlWord, kFloatStateMask);
    SetFloatTranslator(m_translator);
}
} // namespace misc

qnFloatExceptionGuard::qnFloatExceptionGuard(bool enable)
{
    if (enable)
    {
        m_active = true;
        m_savedTranslator = misc::SetFloatTranslator(nullptr);
        m_savedControlWord = misc::ReadFloatControlWord();
        misc::UnmaskFloatExceptions(misc::kEmInvalid | misc::kEmZeroDivide | misc::kEmOverflow |
                                    misc::kEmUnderflow);
        return;
    }
    // Every exception masked already, read straight from the register: the
    // usual case, and every engine call takes this guard.
    constexpr unsigned kAllMasks = 0x3Fu << 7;
    if ((_mm_getcsr() & kAllMasks) == kAllMasks)
        return;
    const std::uint32_t cw = misc::ReadFloatControlWord();
    if ((cw & misc::kMcwEm) == misc::kMcwEm)
        return;
    m_active = true;
    m_savedControlWord = cw;
    m_savedTranslator = misc::SetFloatTranslator(nullptr);
    misc::MaskFloatExceptions(misc::kMcwEm);
}

qnFloatExceptionGuard::~qnFloatExceptionGuard()
{
    if (!m_active)
        return;
    misc::ClearFloatStatus();
    misc::WriteFloatControlWord(m_savedControlWord, misc::kMcwEm);
    misc::SetFloatTranslator(m_savedTranslator);
}
