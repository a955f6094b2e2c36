#include <misc/qnFloatException.h>

#include <gtest/gtest.h>

#include <omp.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <unistd.h>

namespace float_exception_test
{
namespace
{
volatile double g_zero = 0.0;
volatile double g_one = 1.0;
volatile double g_big = DBL_MAX;
volatile double g_tiny = 1e-300;
volatile double g_minusOne = -1.0;

// The faulting operations run in frames of their own without cleanups, called
// through pointers the compiler cannot see through: clang ignores
// -fnon-call-exceptions, so a fault unwinds there only out of such a frame
// and into a call its caller takes to be able to throw.
double DivideOnce(double a, double b)
{
    volatile double r = a / b;
    return r;
}
double MultiplyOnce(double a, double b)
{
    volatile double r = a * b;
    return r;
}
double SubtractOnce(double a, double b)
{
    volatile double r = a - b;
    return r;
}
float DivideFloatOnce(float a, float b)
{
    volatile float r = a / b;
    return r;
}
double (*volatile g_divide)(double, double) = &DivideOnce;
double (*volatile g_multiply)(double, double) = &MultiplyOnce;
double (*volatile g_subtract)(double, double) = &SubtractOnce;
float (*volatile g_divideFloat)(float, float) = &DivideFloatOnce;

double Divide(double a, double b)
{
    return g_divide(a, b);
}

// Every test starts and ends on the start-up state of a thread.
class FloatExceptionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        misc::ResetFloatingPointUnit();
        misc::SetFloatTranslator(nullptr);
    }
    void TearDown() override
    {
        EXPECT_EQ(misc::ReadFloatControlWord() & misc::kMcwEm, misc::kMcwEm) << "masks leaked out of the test";
        misc::ResetFloatingPointUnit();
        misc::SetFloatTranslator(nullptr);
    }
};

template <typename Expected, typename Operation> std::string ThrownText(Operation operation)
{
    try
    {
        operation();
    }
    catch (const Expected& e)
    {
        return e.what();
    }
    catch (const std::exception& e)
    {
        return std::string("wrong class: ") + e.what();
    }
    return "nothing thrown";
}
} // namespace

TEST(FloatExceptionClassTest, TextsAndTranslation)
{
    struct Case
    {
        std::uint32_t code;
        const char* text;
    } cases[] = {
        {misc::kStatusFloatDenormalOperand, "Denormal operand"},
        {misc::kStatusFloatDivideByZero, "Division by zero"},
        {misc::kStatusFloatInexactResult, "Inexact result"},
        {misc::kStatusFloatInvalidOperation, "Invalid operation"},
        {misc::kStatusFloatOverflow, "Numeric overflow"},
        {misc::kStatusFloatStackCheck, "Floating point stack exception"},
        {misc::kStatusFloatUnderflow, "Numeric underflow"},
        {misc::kStatusIntegerDivideByZero, "Floating point Unknown exception"},
        {0xC0000005u, "Floating point Unknown exception"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ThrownText<misc::float_exception>([&] { misc::FloatExceptionTranslator(c.code); }), c.text)
            << std::hex << c.code;
    }
    // The translator resets the unit before it throws.
    EXPECT_EQ(misc::ReadFloatControlWord(), misc::kMcwEm);

    const misc::fe_overflow original;
    const misc::fe_overflow copy(original);
    EXPECT_STREQ(copy.what(), "Numeric overflow");
    EXPECT_THROW(misc::FloatExceptionTranslator(misc::kStatusFloatUnderflow), misc::fe_underflow);
}

TEST_F(FloatExceptionTest, ControlWordRoundTrips)
{
    EXPECT_EQ(misc::ReadFloatControlWord(), misc::kMcwEm); // start-up: all masked, nearest, no flushing
    const std::uint32_t values[] = {0x0008001Fu, 0x00000000u, 0x0008000Eu, 0x0000011Fu, 0x0108001Fu,
                                    0x0208031Fu, 0x0308021Fu, 0x00080011u};
    for (std::uint32_t value : values)
    {
        // Written without traps armed: no translator, and nothing computed meanwhile.
        misc::WriteFloatControlWord(value, misc::kFloatStateMask);
        const std::uint32_t read = misc::ReadFloatControlWord();
        misc::ResetFloatingPointUnit();
        EXPECT_EQ(read, value) << std::hex << value;
    }
    // Only the fields in the mask change.
    misc::WriteFloatControlWord(0x00000300u, misc::kMcwRc);
    EXPECT_EQ(misc::ReadFloatControlWord(), misc::kMcwEm | 0x300u);
    misc::ResetFloatingPointUnit();
}

TEST_F(FloatExceptionTest, EnabledGuardTurnsFaultsIntoExceptions)
{
    EXPECT_EQ(ThrownText<misc::fe_divide_by_zero>([] {
                  qnFloatExceptionGuard guard(true);
                  Divide(g_one, g_zero);
              }),
              "Division by zero");
    // After the guard the same division gives an infinity.
    EXPECT_TRUE(std::isinf(Divide(g_one, g_zero)));

    EXPECT_EQ(ThrownText<misc::fe_invalid_operation>([] {
                  qnFloatExceptionGuard guard(true);
                  Divide(g_zero, g_zero);
              }),
              "Invalid operation");
    EXPECT_EQ(ThrownText<misc::fe_invalid_operation>([] {
                  qnFloatExceptionGuard guard(true);
                  g_subtract(HUGE_VAL, HUGE_VAL);
              }),
              "Invalid operation");
    EXPECT_EQ(ThrownText<misc::fe_overflow>([] {
                  qnFloatExceptionGuard guard(true);
                  g_multiply(g_big, 10.0);
              }),
              "Numeric overflow");
    EXPECT_EQ(ThrownText<misc::fe_underflow>([] {
                  qnFloatExceptionGuard guard(true);
                  g_multiply(g_tiny, g_tiny);
              }),
              "Numeric underflow");
    volatile float f = 1.0f;
    EXPECT_EQ(ThrownText<misc::fe_divide_by_zero>([&] {
                  qnFloatExceptionGuard guard(true);
                  g_divideFloat(f, static_cast<float>(g_zero));
              }),
              "Division by zero");
}

TEST_F(FloatExceptionTest, FaultInsideTheMathsLibraryIsMaskedNotFatal)
{
    qnFloatExceptionGuard guard(true);
    // The maths library raises the fault in its own code, which cannot be
    // unwound: the call returns its NaN and the thread goes on masked.
    EXPECT_TRUE(std::isnan(std::sqrt(g_minusOne)));
    EXPECT_TRUE(std::isinf(std::log(g_zero)));
}

TEST_F(FloatExceptionTest, InexactAndDenormalStayMasked)
{
    qnFloatExceptionGuard guard(true);
    EXPECT_TRUE(guard.IsActive());
    EXPECT_NEAR(Divide(g_one, 3.0), 1.0 / 3.0, 1e-16);
    EXPECT_EQ(misc::ReadFloatControlWord() & misc::kMcwEm, misc::kEmInexact | misc::kEmDenormal);
}

TEST_F(FloatExceptionTest, CaughtFaultLeavesTheGuardRestorable)
{
    {
        qnFloatExceptionGuard guard(true);
        EXPECT_THROW(Divide(g_one, g_zero), misc::fe_divide_by_zero);
        // The translator reset the unit: the rest of the scope computes masked.
        EXPECT_TRUE(std::isinf(Divide(g_one, g_zero)));
    }
    EXPECT_EQ(misc::ReadFloatControlWord(), misc::kMcwEm);
    EXPECT_EQ(misc::SetFloatTranslator(nullptr), nullptr);
}

TEST_F(FloatExceptionTest, DisabledGuard)
{
    {
        // All masked already: nothing to do, nothing to restore.
        qnFloatExceptionGuard guard(false);
        EXPECT_FALSE(guard.IsActive());
    }
    EXPECT_EQ(misc::ReadFloatControlWord(), misc::kMcwEm);

    misc::UnmaskFloatExceptions(misc::kEmZeroDivide);
    const std::uint32_t unmasked = misc::ReadFloatControlWord();
    EXPECT_EQ(unmasked, misc::kMcwEm & ~misc::kEmZeroDivide);
    {
        qnFloatExceptionGuard guard(false);
        EXPECT_TRUE(guard.IsActive());
        EXPECT_TRUE(std::isinf(Divide(g_one, g_zero)));
        EXPECT_EQ(misc::SetFloatTranslator(nullptr), nullptr);
    }
    EXPECT_EQ(misc::ReadFloatControlWord(), unmasked);
    EXPECT_EQ(misc::SetFloatTranslator(nullptr), &misc::FloatExceptionTranslator);
    misc::ResetFloatingPointUnit();
}

TEST_F(FloatExceptionTest, NestedGuardsRestoreInReverseOrder)
{
    {
        qnFloatExceptionGuard outer(true);
        const std::uint32_t outerWord = misc::ReadFloatControlWord();
        {
            qnFloatExceptionGuard inner(false);
            EXPECT_TRUE(std::isinf(Divide(g_one, g_zero)));
            {
                qnFloatExceptionGuard innermost(true);
                EXPECT_THROW(Divide(g_one, g_zero), misc::fe_divide_by_zero);
            }
            EXPECT_EQ(misc::ReadFloatControlWord(), misc::kMcwEm);
        }
        EXPECT_EQ(misc::ReadFloatControlWord(), outerWord);
        EXPECT_THROW(Divide(g_one, g_zero), misc::fe_divide_by_zero);
    }
    EXPECT_EQ(misc::ReadFloatControlWord(), misc::kMcwEm);
}

TEST_F(FloatExceptionTest, StateIsCarriedIntoWorkerThreads)
{
    qnFloatExceptionGuard guard(true);
    const misc::qnFloatingPointState state;
    EXPECT_EQ(state.GetTranslator(), &misc::FloatExceptionTranslator);
    EXPECT_EQ(state.GetControlWord(), misc::ReadFloatControlWord());

    const int threads = 3;
    std::vector<int> carried(threads, 0), plain(threads, 0), restored(threads, 0);
    int team = 0;
#pragma omp parallel num_threads(threads)
    {
        const int t = omp_get_thread_num();
#pragma omp single
        team = omp_get_num_threads();
        // Without the guard a worker computes as with the start-up state, even
        // when it inherited the caller's unmasked state (thread 0 is the caller,
        // inside the enabled guard)...
        if (t != 0)
            plain[t] = std::isinf(Divide(g_one, g_zero)) ? 1 : 0;
        const misc::qnFloatingPointState own;
        {
            misc::qnFloatingPointStateGuard apply(state);
            try
            {
                Divide(g_one, g_zero);
            }
            catch (const misc::fe_divide_by_zero&)
            {
                carried[t] = 1;
            }
        }
        // ...and gets its own state back afterwards.
        restored[t] = misc::ReadFloatControlWord() == own.GetControlWord() && misc::SetFloatTranslator(nullptr) ==
                                                                                   own.GetTranslator();
        if (t == 0)
            misc::SetFloatTranslator(state.GetTranslator());
    }
    EXPECT_GE(team, 1);
    for (int t = 0; t < team; ++t)
    {
        EXPECT_EQ(carried[t], 1) << t;
        EXPECT_EQ(restored[t], 1) << t;
        if (t != 0)
        {
            EXPECT_EQ(plain[t], 1) << t;
        }
    }
}

TEST_F(FloatExceptionTest, ThreadMadeInsideAGuardStartsWithoutTraps)
{
    qnFloatExceptionGuard guard(true);
    // The new thread inherits the unmasked control word but has no translator:
    // it must compute as a thread with the start-up state does.
    bool infinite = false;
    std::thread worker([&] { infinite = std::isinf(Divide(g_one, g_zero)); });
    worker.join();
    EXPECT_TRUE(infinite);
    EXPECT_THROW(Divide(g_one, g_zero), misc::fe_divide_by_zero);
}

namespace
{
constexpr int kPreviousHandlerExit = 42;

void PreviousHandler(int)
{
    ::_exit(kPreviousHandlerExit);
}

// In a fresh child: installs `previous` as the SIGFPE handler, then ours
// after it, and leaves the calling thread with faults unmasked and no
// translator, as a worker made inside an enabled guard is.
void InstallOursAfter(void (*previous)(int))
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = previous;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGFPE, &action, nullptr);
    misc::SetFloatTranslator(&misc::FloatExceptionTranslator);
    misc::SetFloatTranslator(nullptr);
    misc::WriteFloatControlWord(misc::kEmInexact | misc::kEmDenormal, misc::kMcwEm);
}

// A fault raised inside the maths library, not in our code.
double LibraryOverflow()
{
    double (*volatile exponential)(double) = &std::exp;
    volatile double big = 1000.0;
    return exponential(big);
}

// The hardware's integer division, so that no sanitizer check stands before it.
int IntegerDivide(int a, int b)
{
    int quotient;
    __asm__ volatile("cltd\n\tidivl %2" : "=a"(quotient) : "a"(a), "r"(b) : "edx", "cc");
    return quotient;
}

volatile int g_intZero = 0;

// Runs our handler from its own with every signal blocked, as a sanitizer's
// runtime does.
void (*g_ourHandler)(int, siginfo_t*, void*) = nullptr;

void WrappingHandler(int signal, siginfo_t* info, void* context)
{
    g_ourHandler(signal, info, context);
}

void WrapOurHandler()
{
    struct sigaction ours;
    ::sigaction(SIGFPE, nullptr, &ours);
    g_ourHandler = ours.sa_sigaction;
    struct sigaction wrapper;
    std::memset(&wrapper, 0, sizeof wrapper);
    wrapper.sa_sigaction = &WrappingHandler;
    sigfillset(&wrapper.sa_mask);
    wrapper.sa_flags = SA_SIGINFO;
    ::sigaction(SIGFPE, &wrapper, nullptr);
}

class FloatFaultPassingTest : public FloatExceptionTest
{
protected:
    void SetUp() override
    {
        FloatExceptionTest::SetUp();
        // Each child starts from a fresh program, so that our handler is
        // installed there after the one the test puts first.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};
} // namespace

TEST_F(FloatFaultPassingTest, OwnFaultWithoutTranslatorIsMaskedWhateverHandlerCameBefore)
{
    EXPECT_EXIT(
        {
            InstallOursAfter(&PreviousHandler);
            std::thread worker(
                []
                {
                    if (std::isinf(Divide(g_one, g_zero)) && std::isnan(Divide(g_zero, g_zero)))
                        std::fputs("own faults masked\n", stderr);
                });
            worker.join();
            if (std::isinf(Divide(g_one, g_zero)))
                std::fputs("also on the first thread\n", stderr);
            // A masked fault leaves the thread masked; unmasked again, a fault
            // outside our code is the earlier handler's.
            misc::WriteFloatControlWord(misc::kEmInexact | misc::kEmDenormal, misc::kMcwEm);
            LibraryOverflow();
            ::_exit(0);
        },
        ::testing::ExitedWithCode(kPreviousHandlerExit), "own faults masked\nalso on the first thread\n");
}

TEST_F(FloatFaultPassingTest, FaultsOutsideOurCodeTakeTheDefaultActionWithoutEarlierHandler)
{
    EXPECT_EXIT(
        {
            InstallOursAfter(SIG_DFL);
            LibraryOverflow();
            ::_exit(0);
        },
        ::testing::KilledBySignal(SIGFPE), "");
}

TEST_F(FloatFaultPassingTest, EveryFaultThrowsThroughAHandlerThatBlocksAllSignals)
{
    EXPECT_EXIT(
        {
            misc::SetFloatTranslator(&misc::FloatExceptionTranslator);
            misc::SetFloatTranslator(nullptr);
            WrapOurHandler();
            int thrown = 0;
            for (int i = 0; i < 3; ++i)
            {
                try
                {
                    qnFloatExceptionGuard guard(true);
                    Divide(g_one, g_zero);
                }
                catch (const misc::fe_divide_by_zero&)
                {
                    ++thrown;
                }
            }
            std::fprintf(stderr, "thrown %d times\n", thrown);
            ::_exit(0);
        },
        ::testing::ExitedWithCode(0), "thrown 3 times\n");
}

TEST_F(FloatFaultPassingTest, IntegerFaultsAreNeverMasked)
{
    EXPECT_EXIT(
        {
            InstallOursAfter(&PreviousHandler);
            IntegerDivide(1, g_intZero);
            ::_exit(0);
        },
        ::testing::ExitedWithCode(kPreviousHandlerExit), "");
    EXPECT_EXIT(
        {
            InstallOursAfter(SIG_DFL);
            IntegerDivide(1, g_intZero);
            ::_exit(0);
        },
        ::testing::KilledBySignal(SIGFPE), "");
}
} // namespace float_exception_test
