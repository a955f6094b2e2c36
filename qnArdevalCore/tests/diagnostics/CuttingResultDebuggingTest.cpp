#include "StockLogTestSupport.h"

#include <qnArdevalCore/diagnostics/qnvCuttingResultDebugging.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnvEngine.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cutting_result_debugging_test
{
using Ardeval::qnvCuttingResult;
using Ardeval::qnvCuttingResultDebugging;

namespace
{
// Index of an axis in GetResults. The engine's callback takes the lists in the opposite order, z
// first.
enum Direction
{
    X = 0,
    Y = 1,
    Z = 2
};

// Builds a result in one call. The meaning of the two nail numbers depends on the list: they print
// as (x, y) for Z, (z, x) for Y and (y, z) for X. The marker is not set here, and the expected
// lines show it as -1.
qnvCuttingResult Record(std::int32_t move, std::int32_t first, std::int32_t second, float start, float end,
                        std::int32_t code = 0)
{
    qnvCuttingResult r;
    r.moveNumber = move;
    r.nailA = first;
    r.nailB = second;
    r.start = start;
    r.end = end;
    r.code = code;
    return r;
}

// Watches the registrations instead of cutting: which lists, flags and
// scalings it was handed.
class RegistrationWatchingEngine : public Ardeval::qnvEngine
{
public:
    // Replaces the engine's method without calling it, so nothing is registered for real. The
    // pointers are kept as they come, null ones included, for comparison with the addresses of the
    // debugging object's lists.
    void SetCuttingResultCallback_And_GetTransformationInfo(ArdevalUtil::qnFieldCoordinateScaling* scalings,
                                                            std::int32_t flags,
                                                            std::vector<qnvCuttingResult>* zResults,
                                                            std::vector<qnvCuttingResult>* yResults,
                                                            std::vector<qnvCuttingResult>* xResults) override
    {
        ++calls;
        lastFlags = flags;
        z = zResults;
        y = yResults;
        x = xResults;
        // Each axis gets other values, 10, 11, 12 and 4.5, 5.0, 5.5, so that swapped or missing
        // scalings are noticed. The caller must supply room for three.
        for (int axis = 0; axis < 3; ++axis)
            scalings[axis] =
                ArdevalUtil::qnFieldCoordinateScaling(10 + axis, 0.5f, 4.5f + 0.5f * axis, -1.0f);
    }

    // Stays at 0 when Register throws before it reaches the engine.
    int calls = 0;
    std::int32_t lastFlags = 0;
    std::vector<qnvCuttingResult>* z = nullptr;
    std::vector<qnvCuttingResult>* y = nullptr;
    std::vector<qnvCuttingResult>* x = nullptr;
};

class CuttingResultDebugging : public stocktest::StockLogTest
{
protected:
    // Switches the collecting on. Debug messages are on as well afterwards, since the tests expect
    // log lines; the test without messages turns them off by hand.
    void CollectResults() { ShowDebugMessages(false, "DebugCuttingResults=1\n"); }
};
} // namespace

TEST_F(CuttingResultDebugging, SettingOffWritesNothingAndKeepsTheLists)
{
    // Messages are on but collecting is off, so the empty log is due to the collecting setting
    // alone.
    ShowDebugMessages();
    qnvCuttingResultDebugging debugging;
    debugging.GetResults(Z).push_back(Record(1, 2, 3, 0.5f, 1.0f));
    debugging.GetResults(X).push_back(Record(1, 2, 3, 0.5f, 1.0f));
    debugging.LogAndClear();
    EXPECT_TRUE(LogLines().empty());
    // With the setting off LogAndClear does not touch the lists, so the records are still there
    // afterwards.
    EXPECT_EQ(1u, debugging.GetResults(Z).size());
    EXPECT_EQ(1u, debugging.GetResults(X).size());
}

TEST_F(CuttingResultDebugging, EmptyListsWriteNoHeader)
{
    CollectResults();
    qnvCuttingResultDebugging debugging;
    debugging.LogAndClear();
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(CuttingResultDebugging, OneRecordWritesAllThreeHeadersAndEmptiesTheLists)
{
    CollectResults();
    qnvCuttingResultDebugging debugging;
    qnvCuttingResult r = Record(5, 10, 20, 1.5f, 3.25f);
    r.marker = -1.0f;
    // A single record in one list is enough for all three headers, in the order Z, Y, X; the empty
    // lists show their header with no lines below.
    debugging.GetResults(Z).push_back(r);
    debugging.LogAndClear();
    const std::vector<std::string> expected = {
        "CuttingResultZ:",
        "move = 5 ( -1), (x, y) = (10, 20), (z1, z2) = (1.5, 3.25), D=0",
        "CuttingResultY:",
        "CuttingResultX:",
    };
    EXPECT_EQ(expected, LogLines());
    EXPECT_TRUE(debugging.GetResults(Z).empty());

    // The second call finds all lists empty and writes nothing, not even the headers.
    ClearLog();
    debugging.LogAndClear();
    EXPECT_TRUE(LogLines().empty()) << "nothing left to write";
}

TEST_F(CuttingResultDebugging, RecordsComeByMoveThenNailThenInterval)
{
    CollectResults();
    qnvCuttingResultDebugging debugging;
    std::vector<qnvCuttingResult>& y = debugging.GetResults(Y);
    // Entered out of order on purpose. Move 3 comes before 7, then first nail 2 before 4, then
    // second nail 0 before 1 although its interval starts at 9. Equal nails go by start, and the
    // two that start at 0.25 go by end, 0.75 before 3.
    y.push_back(Record(7, 0, 0, 0.0f, 1.0f));
    y.push_back(Record(3, 4, 1, 2.0f, 2.5f));
    y.push_back(Record(3, 4, 1, 0.25f, 3.0f));
    y.push_back(Record(3, 4, 0, 9.0f, 9.5f));
    y.push_back(Record(3, 2, 8, 1.0f, 1.5f));
    y.push_back(Record(3, 4, 1, 0.25f, 0.75f, 2));
    std::vector<qnvCuttingResult>& x = debugging.GetResults(X);
    // The end prints as 0.12345679, more digits than a stream's default of six. It also lies below
    // the start, and the pair is written as it stands, without being swapped.
    x.push_back(Record(2, 1, 1, 0.125f, 0.123456789f));
    debugging.LogAndClear();
    const std::vector<std::string> expected = {
        "CuttingResultZ:",
        "CuttingResultY:",
        "move = 3 ( -1), (z, x) = (2, 8), (y1, y2) = (1, 1.5), D=0",
        "move = 3 ( -1), (z, x) = (4, 0), (y1, y2) = (9, 9.5), D=0",
        "move = 3 ( -1), (z, x) = (4, 1), (y1, y2) = (0.25, 0.75), D=2",
        "move = 3 ( -1), (z, x) = (4, 1), (y1, y2) = (0.25, 3), D=0",
        "move = 3 ( -1), (z, x) = (4, 1), (y1, y2) = (2, 2.5), D=0",
        "move = 7 ( -1), (z, x) = (0, 0), (y1, y2) = (0, 1), D=0",
        "CuttingResultX:",
        "move = 2 ( -1), (y, z) = (1, 1), (x1, x2) = (0.125, 0.12345679), D=0",
    };
    EXPECT_EQ(expected, LogLines());
}

TEST_F(CuttingResultDebugging, WithoutDebugMessagesTheListsAreStillEmptied)
{
    CollectResults();
    // Changed directly in the live settings after they were read, so collecting stays on while the
    // messages are off.
    Ardeval::qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value = false;
    qnvCuttingResultDebugging debugging;
    debugging.GetResults(Z).push_back(Record(1, 0, 0, 0.0f, 1.0f));
    debugging.LogAndClear();
    EXPECT_TRUE(LogLines().empty());
    // Emptying depends on the collecting setting and not on whether the lines were written, so the
    // lists do not grow from call to call when messages are off.
    EXPECT_TRUE(debugging.GetResults(Z).empty());
}

TEST_F(CuttingResultDebugging, RegisterHandsTheListsOfTheDataModel)
{
    CollectResults();
    // Models 1 and 2 get the Z list only, model 3 gets all three. When disabled, all lists are
    // null and the number of the model does not matter: 0 and 7 pass without an exception.
    struct Case
    {
        std::int32_t dataModel;
        bool enabled;
        bool z, y, x;
    } const cases[] = {
        {1, true, true, false, false},   {2, true, true, false, false},   {3, true, true, true, true},
        {0, false, false, false, false}, {3, false, false, false, false}, {7, false, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message()
                     << "data model " << c.dataModel << (c.enabled ? " enabled" : " disabled"));
        RegistrationWatchingEngine engine;
        qnvCuttingResultDebugging debugging;
        debugging.Register(engine, c.dataModel, c.enabled);
        // The engine is called once even when disabled, with null lists, and the scalings are
        // filled in that case too.
        ASSERT_EQ(1, engine.calls);
        EXPECT_EQ(0x01010101, engine.lastFlags) << "all four behaviour flags";
        EXPECT_EQ(c.z ? &debugging.GetResults(Z) : nullptr, engine.z);
        EXPECT_EQ(c.y ? &debugging.GetResults(Y) : nullptr, engine.y);
        EXPECT_EQ(c.x ? &debugging.GetResults(X) : nullptr, engine.x);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_EQ(ArdevalUtil::qnFieldCoordinateScaling(10 + axis, 0.5f, 4.5f + 0.5f * axis, -1.0f),
                      debugging.GetScalings()[axis]);
    }
}

TEST_F(CuttingResultDebugging, RegisterRefusesAnUnknownStockModel)
{
    CollectResults();
    // The numbers just below and above the range 1 to 3, and a negative one. They are refused only
    // when enabled; the test above passes 0 while disabled.
    for (std::int32_t dataModel : {0, 4, -1})
    {
        SCOPED_TRACE(dataModel);
        RegistrationWatchingEngine engine;
        qnvCuttingResultDebugging debugging;
        try
        {
            debugging.Register(engine, dataModel, true);
            ADD_FAILURE() << "no exception";
        }
        catch (const misc::qnException& e)
        {
            EXPECT_EQ("Unknown stock-model in qnvCuttingResultDebugging::Register!",
                      e.GetMessage().ToStdString());
        }
        // The model is checked before the engine is called, so a refused one leaves the engine as
        // it was.
        EXPECT_EQ(0, engine.calls) << "nothing registered";
    }
}

TEST_F(CuttingResultDebugging, ThreeAxisStockFillsOnlyTheZList)
{
    CollectResults();
    RegistrationWatchingEngine engine;
    qnvCuttingResultDebugging debugging;
    debugging.Register(engine, 1, true);
    // Drops what was logged up to here, so that the comparison covers the lines of LogAndClear
    // alone.
    ClearLog();
    ASSERT_NE(nullptr, engine.z);
    // Writes through the registered pointer, as an engine would while cutting. It is the debugging
    // object's own list, so the record appears in the log without being copied back.
    engine.z->push_back(Record(4, 1, 2, 0.0f, 2.0f, 1));
    debugging.LogAndClear();
    const std::vector<std::string> expected = {
        "CuttingResultZ:",
        "move = 4 ( -1), (x, y) = (1, 2), (z1, z2) = (0, 2), D=1",
        "CuttingResultY:",
        "CuttingResultX:",
    };
    EXPECT_EQ(expected, LogLines());
}
} // namespace cutting_result_debugging_test
