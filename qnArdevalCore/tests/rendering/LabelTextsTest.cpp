// The labels handler with the engine's texts: the lines of gouge, excess,
// surface-point and distance labels, the tab stop, the checks of installed
// texts and the line count of a label.
#include "engine/EngineCutTestSupport.h"

#include <qnArdevalCore/comparison/qnvWorkpieceComparer.h>
#include <qnArdevalCore/rendering/qnvDrawLabelsHandler.h>
#include <qnArdevalCore/rendering/qnvMeasurementElements.h>

#include <testsupport/ThrownText.h>

#include <boost/format.hpp>

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

namespace label_texts_test
{
using Ardeval::qnvDrawLabelsHandler;

namespace
{
// Splits at ';' and leaves the ';' on each piece, so expected lines are written with it. "ab;cde;"
// gives "ab;" and "cde;" with start at 3 and then at 7. Text behind the last ';' is not returned
// but fails the check at the end.
std::vector<std::wstring> Lines(const std::wstring& label)
{
    std::vector<std::wstring> lines;
    std::size_t start = 0;
    for (std::size_t p = label.find(L';'); p != std::wstring::npos; p = label.find(L';', start))
    {
        lines.push_back(label.substr(start, p + 1 - start));
        start = p + 1;
    }
    EXPECT_EQ(label.size(), start) << "every line ends with ';'";
    return lines;
}

// A negative tool stands for an entry without one. The deviation of -0.125 is exact in binary, so
// four decimals print it as -0.1250 without a rounding question.
ArdevalUtil::GougeReport Entry(std::int32_t tool, std::int32_t move)
{
    ArdevalUtil::GougeReport entry;
    entry.deviation = -0.125f;
    entry.position[0] = 1.0f;
    entry.position[1] = 2.0f;
    entry.position[2] = 3.0f;
    entry.targetId = 3;
    // The operation id is what the label prints as its tool number.
    entry.operationId = tool;
    entry.moveIndex = move;
    return entry;
}

class LabelTexts : public enginecuttest::CutEngineTest
{
protected:
    // Gives each test an engine to start from; a test that needs other settings calls MakeEngine
    // again and replaces it.
    void SetUp() override
    {
        enginecuttest::CutEngineTest::SetUp();
        MakeEngine("", false, false);
    }
    // Asks the current engine on each call, so a test may replace the engine without holding on to
    // the handler of the old one.
    qnvDrawLabelsHandler& Labels() { return engine->GetLabelsHandler(); }
};
} // namespace

TEST_F(LabelTexts, ComparisonLabelsLineByLine)
{
    struct Case
    {
        const char* name;
        std::int32_t tool;
        float offset;
        bool excess;
        std::vector<std::wstring> lines;
    };
    // An offset splits the deviation into two lines: the relative value stays at -0.125 and the
    // absolute one is -0.125 + 0.5 = 0.375. With tool -1 both the tool and the move line are
    // missing, although the entry has move 7.
    const std::vector<Case> cases = {
        {"no tool, no offset", -1, 0.0f, false,
         {L"Gouge in Target;", L"Position       : 1.00/2.00/3.00;", L"Deviation      : -0.1250;",
          L"Target ID      (3);"}},
        {"no tool, offset", -1, 0.5f, false,
         {L"Gouge in Target;", L"Position       : 1.00/2.00/3.00;", L"Deviation abs. : 0.3750;",
          L"Deviation rel. : -0.1250;", L"Target ID      (3);"}},
        {"tool and move", 2, 0.0f, true,
         {L"Excess Material;", L"Position       : 1.00/2.00/3.00;", L"Deviation      : -0.1250;",
          L"Target ID      (3);", L"Tool number    : 2;", L"Move number    : 7;"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ArdevalUtil::GougeReport entry = Entry(c.tool, 7);
        const std::wstring label =
            c.excess ? Labels().BuildExcessLabel(entry, c.offset) : Labels().BuildGougeLabel(entry, c.offset);
        EXPECT_EQ(c.lines, Lines(label));
    }
}

// Labels built one after another, wide and narrow numbers mixed, equal the
// lines of texts parsed afresh for each line.
TEST_F(LabelTexts, EachLabelOfASeriesEqualsFreshlyParsedLines)
{
    const auto line = [&](int slot, auto... values)
    {
        // Parsed anew for each line, so nothing such as a width or an earlier argument can carry
        // over. The braced list feeds the values from left to right, and its leading 0 keeps it
        // valid for the title, which has no values.
        boost::wformat f(Labels().GetText(slot).ToStdWString());
        (void)std::initializer_list<int>{((void)(f % values), 0)...};
        return f.str() + L";";
    };
    // The remainders by 2, 3 and 4 mix the label's forms. For k = 9 there is no tool, x is
    // -123456.75 and the offset is 0.25, which gives an absolute deviation of -0.081 + 0.25 =
    // 0.169.
    for (int k = 0; k < 12; ++k)
    {
        SCOPED_TRACE(k);
        ArdevalUtil::GougeReport entry = Entry(k % 3 == 0 ? -1 : k, 1000 * k);
        entry.position[0] = k % 2 == 0 ? 1.0f : -123456.75f;
        entry.deviation = -0.001f * float(k * k);
        entry.targetId = k;
        const float offset = k % 4 == 1 ? 0.25f : 0.0f;
        std::wstring expected = line(qnvDrawLabelsHandler::kExcessTitle);
        expected += line(qnvDrawLabelsHandler::kPosition, entry.position[0], entry.position[1], entry.position[2]);
        if (offset == 0.0f)
            expected += line(qnvDrawLabelsHandler::kDeviation, entry.deviation);
        else
        {
            expected += line(qnvDrawLabelsHandler::kAbsoluteDeviation, entry.deviation + offset);
            expected += line(qnvDrawLabelsHandler::kRelativeDeviation, entry.deviation);
        }
        expected += line(qnvDrawLabelsHandler::kTargetId, entry.targetId);
        // Tool and move appear together or not at all, decided by the tool alone.
        if (entry.operationId >= 0)
        {
            expected += line(qnvDrawLabelsHandler::kToolNumber, entry.operationId);
            expected += line(qnvDrawLabelsHandler::kMoveNumber, static_cast<std::uint32_t>(entry.moveIndex));
        }
        EXPECT_EQ(expected, Labels().BuildExcessLabel(entry, offset));
        EXPECT_EQ(line(qnvDrawLabelsHandler::kDistance, 1e6f * float(k)), Labels().BuildDistanceLabel(1e6f * float(k)));
    }
}

TEST_F(LabelTexts, TheTabStopPadsToColumnFifteenOnly)
{
    // "Operation number" has 16 characters and is already past column 15, so the colon follows
    // directly. "Position" with 8 characters gets seven spaces.
    const std::wstring operation =
        (boost::wformat(Labels().GetText(qnvDrawLabelsHandler::kOperationNumber).ToStdWString()) % 5).str();
    EXPECT_EQ(L"Operation number: 5", operation);
    EXPECT_EQ(L"Distance  : 2.5000;", Labels().BuildDistanceLabel(2.5f));
}

TEST_F(LabelTexts, SurfacePointLabels)
{
    // A point left at its defaults, apart from its place, counts as uncut: the deviation line is
    // missing and the target id comes out as 127.
    Ardeval::qnvMeasurementPoint point;
    point.vertex = cadcam::qnTPoint3d<float>(1, 2, 3);
    EXPECT_EQ((std::vector<std::wstring>{L"Position       : 1.00/2.00/3.00;", L"Target ID      (127);"}),
              Lines(Labels().BuildSurfacePointLabel(point, engine->GetSimulationList())))
        << "uncut, without deviation";
    // The low byte of 0x105 is printed as target id 5, and the deviation line now appears.
    point.vertexData.deviation = 0x105;
    point.deviation = 0.25f;
    EXPECT_EQ((std::vector<std::wstring>{L"Position       : 1.00/2.00/3.00;", L"Deviation      : 0.2500;",
                                         L"Target ID      (5);"}),
              Lines(Labels().BuildSurfacePointLabel(point, engine->GetSimulationList())));
    // A part number takes the place of the deviation line, although the deviation is still 0.25.
    point.vertexData.auxId = 4;
    EXPECT_EQ((std::vector<std::wstring>{L"Position       : 1.00/2.00/3.00;", L"Part number    : 4;",
                                         L"Target ID      (5);"}),
              Lines(Labels().BuildSurfacePointLabel(point, engine->GetSimulationList())));

    // The new engine adds a line for the internal move at the end of the label; a point without a
    // move shows -1 there.
    MakeEngine("SelectInternalMove=1\n", false, false);
    point = Ardeval::qnvMeasurementPoint();
    const std::vector<std::wstring> lines = Lines(Labels().BuildSurfacePointLabel(point, engine->GetSimulationList()));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(L"Internal move: -1;", lines.back());
}

TEST_F(LabelTexts, ACutPointNamesItsToolAndMove)
{
    MakeEngine();
    PlaceStock();
    // Set before the cut, so that the cut is recorded under move 12.
    engine->SetMoveID(12.0f);
    engine->Cut(enginecuttest::At(-2, 10, 8), enginecuttest::At(22, 10, 8));
    Ardeval::qnvMeasurementPoint point;
    point.vertex = cadcam::qnTPoint3d<float>(10, 10, 8);
    // The stamp links the point to the recorded cut. The label then finds tool and move through
    // the simulation list, not through the point itself.
    point.vertexData.SetMoveStamp(0, 1, 0);
    const std::vector<std::wstring> lines = Lines(Labels().BuildSurfacePointLabel(point, engine->GetSimulationList()));
    ASSERT_EQ(4u, lines.size());
    EXPECT_EQ(L"Tool number    : 7;", lines[2]);
    EXPECT_EQ(L"Move number    : 12;", lines[3]);
}

TEST_F(LabelTexts, BadTextsAreRefusedAndChangeNothing)
{
    Ardeval::qnvLabelTexts texts;
    // The record has one more text than the handler from slot 7 on, so record slot 8 belongs to
    // handler slot 7, and so on.
    for (int k = 0; k < 14; ++k)
        texts.texts[k] = k == 7 ? L"" : Labels().GetText(k < 7 ? k : k - 1);
    texts.texts[13] = Labels().GetText(qnvDrawLabelsHandler::kDistance);
    // The thrown text is compared letter for letter, so this has to match the handler's wording
    // exactly, line breaks included.
    const auto message = [](const std::string& text, int count)
    {
        return "qnvDrawLabelsHandler::VerifyForBoostFormat failed!\nNumber of arguments not suficient!\nText :\"" + text +
               "\".\nNumber of arguments expected: " + std::to_string(count);
    };
    // Copies taken before the refused calls, to show afterwards that no slot has changed.
    std::vector<misc::qnstring> before;
    for (int k = 0; k < qnvDrawLabelsHandler::kSlotCount; ++k)
        before.push_back(Labels().GetText(k));
    // A title takes no argument, so one placeholder is already too many; the position below needs
    // three and is given two.
    Ardeval::qnvLabelTexts title = texts;
    title.texts[0] = L"Gouge %d";
    EXPECT_EQ(message("Gouge %d", 0), testsupport::ThrownText([&] { Labels().SetLabelTexts(title); }));
    Ardeval::qnvLabelTexts position = texts;
    position.texts[3] = L"Position %0.2f/%0.2f";
    EXPECT_EQ(message("Position %0.2f/%0.2f", 3), testsupport::ThrownText([&] { Labels().SetLabelTexts(position); }));
    for (int k = 0; k < qnvDrawLabelsHandler::kSlotCount; ++k)
        EXPECT_EQ(before[std::size_t(k)], Labels().GetText(k)) << k;
    // A count of 4 is refused as such, whatever the text holds.
    EXPECT_EQ("qnvDrawLabelsHandler::VerifyForBoostFormat failed!\nCan't test this number of arguments!\nText :\"%d\"."
              "\nNumber of arguments expected: 4",
              testsupport::ThrownText([] { qnvDrawLabelsHandler::VerifyForBoostFormat(L"%d", 4); }));
    // The record's slot 7 is neither checked nor taken over; the target-id text stays.
    texts.texts[7] = L"%d %d %d %d";
    texts.texts[8] = L"Part %|15t|= %d";
    // Goes through although record slot 7 now asks for four arguments, which the check would
    // refuse.
    Labels().SetLabelTexts(texts);
    EXPECT_EQ(misc::qnstring(L"Part %|15t|= %d"), Labels().GetText(qnvDrawLabelsHandler::kPartNumber));
    EXPECT_EQ(misc::qnstring(L"Target ID%|15t|(%d)"), Labels().GetText(qnvDrawLabelsHandler::kTargetId));
}

TEST_F(LabelTexts, LineCounts)
{
    // A line counts once its ';' is reached, and the ';' is not part of its length. So "abc" gives
    // no line at all, and in "abcd;e;fg" the tail "fg" is ignored, leaving 2 lines and a longest
    // of 4.
    const struct
    {
        const wchar_t* label;
        std::int32_t lines, longest;
    } cases[] = {{L"ab;cde;", 2, 3}, {L"abc", 0, 0}, {L"", 0, 0}, {L";;", 2, 0}, {L"abcd;e;fg", 2, 4}};
    for (const auto& c : cases)
    {
        std::int32_t lines = 0, longest = 0;
        qnvDrawLabelsHandler::CountLabelLines(c.label, lines, longest);
        EXPECT_EQ(c.lines, lines) << std::string(c.label, c.label + std::wcslen(c.label));
        EXPECT_EQ(c.longest, longest);
    }
}
} // namespace label_texts_test
