// The lines of the NC text log, exactly as a file holds them, written into a
// string stream with the log's precision; the tool definitions against the
// profiles the tool itself reports.
#include "EngineToolTestSupport.h"
#include "SettingsTestSupport.h"

#include <qnArdevalUtil/qnvNcLoggerUtil.h>

#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dArcOrLineVisitor.h>
#include <cadcam/qn2dLine.h>
#include <cadcam/qn2dPoint.h>
#include <cadcam/qncadcamException.h>
#include <misc/qnException.h>
#include <toolapprox/qnToolProfileContourExtractor.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace nc_log_lines_test
{
namespace lines = ArdevalUtil::qnvNcLoggerUtil;
using Frame = MATH::Frame<float>;
using Point = cadcam::qnTPoint3d<float>;
using Q = MATH::Quaternion<float>;

// The quaternion 1, 0, 0, 0 is the identity, so a frame made here points its tool axis along +Z
// with no spin. That is where the "TX 0 TY 0 TZ 1 ROLL 0" in the expected lines comes from.
Frame At(float x, float y, float z)
{
    return Frame(Point(x, y, z), Q(1, 0, 0, 0));
}

// Runs one writer against a fresh stream and narrows what it wrote. The precision of 8 is part of
// the expected text: with it 123456.78f reads as 123456.78, where the stream's default of 6 digits
// would give 123457.
std::string Written(const std::function<void(std::wostream&)>& write)
{
    std::wostringstream out;
    out.precision(8);
    write(out);
    return misc::WideToAnsi(out.str());
}

// A contour of a single straight element, the shortest one that is not empty. Tests hand it over
// as it is or append another element to it.
cadcam::qn2dContour<float> LineContour(float x0, float y0, float x1, float y1)
{
    cadcam::qn2dContour<float> contour;
    contour.AddGeometry(misc::qnAutoPointer<cadcam::qn2dGeometry<float>>(
        new cadcam::qn2dLine<float>(cadcam::qnTPoint2d<float>(x0, y0), cadcam::qnTPoint2d<float>(x1, y1))));
    return contour;
}

// One row of the table: the writer call, the exact text it must leave in the stream, spaces and
// line end included, and a name that is printed on a mismatch.
struct Case
{
    const char* name;
    std::function<void(std::wostream&)> write;
    const char* text;
};

TEST(NcLogLines, EveryLineKindReadsAsTheFormatSays)
{
    // The frame after the end in a writer call is where the previous move stopped. Passing start
    // there means the tool is already in place and no MOVE line is due; passing far, a position no
    // cut here starts from, forces the MOVE line first.
    const Frame start = At(1, 2, 3), end = At(10, 0, 5), far = At(-3e38f, -3e38f, -3e38f);
    const Point centre(0, 0, 3), normal(0, 0, 1);
    // Four different roles but only two values; they come out in this order as the last four
    // numbers of the TARGETFILE line.
    const float colour[4] = {1.0f, 0.5f, 0.5f, 1.0f};
    // The lambdas hold the frames, points and colour by reference, so these must stay alive until
    // the loop below has run. The irregular spacing belongs to the format: "RAPID" replaces CUT,
    // follows two spaces after ARCCC and ARCCUT but one after THREAD, and the collision mesh line
    // ends without a semicolon.
    const Case cases[] = {
        {"linear cut from the last end", [&](std::wostream& o) { lines::LinearCut_Serialize(o, start, end, start, false); },
         "CUT  X 10 Y 0 Z 5 TX 0 TY 0 TZ 1 ROLL 0 ;\n"},
        {"linear cut after a change of start",
         [&](std::wostream& o) { lines::LinearCut_Serialize(o, start, end, far, false); },
         "MOVE  X 1 Y 2 Z 3 TX 0 TY 0 TZ 1 ROLL 0 ;\nCUT  X 10 Y 0 Z 5 TX 0 TY 0 TZ 1 ROLL 0 ;\n"},
        {"rapid", [&](std::wostream& o) { lines::LinearCut_Serialize(o, start, end, start, true); },
         "RAPID  X 10 Y 0 Z 5 TX 0 TY 0 TZ 1 ROLL 0 ;\n"},
        {"rapid arc through two points",
         [&](std::wostream& o) { lines::ArcCC_Serialize(o, start, end, start, centre, normal, true); },
         "ARCCC  RAPID X 10 Y 0 Z 5 CX 0 CY 0 CZ 3 TX 0 TY 0 TZ 1 NX 0 NY 0 NZ 1 ROLL 0 ;\n"},
        {"arc through two points", [&](std::wostream& o) { lines::ArcCC_Serialize(o, start, end, start, centre, normal, false); },
         "ARCCC  X 10 Y 0 Z 5 CX 0 CY 0 CZ 3 TX 0 TY 0 TZ 1 NX 0 NY 0 NZ 1 ROLL 0 ;\n"},
        {"rapid sweep",
         [&](std::wostream& o) { lines::ArcCut_Serialize(o, start, 90, 1.5f, -0.5f, start, centre, normal, true); },
         "ARCCUT  RAPID CX 0 CY 0 CZ 3 NX 0 NY 0 NZ 1 SWEEP 90 HCHANGE 1.5 RCHANGE -0.5 ;\n"},
        {"sweep after a change of start",
         [&](std::wostream& o) { lines::ArcCut_Serialize(o, start, -45, 0, 0, far, centre, normal, false); },
         "MOVE  X 1 Y 2 Z 3 TX 0 TY 0 TZ 1 ROLL 0 ;\nARCCUT  CX 0 CY 0 CZ 3 NX 0 NY 0 NZ 1 SWEEP -45 HCHANGE 0 "
         "RCHANGE 0 ;\n"},
        {"thread", [&](std::wostream& o) { lines::Thread_Serialize(o, start, end, start, 1.5f, 0.25f, false); },
         "THREAD  X 10 Y 0 Z 5 TX 0 TY 0 TZ 1 ROLL 0 THREADPITCH 1.5 THREADOFFSET 0.25 ;\n"},
        {"rapid thread", [&](std::wostream& o) { lines::Thread_Serialize(o, start, end, start, 2, 0, true); },
         "THREAD RAPID  X 10 Y 0 Z 5 TX 0 TY 0 TZ 1 ROLL 0 THREADPITCH 2 THREADOFFSET 0 ;\n"},
        {"grinding thread", [&](std::wostream& o) { lines::GrindingThread_Serialize(o, start, end, far); },
         "MOVE  X 1 Y 2 Z 3 TX 0 TY 0 TZ 1 ROLL 0 A 0 ;\nTHREAD  X 10 Y 0 Z 5 TX 0 TY 0 TZ 1 ROLL 0 A 0 ;\n"},
        {"box stock", [&](std::wostream& o) { lines::Stock_Serialize(o, Point(0, 0, 0), Point(100, 100, 20)); },
         "STOCK 0 0 0 100 100 20 ;\n"},
        {"stream numbers",
         [&](std::wostream& o) { lines::Stock_Serialize(o, Point(0, 1.5f, -12.25f), Point(0.1f, 123456.78f, 1e+08f)); },
         "STOCK 0 1.5 -12.25 0.1 123456.78 1e+08 ;\n"},
        {"stream numbers of a double contour",
         [&](std::wostream& o)
         {
             // The same number rules for doubles: at precision 8 the stream turns to exponent form
             // below 0.0001, so 0.00001 reads 1e-05. A contour puts a line break before its
             // element and none after, since the closing " ;" is left to the line that contains
             // it.
             cadcam::qn2dContour<double> contour;
             contour.AddGeometry(misc::qnAutoPointer<cadcam::qn2dGeometry<double>>(new cadcam::qn2dLine<double>(
                 cadcam::qnTPoint2d<double>(1e-05, 123456.78), cadcam::qnTPoint2d<double>(-12.25, 0.1))));
             // A variable and not a literal, because the writer changes the offset it is given;
             // starting from 0 leaves the y values as they are.
             double offset = 0.0;
             lines::Contour_Serialize(o, contour, offset);
         },
         "\nline ps 1e-05 123456.78 pe -12.25 0.1"},
        {"cylinder stock",
         [&](std::wostream& o) { lines::StockCylinder_Serialize(o, 20, 5, Point(0, 0, 0), Point(0, 0, 1)); },
         "STOCKCYLINDER 20 5 0 0 0 0 0 1  ;\n"},
        {"stock file without folder",
         [&](std::wostream& o) { lines::StockFile_Serialize(o, misc::qnstring(L"/logs/ArdevalLog_0_stock_0.stl")); },
         "STOCKFILE ArdevalLog_0_stock_0.stl ;\n"},
        {"stock profile",
         [&](std::wostream& o) { lines::StockProfile_Serialize(o, 2, LineContour(0, 0, 10, 0)); },
         "STOCKPROFILE Z\nline ps 0 0 pe 10 0 ;\n"},
        {"empty stock profile",
         [&](std::wostream& o) { lines::StockProfile_Serialize(o, 0, cadcam::qn2dContour<float>()); },
         "STOCKPROFILE X ;\n"},
        {"stock profile of an unknown axis",
         [&](std::wostream& o) { lines::StockProfile_Serialize(o, 7, cadcam::qn2dContour<float>()); },
         "STOCKPROFILE  ;\n"},
        {"target",
         [&](std::wostream& o)
         { lines::TargetFile_Serialize(o, misc::qnstring(L"/l/ArdevalLog_0_target_0.stl"), -0.1f, 0.1f, colour); },
         "TARGETFILE ArdevalLog_0_target_0.stl -0.100000 0.100000 1.000000 0.500000 0.500000 1.000000 ;\n"},
        {"combine", [&](std::wostream& o) { lines::CombineFile_Serialize(o, misc::qnstring(L"/l/a_combine_0.stl")); },
         "COMBINEFILE /l/a_combine_0.stl ;\n"},
        {"subtract",
         [&](std::wostream& o) { lines::SubtractFile_Serialize(o, misc::qnstring(L"/l/a_subtract_0.stl")); },
         "SUBTRACTFILE /l/a_subtract_0.stl ;\n"},
        {"collision mesh",
         [&](std::wostream& o) { lines::AddCollisionMesh_Serialize(o, misc::qnstring(L"/l/a_colmesh_0.stl")); },
         "ADDCOLLISIONMESH /l/a_colmesh_0.stl \n"},
        {"collision mesh placement", [&](std::wostream& o) { lines::MoveCollisionMesh_Serialize(o, start); },
         "MOVECOLLISIONMESH  X 1 Y 2 Z 3 TX 0 TY 0 TZ 1 ROLL 0 ;\n"},
        {"safety distance", [&](std::wostream& o) { lines::CollisionMeshSafety_Serialize(o, 2.5f); },
         "COLLISIONMESHSAFETY 2.500000 ;\n"},
        {"spindle mode", [&](std::wostream& o) { lines::TurningSpindleMode_Serialize(o, 1); },
         "SETTURNINGSPINDLEMODE 1 ;\n"},
        {"infinite values pass",
         [&](std::wostream& o)
         {
             // Infinity is let through and printed as "inf", unlike NaN, which the number guard
             // refuses with an exception.
             lines::LinearCut_Serialize(o, start, At(std::numeric_limits<float>::infinity(), 0, 0), start, false);
         },
         "CUT  X inf Y 0 Z 0 TX 0 TY 0 TZ 1 ROLL 0 ;\n"},
    };
    // EXPECT and not ASSERT, so one wrong line does not hide the results of the rows after it.
    for (const Case& c : cases)
        EXPECT_EQ(Written(c.write), c.text) << c.name;
}

// The log describes an orientation by the direction of the tool axis and by a roll about Z in
// degrees; the two halves of this test turn one of them at a time.
TEST(NcLogLines, TheToolFrameGivesAxisAndRoll)
{
    // Tilted 90 degrees about y: the axis along +x; then spun about it.
    const Q tilt = Q::FromAxisAngle(90.0f, 0, 1, 0);
    // With w and y both about 0.7071 the turned +Z has x = 2 * w * y = 1 and z = 1 - 2 * y * y =
    // 0. The sine and cosine are rounded, hence the tolerance.
    const Frame tilted(Point(0, 0, 0), tilt);
    const Point axis = lines::ToolAxis(tilted);
    EXPECT_NEAR(axis.x, 1.0f, 1e-6f);
    EXPECT_NEAR(axis.z, 0.0f, 1e-6f);
    // A turn about Z leaves the axis at 0 0 1, so the whole 30 degrees must show up as roll.
    const Frame spun(Point(0, 0, 0), Q::FromAxisAngle(30.0f, 0, 0, 1));
    EXPECT_NEAR(lines::Roll(spun), 30.0f, 1e-4f);
    // The expected text is 53 characters long and ends right after "ROLL 30". Cutting there lets a
    // rounded roll such as 30.000002 pass.
    EXPECT_EQ(Written([&](std::wostream& o) { lines::MoveCollisionMesh_Serialize(o, spun); }).substr(0, 53),
              "MOVECOLLISIONMESH  X 0 Y 0 Z 0 TX 0 TY 0 TZ 1 ROLL 30");
}

// The offset goes in and out: it is subtracted from the y values of the contour being written,
// then replaced by that contour's top for the part that follows.
TEST(NcLogLines, ContoursRunTheirOffsetAndSkipUnknownElements)
{
    cadcam::qn2dContour<double> contour;
    contour.AddGeometry(misc::qnAutoPointer<cadcam::qn2dGeometry<double>>(
        new cadcam::qn2dLine<double>(cadcam::qnTPoint2d<double>(0, 2), cadcam::qnTPoint2d<double>(5, 2))));
    // A quarter circle about (5, 7) from (5, 2) to (10, 7). Its top is therefore 7 and not the
    // full circle's 12, which is what the offset must become. The centre's y is written as 7 - 2 =
    // 5; radius and angles are not shifted.
    contour.AddGeometry(misc::qnAutoPointer<cadcam::qn2dGeometry<double>>(
        new cadcam::qn2dArc<double>(cadcam::qnTPoint2d<double>(5, 7), 5.0, 270.0, 90.0)));
    double offset = 2.0;
    EXPECT_EQ(Written([&](std::wostream& o) { lines::Contour_Serialize(o, contour, offset); }),
              "\nline ps 0 0 pe 5 0\narc pc 5 5 ra 5 astart 270 asweep 90");
    // The largest y of the contour's own box.
    EXPECT_DOUBLE_EQ(offset, 7.0);

    // An empty contour writes nothing and keeps the offset.
    float kept = 3.0f;
    EXPECT_EQ(Written([&](std::wostream& o) { lines::Contour_Serialize(o, cadcam::qn2dContour<float>(), kept); }), "");
    EXPECT_EQ(kept, 3.0f);

    // An element that is neither line nor arc: nothing in the file, one debug line.
    cadcam::qn2dContour<float> odd = LineContour(0, 0, 1, 0);
    // A point is a valid contour element without a form in the log. It must be dropped while the
    // line before it is still written.
    odd.AddGeometry(misc::qnAutoPointer<cadcam::qn2dGeometry<float>>(
        new cadcam::qn2dPoint<float>(cadcam::qnTPoint2d<float>(1, 1))));
    // Capturing has to begin before the call, or the debug line would be gone by the time it is
    // looked for.
    settingstest::DebugCapture capture;
    float zero = 0.0f;
    EXPECT_EQ(Written([&](std::wostream& o) { lines::Contour_Serialize(o, odd, zero); }), "\nline ps 0 0 pe 1 0");
    EXPECT_NE(capture.Text().find("qnvNcLogger::Contour_Serialize - Error: unknown shape within contour"),
              std::string::npos)
        << capture.Text();
    // Position 0: the line with the source file's name is the first thing captured, with nothing
    // printed ahead of it.
    EXPECT_EQ(capture.Text().find("QNVUtil: qnvNcLoggerUtil.cpp ("), 0u) << capture.Text();
}

// What a refused number leaves behind depends on where it sits: a bad end frame stops the line
// before anything is written, a bad centre stops it after the positioning line.
TEST(NcLogLines, InvalidNumbersAreRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Frame start = At(0, 0, 0);
    // Written would lose the text when the writer throws, so the stream is kept here and shared by
    // both attempts.
    std::wostringstream out;
    out.precision(8);
    try
    {
        // The last end (1, 1, 1) differs from the start, so a MOVE line would be due. The stream
        // staying empty shows that the end frame is checked before that line goes out.
        lines::LinearCut_Serialize(out, start, At(10, nan, 5), At(1, 1, 1), false);
        ADD_FAILURE() << "no throw";
    }
    catch (const misc::qnException& error)
    {
        EXPECT_EQ(misc::WideToAnsi(error.GetMessage()).rfind("Attempted to write an invalid number to the NC log: ", 0),
                  0u);
    }
    EXPECT_EQ(out.str(), L"") << "nothing before the guard";

    try
    {
        // The start is valid and differs from the last end, so its MOVE line is complete in the
        // stream before the NaN centre is met. No part of the ARCCUT line follows it.
        lines::ArcCut_Serialize(out, start, 90, 0, 0, At(1, 1, 1), Point(nan, 0, 0), Point(0, 0, 1), false);
        ADD_FAILURE() << "no throw";
    }
    catch (const misc::qnException& error)
    {
        EXPECT_NE(misc::WideToAnsi(error.GetMessage()).find("invalid number"), std::string::npos);
    }
    EXPECT_EQ(misc::WideToAnsi(out.str()), "MOVE  X 0 Y 0 Z 0 TX 0 TY 0 TZ 1 ROLL 0 ;\n");
}

// The contour form rebuilt from the tool's own profiles, apart from the writer.
std::string Rebuilt(const cadcam::qn2dContour<double>& contour, double& offset)
{
    std::ostringstream out;
    out.precision(8);
    for (const auto& element : contour)
    {
        // A new visitor for each element, so that a line found earlier cannot be taken for the
        // current one. If it holds neither line nor arc, the element adds nothing, as in the
        // writer.
        cadcam::qn2dArcOrLineVisitor<double> kind;
        element->AcceptVisitor(kind);
        if (const cadcam::qn2dLine<double>* line = kind.GetLine())
            out << "\nline ps " << line->GetStartPoint().x << " " << line->GetStartPoint().y - offset << " pe "
                << line->GetEndPoint().x << " " << line->GetEndPoint().y - offset;
        else if (const cadcam::qn2dArc<double>* arc = kind.GetArc())
            out << "\narc pc " << arc->GetCenter().x << " " << arc->GetCenter().y - offset << " ra "
                << arc->GetRadius() << " astart " << arc->GetStartAngle() << " asweep " << arc->GetSweepAngle();
    }
    // The top is taken from the unshifted contour, so offsets replace each other and do not add
    // up. A part reaching y 20 followed by one from 20 to 50 gives 0 to 30 for the second and
    // leaves 50. An empty contour has no top and keeps the offset.
    if (!contour.empty())
        offset = contour.GetBoundingBox().max.y;
    return out.str();
}

// The writer asks its callback for a file name when a part is a mesh. Here no file is made: the
// callback invents a path and, if the caller passed a list, records it there.
std::string ToolText(const cadcam::qnTool& tool, std::vector<std::string>* dumps = nullptr)
{
    return Written(
        [&](std::wostream& o)
        {
            lines::Tool_Serialize(o, tool,
                                  [&](const cadcam::qnTMesh<double>&)
                                  {
                                      // The number is the list's size before the new path is
                                      // added, so the first dump is 0. Without a list the number
                                      // stays 0.
                                      const misc::qnstring path(L"/logs/run_0_meshSolid_" +
                                                                std::to_wstring(dumps ? dumps->size() : 0) + L".stl");
                                      if (dumps)
                                          dumps->push_back(misc::WideToAnsi(path));
                                      return path;
                                  });
        });
}

TEST(NcLogLines, RevolvedToolsWriteTheirProfilesWithTheRunningOffset)
{
    using namespace enginetooltest;
    for (const ToolMaker& maker : std::vector<ToolMaker>{{"end mill", [] { return EndMill(); }},
                                                         {"bull mill", [] { return BullMill(); }},
                                                         {"generic revolved", [] { return GenericRevolved(); }}})
    {
        SCOPED_TRACE(maker.name);
        const ToolPointer tool = maker.make();
        // Expected text comes from the tool's own profile extractor and not from literals, so a
        // change of the tool geometry moves both sides together.
        const cadcam::qnToolProfileContourExtractor extractor(*tool);
        std::string expected = "GENERICTOOL";
        double offset = 0.0;
        // Cutting before non-cutting: the offset left by the first is what lowers the second, so
        // the order affects the numbers and not just the text.
        for (int kind : {0, 1})
        {
            cadcam::qnToolElementFlags flags;
            (kind == 0 ? flags.flute : flags.shaft) = true;
            const auto profile = extractor.GetProfileContour(flags, false);
            // A part without a profile gets no heading and leaves the running offset alone.
            if (!profile || profile->empty())
                continue;
            expected += kind == 0 ? "\nCUTTING" : "\nNONCUTTING";
            expected += Rebuilt(*profile, offset);
        }
        for (int kind : {2, 3})
        {
            // The cast to a reference throws if the arbor or holder is not a revolved solid, so
            // such a tool would fail the test and not be passed over.
            const auto& solid = dynamic_cast<const cadcam::qnRevolvedSolidDefinition<double>&>(
                kind == 2 ? tool->GetArbor().GetSolidDefinition() : tool->GetHolder().GetSolidDefinition());
            if (solid.GetProfile().empty())
                continue;
            // Arbor and holder start again from 0, each in its own coordinates, and do not
            // continue the offset of the cutting parts.
            double partOffset = 0.0;
            expected += kind == 2 ? "\nARBOR" : "\nHOLDER";
            expected += Rebuilt(solid.GetProfile(), partOffset);
        }
        expected += " ;\n";
        EXPECT_EQ(ToolText(*tool), expected);
    }
    // The non-cutting part starts at the top of the cutting part: y 0 there.
    const std::string text = ToolText(*GenericRevolved());
    const std::size_t at = text.find("NONCUTTING\nline ps ");
    ASSERT_NE(at, std::string::npos) << text;
    // 19 is the length of "NONCUTTING", the line break and "line ps ", so reading begins at the
    // first x. The y after it must be exactly 0, being the cutting part's top minus itself.
    std::istringstream rest(text.substr(at + 19));
    double x = -1, y = -1;
    rest >> x >> y;
    EXPECT_EQ(y, 0.0) << text;
}

TEST(NcLogLines, OtherToolFamiliesAndTheirClassNames)
{
    using namespace enginetooltest;
    // The last constructor argument chooses the keyword: true gives WTOOL, false LTOOL.
    EXPECT_EQ(ToolText(cadcam::qnWireTool(2.0f, 30.0f, kMm, true)), "WTOOL 2 30 ;\n");
    EXPECT_EQ(ToolText(cadcam::qnWireTool(0.5f, 12.5f, kMm, false)), "LTOOL 0.5 12.5 ;\n");
    // Families without a log form leave a remark that starts with "#", while the optic diamond
    // tool below raises the visitor's exception. Both outcomes are part of the contract.
    EXPECT_EQ(ToolText(*MakeGeneric(1, 0, 0, 0)), "# Warning: generic tool not logged yet!\n");
    EXPECT_EQ(ToolText(cadcam::qnChainSawTool()), "# Warning: saw not logged yet!\n");
    EXPECT_EQ(ToolText(cadcam::qnGenericSawingTool()), "# Warning: saw not logged yet!\n");
    try
    {
        ToolText(cadcam::qnOpticDiamondTool());
        ADD_FAILURE() << "no throw";
    }
    catch (const qncadcamException& error)
    {
        EXPECT_EQ(error.GetCode(), 2020);
        EXPECT_EQ(misc::WideToAnsi(error.GetMessage()), "Visitor's method 'Visit' is not implemented.");
    }
    for (const ToolMaker& insert : TurningInserts())
    {
        SCOPED_TRACE(insert.name);
        const std::string text = ToolText(*insert.make());
        EXPECT_EQ(text.rfind("LATHETOOL GENERIC\nCUTTING\n", 0), 0u) << text;
        EXPECT_EQ(text.substr(text.size() - 3), " ;\n");
    }
    // Holds the tool by pointer, so that the tools made inside the table live until the loop has
    // asked for their names.
    struct Name
    {
        ToolPointer tool;
        const char* name;
    };
    const Name names[] = {{EndMill(), "class cadcam::qnEndMill"},
                          {BullMill(), "class cadcam::qnBullMill"},
                          {GenericRevolved(), "class cadcam::qnGenericRevolvedTool"},
                          {GenericExtruded(), "class cadcam::qnGenericExtrudedTool"},
                          {ToolPointer(new cadcam::qnWireTool(1, 1, kMm, true)), "class cadcam::qnWireTool"},
                          {ToolPointer(new cadcam::qnTriangleTurningTool()), "class cadcam::qnTriangleTurningTool"}};
    for (const Name& n : names)
        EXPECT_EQ(misc::WideToAnsi(lines::ToolClassName(*n.tool)), n.name);
    // Part kinds are plain numbers. 3 is the holder, and 4, one past it, gives a word and no
    // exception.
    EXPECT_EQ(std::string("unknown"), misc::WideToAnsi(lines::PartKindName(4)));
    EXPECT_EQ(std::string("HOLDER"), misc::WideToAnsi(lines::PartKindName(3)));
}

TEST(NcLogLines, AMeshSolidHolderNamesItsDumpOnThePartLine)
{
    using namespace enginetooltest;
    const cadcam::qnHolderDefinition<double> holder{cadcam::qnMeshSolidDefinition<double>(BoxMeshOf(20, 20, 30))};
    const cadcam::qnEndMill tool(10, holder, 30, 20, Arbor(), kMm);
    std::vector<std::string> dumps;
    const std::string text = ToolText(tool, &dumps);
    // The end mill's other parts are revolved, so the callback must have run once, for the holder.
    ASSERT_EQ(dumps.size(), 1u);
    // The callback returned a path under /logs, yet the line carries the bare file name, so a log
    // can be moved together with its dumps.
    EXPECT_NE(text.find("\nHOLDERFILE run_0_meshSolid_0.stl ;\n"), std::string::npos) << text;
    EXPECT_EQ(text.rfind("GENERICTOOL\nCUTTING\n", 0), 0u) << text;
}
} // namespace nc_log_lines_test
