#include "BinaryTestSupport.h"

#include <moves/qnBinCadcamTypes.h>
#include <moves/qnExtendedMoveAttributes.h>
#include <moves/qnTPHelixFit.h>
#include <moves/qnToolpath.h>

#include <cadcam/qncadcamException.h>

#include <testsupport/MoveRecordBuilder.h>

#include <misc/qnConstants.h>

#include <measures/qnmeasuresCodes.h>

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qn_bin_move_records_tests
{
namespace
{
using namespace cadcam;
using bintest::Bytes;
using testsupport::ByteBuilder;
using testsupport::MoveAt;
using testsupport::MoveSpec;
using P = qnTPoint3d<double>;
using F = qnTPoint3d<float>;
using misc::kPi;

using Reader = bintest::CadcamReader;

std::unique_ptr<qnCNCMove> ReadOneMove(Reader& r)
{
    qnCNCMove* move = nullptr;
    r.reader.ReadMove(move);
    return std::unique_ptr<qnCNCMove>(move);
}

template <typename Kind> const Kind& As(const qnCNCMove& move)
{
    const Kind* kind = dynamic_cast<const Kind*>(&move);
    if (kind == nullptr)
        throw std::runtime_error("wrong move kind");
    return *kind;
}

std::unique_ptr<qnExtendedMoveAttribute> ReadOneAttribute(Reader& r)
{
    qnExtendedMoveAttribute* attribute = nullptr;
    r.reader.ReadMoveAttribute(attribute);
    return std::unique_ptr<qnExtendedMoveAttribute>(attribute);
}

std::unique_ptr<qnTPHelixFit> ReadOneHelixFit(Reader& r)
{
    qnTPHelixFit* fit = nullptr;
    r.reader.ReadHelixFit(fit);
    return std::unique_ptr<qnTPHelixFit>(fit);
}

std::vector<double> Stamps(qnToolpath& toolpath)
{
    std::vector<double> stamps;
    for (auto it = toolpath.begin(); it != toolpath.end(); ++it)
        stamps.push_back((*it)->GetStamp());
    return stamps;
}

// The one contour of a tool path that has one pass, one slice and one section.
qnTPSection& OnlySection(qnToolpath& toolpath)
{
    EXPECT_EQ(toolpath.GetSize(), 1u);
    qnTPPass& pass = *toolpath.GetContainers().front();
    EXPECT_EQ(pass.GetSize(), 1u);
    qnTPSlice& slice = *pass.GetContainers().front();
    EXPECT_EQ(slice.GetSize(), 1u);
    return *slice.GetContainers().front();
}

std::int32_t KindOf(const qnTPSectionFit& fit)
{
    qnTPSection::qnSectionFitInfoGetter info;
    fit.AcceptVisitor(info);
    return info.GetFitKind();
}

// A tool path of one pass, slice and contour section: what each part of the
// record holds is stated by the row, not derived from its version.
struct TreeLayout
{
    bool unit = false;
    std::int32_t unitCode = 1;
    bool fitList = true;
    bool parameters = false;
    bool markers = false;
};

Bytes OneContourToolpath(std::uint32_t version, const TreeLayout& layout, const std::vector<MoveSpec>& moves)
{
    ByteBuilder b;
    if (layout.unit)
        b.Int32(layout.unitCode);
    b.UInt32(1).UInt32(1).UInt32(1).Int32(0);
    if (layout.fitList)
        testsupport::AppendPolyLineFit(b.UInt32(1), version, moves);
    else
        testsupport::AppendMoves(b, version, moves);
    if (layout.parameters)
        b.Size(1).Int32(3).Size(1).Bool(true);
    if (layout.markers)
        b.Size(0);
    return b.Get();
}

// Moves at 0, 45 and 90 degrees of the helix of radius 10 and rise 1 per radian about z.
MoveSpec HelixMove(double degrees)
{
    const double a = degrees * kPi / 180;
    return MoveAt(10 * std::cos(a), 10 * std::sin(a), a);
}

// The short helix record: moves, start move, axis, bulge, tolerance, stored angle.
Bytes ShortHelixFit(std::uint32_t version, double storedAngle)
{
    ByteBuilder b;
    testsupport::AppendMoves(b, version, {HelixMove(45), HelixMove(90)});
    testsupport::AppendMove(b, version, HelixMove(0));
    return b.Point3d(0, 0, 1).Double(std::tan(kPi / 8)).Double(0.5).Double(storedAngle).Get();
}

struct Row
{
    const char* name;
    std::uint32_t version;
    Bytes bytes;
    std::function<void(Reader&)> check;
};

// One row per side of each file-version threshold; every row must consume its bytes exactly.
TEST(BinaryMoveRecords, ThresholdPairs)
{
    const Row rows[] = {
        // ---------------------------------------------------------------- moves
        {"v4 tag 3: a 6-axis move from the 5-axis record, no angle", 4,
         ByteBuilder()
             .Int32(3)
             .Int32(0)
             .Point3d(1, 2, 3)
             .Double(50)
             .Bool(true)
             .Int32(7)
             .Int32(4)
             .Point3d(0, 0, 2)
             .Bool(true)
             .Point3d(4, 5, 6)
             .Point3d(0, 1, 0)
             .Get(),
         [](Reader& r)
         {
             const auto move = ReadOneMove(r);
             const qn6axMove& six = As<qn6axMove>(*move);
             EXPECT_EQ(six.GetPosition(), P(1, 2, 3));
             EXPECT_EQ(six.GetFeedRate(), 50.0);
             EXPECT_TRUE(six.IsRapid());
             EXPECT_EQ(six.GetMoveCode(), 4);
             EXPECT_EQ(six.GetOrientation(), P(0, 0, 1));
             EXPECT_EQ(six.GetAuxiliaryPoint(), P(4, 5, 6));
             EXPECT_EQ(six.GetAuxiliaryDirection(), P(0, 1, 0));
             EXPECT_EQ(six.GetRotationAngle(), -1e308);
         }},
        {"v4 tag 0: the position alone", 4, ByteBuilder().Int32(0).Point3d(1, 2, 3).Get(),
         [](Reader& r)
         {
             const auto move = ReadOneMove(r);
             EXPECT_EQ(As<qn3axMove>(*move).GetPosition(), P(1, 2, 3));
         }},
        {"v6 tag 3: the 6-axis record", 6,
         ByteBuilder()
             .Int32(3)
             .Int32(2)
             .Int32(0)
             .Point3d(1, 2, 3)
             .Double(50)
             .Bool(false)
             .Int32(7)
             .Int32(4)
             .Point3d(0, 2, 0)
             .Bool(false)
             .Double(0.5)
             .Get(),
         [](Reader& r)
         {
             const auto move = ReadOneMove(r);
             const qn6axMove& six = As<qn6axMove>(*move);
             EXPECT_EQ(six.GetPosition(), P(1, 2, 3));
             EXPECT_EQ(six.GetOrientation(), P(0, 1, 0));
             EXPECT_EQ(six.GetRotationAngle(), 0.5);
             EXPECT_FALSE(six.HasAuxiliaryData());
         }},
        {"v6 tag 0: a 3-axis move of its position only", 6, ByteBuilder().Int32(0).Point3d(1, 2, 3).Get(),
         [](Reader& r)
         {
             const auto move = ReadOneMove(r);
             const qn3axMove& three = As<qn3axMove>(*move);
             EXPECT_EQ(three.GetPosition(), P(1, 2, 3));
             EXPECT_EQ(three.GetFeedRate(), 0.0);
             EXPECT_EQ(three.GetOrientation(), P(0, 0, 1));
         }},
        {"v6 tag 2: the 3-axis record", 6,
         ByteBuilder().Int32(2).Int32(0).Point3d(1, 2, 3).Double(50).Bool(true).Int32(9).Int32(4).Get(),
         [](Reader& r)
         {
             const auto move = ReadOneMove(r);
             const qn3axMove& three = As<qn3axMove>(*move);
             EXPECT_EQ(three.GetFeedRate(), 50.0);
             EXPECT_TRUE(three.IsRapid());
             EXPECT_EQ(three.GetMoveCode(), 4);
         }},
        {"v6 tag 1: the 5-axis record around the 3-axis one", 6,
         ByteBuilder()
             .Int32(1)
             .Int32(2)
             .Int32(0)
             .Point3d(1, 2, 3)
             .Double(5)
             .Bool(false)
             .Int32(0)
             .Int32(4)
             .Point3d(0, 0, 3)
             .Bool(true)
             .Point3d(1, 1, 1)
             .Point3d(0, 0, 1)
             .Get(),
         [](Reader& r)
         {
             const auto move = ReadOneMove(r);
             const qn5axMove& five = As<qn5axMove>(*move);
             // The 5-axis move keeps the axis as read.
             EXPECT_EQ(five.GetOrientation(), P(0, 0, 3));
             EXPECT_EQ(five.GetAuxiliaryPoint(), P(1, 1, 1));
             EXPECT_EQ(five.GetAuxiliaryId(), 0u);
         }},
        {"v7 tag 0: no longer a move kind", 7, ByteBuilder().Int32(0).Get(),
         [](Reader& r)
         {
             qnCNCMove* move = nullptr;
             bintest::ExpectError([&] { r.reader.ReadMove(move); }, kUnknownMoveType, L"Unknown move type");
             EXPECT_EQ(move, nullptr);
         }},
        {"v7 tag 2: the common fields", 7,
         ByteBuilder()
             .Int32(2)
             .Point3d(1, 2, 3)
             .Double(5)
             .Bool(false)
             .Int32(99)
             .Int32(4)
             .Point3d(0, 1, 0)
             .Get(),
         [](Reader& r)
         {
             const auto move = ReadOneMove(r);
             EXPECT_EQ(As<qn3axMove>(*move).GetOrientation(), P(0, 1, 0));
             EXPECT_EQ(move->GetMoveCode(), 4);
         }},
        {"v79: an int between rapid flag and move code", 79,
         ByteBuilder()
             .Int32(2)
             .Point3d(1, 2, 3)
             .Double(5)
             .Bool(true)
             .Int32(99)
             .Int32(4)
             .Point3d(0, 0, 1)
             .Get(),
         [](Reader& r) { EXPECT_EQ(ReadOneMove(r)->GetMoveCode(), 4); }},
        {"v80: no int before the move code", 80,
         ByteBuilder().Int32(2).Point3d(1, 2, 3).Double(5).Bool(true).Int32(4).Point3d(0, 0, 1).Get(),
         [](Reader& r) { EXPECT_EQ(ReadOneMove(r)->GetMoveCode(), 4); }},
        {"v90: auxiliary data without id", 90,
         ByteBuilder()
             .Int32(1)
             .Point3d(1, 2, 3)
             .Double(5)
             .Bool(false)
             .Int32(4)
             .Point3d(0, 0, 1)
             .Bool(true)
             .Point3d(7, 8, 9)
             .Point3d(0, 0, 1)
             .Get(),
         [](Reader& r)
         {
             const auto move = ReadOneMove(r);
             EXPECT_EQ(As<qn5axMove>(*move).GetAuxiliaryPoint(), P(7, 8, 9));
             EXPECT_EQ(As<qn5axMove>(*move).GetAuxiliaryId(), 0u);
         }},
        {"v91: auxiliary data with id", 91,
         ByteBuilder()
             .Int32(1)
             .Point3d(1, 2, 3)
             .Double(5)
             .Bool(false)
             .Int32(4)
             .Point3d(0, 0, 1)
             .Bool(true)
             .Point3d(7, 8, 9)
             .Point3d(0, 0, 1)
             .Size(77)
             .Get(),
         [](Reader& r) { EXPECT_EQ(As<qn5axMove>(*ReadOneMove(r)).GetAuxiliaryId(), 77u); }},
        {"v100: a 5-axis record ends after a false flag", 100,
         ByteBuilder()
             .Int32(1)
             .Point3d(1, 2, 3)
             .Double(5)
             .Bool(false)
             .Int32(4)
             .Point3d(0, 0, 1)
             .Bool(false)
             .Get(),
         [](Reader& r) { EXPECT_FALSE(As<qn5axMove>(*ReadOneMove(r)).HasAuxiliaryData()); }},
        {"v174: no stamp", 174,
         ByteBuilder().Int32(2).Point3d(1, 2, 3).Double(5).Bool(false).Int32(4).Point3d(0, 0, 1).Get(),
         [](Reader& r) { EXPECT_EQ(ReadOneMove(r)->GetStamp(), 0.0); }},
        {"v175: a stamp", 175,
         ByteBuilder()
             .Int32(2)
             .Point3d(1, 2, 3)
             .Double(5)
             .Bool(false)
             .Int32(4)
             .Point3d(0, 0, 1)
             .Double(12.5)
             .Get(),
         [](Reader& r) { EXPECT_EQ(ReadOneMove(r)->GetStamp(), 12.5); }},
        // ---------------------------------------------------------------- tool paths
        {"v31: a flat move list", 31,
         testsupport::AppendMoves(ByteBuilder(), 31, {MoveAt(1, 0, 0), MoveAt(2, 0, 0)}).Get(),
         [](Reader& r)
         {
             qnToolpath toolpath;
             r.reader.ReadToolpath(toolpath);
             qnTPSection& section = OnlySection(toolpath);
             EXPECT_NE(dynamic_cast<qnTPContour*>(&section), nullptr);
             ASSERT_EQ(section.GetSize(), 1u);
             EXPECT_EQ(KindOf(*section.GetContainers().front()), 1);
             EXPECT_EQ(section.GetContainers().front()->size(), 2u);
         }},
        {"v32: passes, slices and sections", 32,
         OneContourToolpath(32, {false, 1, false}, {MoveAt(1, 0, 0), MoveAt(2, 0, 0)}),
         [](Reader& r)
         {
             qnToolpath toolpath;
             r.reader.ReadToolpath(toolpath);
             EXPECT_EQ(OnlySection(toolpath).GetContainers().front()->size(), 2u);
         }},
        {"v116: no unit", 116, OneContourToolpath(116, {false, 2, false}, {MoveAt(1, 0, 0)}),
         [](Reader& r)
         {
             qnToolpath toolpath;
             r.reader.ReadToolpath(toolpath);
             EXPECT_EQ(toolpath.GetUnits(), measures::qnUnitsFactory::Millimeters);
         }},
        {"v117: a unit", 117, OneContourToolpath(117, {true, 2, false}, {MoveAt(1, 0, 0)}),
         [](Reader& r)
         {
             qnToolpath toolpath;
             r.reader.ReadToolpath(toolpath);
             EXPECT_EQ(toolpath.GetUnits(), measures::qnUnitsFactory::Inches);
             EXPECT_EQ(Stamps(toolpath).size(), 1u);
         }},
        {"v279: no parameter map", 279, OneContourToolpath(279, {true, 1, false, false}, {MoveAt(1, 0, 0)}),
         [](Reader& r)
         {
             qnToolpath toolpath;
             r.reader.ReadToolpath(toolpath);
             EXPECT_TRUE(OnlySection(toolpath).GetParameters().empty());
         }},
        {"v280: a parameter map", 280, OneContourToolpath(280, {true, 1, false, true}, {MoveAt(1, 0, 0)}),
         [](Reader& r)
         {
             qnToolpath toolpath;
             r.reader.ReadToolpath(toolpath);
             const qnSectionParameters& parameters = OnlySection(toolpath).GetParameters();
             ASSERT_EQ(parameters.size(), 1u);
             const qnSectionParameter& value = parameters.at(3);
             EXPECT_TRUE(value->GetType() == typeid(misc::qnTAnyType<bool>));
             EXPECT_TRUE(static_cast<const misc::qnTAnyType<bool>&>(*value).GetValue());
         }},
        {"v282: no markers", 282, OneContourToolpath(282, {true, 1, false, true, false}, {MoveAt(1, 0, 0)}),
         [](Reader& r)
         {
             qnToolpath toolpath;
             r.reader.ReadToolpath(toolpath);
             EXPECT_TRUE(toolpath.GetMarkers().empty());
         }},
        {"v283: markers", 283, OneContourToolpath(283, {true, 1, false, true, true}, {MoveAt(1, 0, 0)}),
         [](Reader& r)
         {
             qnToolpath toolpath;
             r.reader.ReadToolpath(toolpath);
             EXPECT_TRUE(toolpath.GetMarkers().empty());
         }},
        {"v358: a contour is one polyline of moves", 358,
         OneContourToolpath(358, {true, 1, false, true, true}, {MoveAt(1, 0, 0), MoveAt(2, 0, 0)}),
         [](Reader& r)
         {
             qnToolpath toolpath;
             r.reader.ReadToolpath(toolpath);
             qnTPSection& section = OnlySection(toolpath);
             ASSERT_EQ(section.GetSize(), 1u);
             EXPECT_EQ(section.GetContainers().front()->size(), 2u);
         }},
        {"v359: a contour is a list of fits", 359,
         ByteBuilder()
             .Append(testsupport::AppendContourHeader(ByteBuilder(), 2))
             .Append(testsupport::AppendPolyLineFit(ByteBuilder(), 359, {MoveAt(1, 0, 0)}))
             .Append(testsupport::AppendPolyLineFit(ByteBuilder(), 359, {MoveAt(2, 0, 0), MoveAt(3, 0, 0)}))
             .Size(0)
             .Get(),
         [](Reader& r)
         {
             qnTPSection* section = nullptr;
             r.reader.ReadSection(section);
             std::unique_ptr<qnTPSection> owned(section);
             ASSERT_EQ(section->GetSize(), 2u);
             EXPECT_EQ(section->GetContainers().back()->size(), 2u);
         }},
        {"v71: a link without code keeps 2", 71,
         testsupport::AppendMoves(ByteBuilder().Int32(1), 71, {MoveAt(1, 0, 0)}).Get(),
         [](Reader& r)
         {
             qnTPSection* section = nullptr;
             r.reader.ReadSection(section);
             std::unique_ptr<qnTPSection> owned(section);
             ASSERT_NE(dynamic_cast<qnTPLink*>(section), nullptr);
             EXPECT_EQ(static_cast<qnTPLink*>(section)->GetLinkCode(), 2);
             EXPECT_EQ(section->GetContainers().front()->size(), 1u);
         }},
        {"v72: a link with its code", 72,
         testsupport::AppendMoves(ByteBuilder().Int32(1), 72, {MoveAt(1, 0, 0)}).Int32(5).Get(),
         [](Reader& r)
         {
             qnTPSection* section = nullptr;
             r.reader.ReadSection(section);
             std::unique_ptr<qnTPSection> owned(section);
             EXPECT_EQ(dynamic_cast<qnTPLink&>(*section).GetLinkCode(), 5);
         }},
        // ---------------------------------------------------------------- attributes
        {"v400: the thread attribute's extra bool", 400,
         ByteBuilder().Int32(1).Double(1.5).Double(2.5).Bool(true).Get(),
         [](Reader& r)
         {
             const auto attribute = ReadOneAttribute(r);
             const auto& thread = dynamic_cast<const qnThreadAttribute&>(*attribute);
             EXPECT_EQ(thread.GetFirstValue(), 1.5);
             EXPECT_EQ(thread.GetSecondValue(), 2.5);
         }},
        {"v475: no extra bool", 475, ByteBuilder().Int32(1).Double(1.5).Double(2.5).Get(),
         [](Reader& r)
         { EXPECT_EQ(dynamic_cast<const qnThreadAttribute&>(*ReadOneAttribute(r)).GetSecondValue(), 2.5); }},
        {"v426: keep points without flag and text", 426,
         ByteBuilder().Int32(0).Size(1).Float(1).Float(2).Float(3).Get(),
         [](Reader& r)
         {
             const auto attribute = ReadOneAttribute(r);
             const auto& keep = dynamic_cast<const qnKeepPartsAttribute&>(*attribute);
             EXPECT_EQ(keep.GetKeepPoints(), qnFloatPoints{F(1, 2, 3)});
             EXPECT_FALSE(keep.GetFlag());
             EXPECT_TRUE(keep.GetText().empty());
         }},
        {"v427: flag and text first", 427,
         ByteBuilder().Int32(0).Bool(true).WString(u"keep").Size(1).Float(1).Float(2).Float(3).Get(),
         [](Reader& r)
         {
             const auto attribute = ReadOneAttribute(r);
             const auto& keep = dynamic_cast<const qnKeepPartsAttribute&>(*attribute);
             EXPECT_TRUE(keep.GetFlag());
             EXPECT_EQ(keep.GetText(), L"keep");
             EXPECT_EQ(keep.GetKeepPoints().size(), 1u);
         }},
        {"v476: no keep lines", 476, ByteBuilder().Int32(0).Bool(false).WString(u"").Size(0).Get(),
         [](Reader& r) {
             EXPECT_TRUE(
                 dynamic_cast<const qnKeepPartsAttribute&>(*ReadOneAttribute(r)).GetKeepLines().empty());
         }},
        {"v477: keep lines", 477,
         ByteBuilder()
             .Int32(0)
             .Bool(false)
             .WString(u"")
             .Size(0)
             .Size(1)
             .Float(0)
             .Float(0)
             .Float(0)
             .Float(1)
             .Float(2)
             .Float(3)
             .Get(),
         [](Reader& r)
         {
             const auto attribute = ReadOneAttribute(r);
             const auto& keep = dynamic_cast<const qnKeepPartsAttribute&>(*attribute);
             ASSERT_EQ(keep.GetKeepLines().size(), 1u);
             EXPECT_EQ(keep.GetKeepLines()[0].GetEndPoint(), F(1, 2, 3));
         }},
        {"v500: the arc attribute's first flag and value only", 500,
         ByteBuilder()
             .Int32(4)
             .Float(1)
             .Float(2)
             .Float(3)
             .Float(4)
             .Float(5)
             .Float(6)
             .Bool(true)
             .Float(2.5f)
             .Get(),
         [](Reader& r)
         {
             const auto attribute = ReadOneAttribute(r);
             const auto& arc = dynamic_cast<const qnArcAttribute&>(*attribute);
             EXPECT_EQ(arc.GetFirstVector(), F(1, 2, 3));
             EXPECT_EQ(arc.GetSecondVector(), F(4, 5, 6));
             EXPECT_TRUE(arc.GetFirstFlag());
             EXPECT_EQ(arc.GetFirstValue(), 2.5f);
             EXPECT_FALSE(arc.GetSecondFlag());
             EXPECT_EQ(arc.GetSecondValue(), 0.0f);
         }},
        {"v792: shortest path without names", 792, ByteBuilder().Int32(7).Get(),
         [](Reader& r)
         {
             EXPECT_TRUE(dynamic_cast<const qnShortestPathRotationAttribute&>(*ReadOneAttribute(r))
                             .GetNames()
                             .empty());
         }},
        {"v793: shortest path names, empty ones dropped", 793,
         ByteBuilder().Int32(7).Size(3).WString(u"A").WString(u"").WString(u"C").Get(),
         [](Reader& r)
         {
             const auto attribute = ReadOneAttribute(r);
             EXPECT_EQ(dynamic_cast<const qnShortestPathRotationAttribute&>(*attribute).GetNames(),
                       (qnTexts{L"A", L"C"}));
         }},
        // ---------------------------------------------------------------- helix fits
        {"v376: the angle is a cosine", 376, ShortHelixFit(376, 0.5),
         [](Reader& r) { EXPECT_EQ(ReadOneHelixFit(r)->GetAngleTolerance(), 60.00000000000001); }},
        {"v377: the angle is in radians", 377, ShortHelixFit(377, kPi / 3),
         [](Reader& r) { EXPECT_NEAR(ReadOneHelixFit(r)->GetAngleTolerance(), 60, 1e-12); }},
        {"v378: the angle is in degrees", 378, ShortHelixFit(378, 60),
         [](Reader& r) { EXPECT_EQ(ReadOneHelixFit(r)->GetAngleTolerance(), 60.0); }},
        {"v535: the short form is fitted through start and last move", 535, ShortHelixFit(535, 1),
         [](Reader& r)
         {
             const auto fit = ReadOneHelixFit(r);
             const geoDef::qnTHelixBase<double>& base = fit->GetHelix()->GetBaseGeometry();
             EXPECT_NEAR(base.GetRadius(), 10, 1e-12);
             EXPECT_NEAR(base.GetHeightFactor(), 1, 1e-12);
             EXPECT_NEAR(base.GetSweepAngle(), kPi / 2, 1e-12);
             EXPECT_EQ(fit->GetTolerance(), 0.5);
             EXPECT_EQ(fit->size(), 2u);
             EXPECT_EQ(fit->GetStartMove()->GetPosition(), P(10, 0, 0));
         }},
        {"v536: the full form", 536,
         []
         {
             ByteBuilder b;
             testsupport::HelixSpec helix;
             helix.radius = 10;
             helix.pitch = 1;
             helix.sweep = kPi / 2;
             helix.tolerance = 0.5;
             helix.angleTolerance = 2;
             helix.frame[0][2] = 5;
             testsupport::AppendMoves(b, 536, {HelixMove(45), HelixMove(90)});
             testsupport::AppendMove(b, 536, HelixMove(0));
             b.Double(helix.radius).Double(helix.pitch).Double(helix.sweep);
             for (const auto& v : helix.frame)
                 b.Point3d(v[0], v[1], v[2]);
             return b.Double(helix.tolerance).Double(helix.angleTolerance).Get();
         }(),
         [](Reader& r)
         {
             const auto fit = ReadOneHelixFit(r);
             const geoDef::qnTHelixBase<double>& base = fit->GetHelix()->GetBaseGeometry();
             EXPECT_EQ(base.GetRadius(), 10.0);
             EXPECT_EQ(base.GetHeightFactor(), 1.0);
             EXPECT_EQ(base.GetSweepAngle(), kPi / 2);
             EXPECT_EQ(fit->GetHelix()->GetCoordSystem()->GetOrigin().z, 5.0);
             EXPECT_EQ(fit->GetAngleTolerance(), 2.0);
             EXPECT_EQ(fit->size(), 2u);
         }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Reader r(row.bytes, row.version);
        row.check(r);
        EXPECT_EQ(r.Remaining(), 0u);
    }
}

// The attribute kinds whose layout has no threshold, at the current version.
TEST(BinaryMoveRecords, AttributesOfTheCurrentVersion)
{
    const Row rows[] = {
        {"additional info rows", 882,
         ByteBuilder().Int32(2).Size(2).Size(2).WString(u"a").WString(u"b").Size(0).Get(),
         [](Reader& r)
         {
             const auto attribute = ReadOneAttribute(r);
             const auto& info = dynamic_cast<const qnAdditionalInfoAttribute&>(*attribute);
             ASSERT_EQ(info.GetRows().size(), 2u);
             EXPECT_EQ(info.GetRows()[0], (qnTexts{L"a", L"b"}));
             EXPECT_TRUE(info.GetRows()[1].empty());
         }},
        {"keep parts of lines only", 882,
         ByteBuilder()
             .Int32(3)
             .Bool(true)
             .WString(u"t")
             .Size(1)
             .Float(0)
             .Float(0)
             .Float(0)
             .Float(1)
             .Float(1)
             .Float(1)
             .Get(),
         [](Reader& r)
         {
             const auto attribute = ReadOneAttribute(r);
             const auto& keep = dynamic_cast<const qnKeepPartsAttribute&>(*attribute);
             EXPECT_TRUE(keep.GetKeepPoints().empty());
             EXPECT_EQ(keep.GetKeepLines().size(), 1u);
             EXPECT_TRUE(keep.GetFlag());
             EXPECT_EQ(keep.GetText(), L"t");
         }},
        {"chuck jaws", 882, ByteBuilder().Int32(5).Size(1).WString(u"jaw").Int32(3).WString(u"open").Get(),
         [](Reader& r)
         {
             const auto attribute = ReadOneAttribute(r);
             const auto& jaws = dynamic_cast<const qnChuckJawsStateChangeAttribute&>(*attribute);
             EXPECT_EQ(jaws.GetNames(), qnTexts{L"jaw"});
             EXPECT_EQ(jaws.GetState(), 3);
             EXPECT_TRUE(jaws.GetFlag());
             EXPECT_EQ(jaws.GetText(), L"open");
         }},
        {"customer move", 882, ByteBuilder().Int32(6).Get(),
         [](Reader& r)
         { EXPECT_NE(dynamic_cast<const qnCustomerMoveAttribute*>(ReadOneAttribute(r).get()), nullptr); }},
        {"the whole arc", 882,
         ByteBuilder()
             .Int32(4)
             .Float(0)
             .Float(0)
             .Float(0)
             .Float(0)
             .Float(0)
             .Float(0)
             .Bool(false)
             .Float(1)
             .Bool(true)
             .Float(2)
             .Get(),
         [](Reader& r)
         {
             const auto attribute = ReadOneAttribute(r);
             const auto& arc = dynamic_cast<const qnArcAttribute&>(*attribute);
             EXPECT_TRUE(arc.GetSecondFlag());
             EXPECT_EQ(arc.GetSecondValue(), 2.0f);
         }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Reader r(row.bytes, row.version);
        row.check(r);
        EXPECT_EQ(r.Remaining(), 0u);
    }
}

// ---------------------------------------------------------------- parameter map

qnTPContour ReadParameters(Reader& r)
{
    qnTPContour section;
    r.reader.ReadSectionParameters(section);
    return section;
}

template <typename T> T ValueOf(const qnSectionParameters& parameters, std::int32_t key)
{
    const qnSectionParameter& value = parameters.at(key);
    EXPECT_TRUE(value->GetType() == typeid(misc::qnTAnyType<T>));
    return static_cast<const misc::qnTAnyType<T>&>(*value).GetValue();
}

TEST(BinaryMoveRecords, ParameterMapSkipsUnknownKeysByTheirLength)
{
    // Keys 0, 3, 7 and 40 with N = 3: the entry of key 40 is not read.
    const Bytes bytes = ByteBuilder()
                            .Size(3)
                            .Int32(0)
                            .Size(2)
                            .Bytes({0xAA, 0xBB})
                            .Int32(3)
                            .Size(1)
                            .Bool(true)
                            .Int32(7)
                            .Size(1)
                            .Bool(false)
                            .Int32(40)
                            .Size(1)
                            .Byte(1)
                            .Get();
    Reader r(bytes, 882);
    const qnTPContour section = ReadParameters(r);
    ASSERT_EQ(section.GetParameters().size(), 2u);
    EXPECT_TRUE(ValueOf<bool>(section.GetParameters(), 3));
    EXPECT_FALSE(ValueOf<bool>(section.GetParameters(), 7));
    EXPECT_EQ(r.Remaining(), 4u + 8u + 1u);
}

TEST(BinaryMoveRecords, ParameterValuesAreReadByTheKeysType)
{
    struct Case
    {
        const char* name;
        bool compact;
        Bytes bytes;
    };
    // Key 9 holds an int: 4 bytes, 2 in compact mode, whatever the length 7 says.
    const Case cases[] = {
        {"full", false,
         ByteBuilder().Size(2).Int32(9).Size(7).Int32(-5).Int32(18).Size(4).UInt32(70000).Get()},
        {"compact", true,
         ByteBuilder().Size(2).Int16(9).Size(7).Int16(-5).Int16(18).Size(4).UInt16(7000).Get()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Reader r(c.bytes, 882, c.compact);
        const qnTPContour section = ReadParameters(r);
        EXPECT_EQ(ValueOf<int>(section.GetParameters(), 9), -5);
        EXPECT_EQ(ValueOf<unsigned int>(section.GetParameters(), 18), c.compact ? 7000u : 70000u);
        EXPECT_EQ(r.Remaining(), 0u);
    }

    // A key above the known ones is skipped by its length; a stored key is replaced.
    const Bytes above = ByteBuilder()
                            .Size(3)
                            .Int32(3)
                            .Size(1)
                            .Bool(false)
                            .Int32(40)
                            .Size(3)
                            .Bytes({1, 2, 3})
                            .Int32(41)
                            .Size(0)
                            .Get();
    Reader r(above, 882);
    qnTPContour section;
    section.GetParameters()[3] = qnSectionParameter(new misc::qnTAnyType<bool>(true));
    section.GetParameters()[5] = qnSectionParameter(new misc::qnTAnyType<bool>(true));
    r.reader.ReadSectionParameters(section);
    EXPECT_FALSE(ValueOf<bool>(section.GetParameters(), 3));
    EXPECT_EQ(section.GetParameters().size(), 2u);
    EXPECT_EQ(r.Remaining(), 0u);
}

// ---------------------------------------------------------------- markers

// Ten moves with the stamps 1 to 10 in one polyline fit, then the marker record.
Bytes ToolpathWithMarkers(const ByteBuilder& markers)
{
    std::vector<MoveSpec> moves;
    for (int i = 1; i <= 10; ++i)
        moves.push_back(MoveAt(i, 0, 0, i));
    ByteBuilder b;
    b.Int32(1).UInt32(1).UInt32(1).UInt32(1);
    testsupport::AppendContourHeader(b, 1);
    testsupport::AppendPolyLineFit(b, 882, moves);
    return b.Size(0).Append(markers).Get();
}

std::vector<std::uint64_t> MarkersOf(qnToolpath& toolpath, double stamp)
{
    std::vector<std::uint64_t> values;
    for (auto it = toolpath.begin(); it != toolpath.end(); ++it)
    {
        if ((*it)->GetStamp() != stamp)
            continue;
        const auto entry = toolpath.GetMarkers().find(*it);
        if (entry != toolpath.GetMarkers().end())
            for (const qnMarkerPointer& marker : entry->second)
                values.push_back(marker->GetValue() * 10 + static_cast<std::uint64_t>(marker->GetKind()));
    }
    return values;
}

TEST(BinaryMoveRecords, MarkersFollowTheToolpathForwardOnly)
{
    const wchar_t* const notFound = L"Error in markers deserialization: marker not found!";
    {
        SCOPED_TRACE("stamps 5 then 3");
        Reader r(
            ToolpathWithMarkers(
                ByteBuilder().Size(2).Size(1).Double(5).Size(7).Int32(1).Size(1).Double(3).Size(8).Int32(1)),
            882);
        qnToolpath toolpath;
        bintest::ExpectError([&] { r.reader.ReadToolpath(toolpath); }, 0, notFound);
        EXPECT_EQ(Stamps(toolpath).size(), 10u);
        EXPECT_EQ(MarkersOf(toolpath, 5), (std::vector<std::uint64_t>{71}));
    }
    {
        SCOPED_TRACE("a group of dropped markers still moves the cursor");
        Reader r(ToolpathWithMarkers(ByteBuilder()
                                         .Size(2)
                                         .Size(2)
                                         .Double(6)
                                         .Size(7)
                                         .Int32(4)
                                         .Size(8)
                                         .Int32(4)
                                         .Size(1)
                                         .Double(5)
                                         .Size(9)
                                         .Int32(1)),
                 882);
        qnToolpath toolpath;
        bintest::ExpectError([&] { r.reader.ReadToolpath(toolpath); }, 0, notFound);
        EXPECT_TRUE(toolpath.GetMarkers().empty());
    }
    {
        SCOPED_TRACE("two groups of one stamp share the move's list");
        Reader r(ToolpathWithMarkers(ByteBuilder()
                                         .Size(3)
                                         .Size(2)
                                         .Double(4)
                                         .Size(1)
                                         .Int32(1)
                                         .Size(2)
                                         .Int32(4)
                                         .Size(1)
                                         .Double(4)
                                         .Size(3)
                                         .Int32(2)
                                         .Size(1)
                                         .Double(9)
                                         .Size(5)
                                         .Int32(4)),
                 882);
        qnToolpath toolpath;
        r.reader.ReadToolpath(toolpath);
        EXPECT_EQ(r.Remaining(), 0u);
        EXPECT_EQ(MarkersOf(toolpath, 4), (std::vector<std::uint64_t>{11, 32}));
        EXPECT_EQ(toolpath.GetMarkers().size(), 1u);
    }
    {
        SCOPED_TRACE("a stamp no move carries");
        Reader r(ToolpathWithMarkers(ByteBuilder().Size(1).Size(1).Double(11).Size(1).Int32(1)), 882);
        qnToolpath toolpath;
        bintest::ExpectError([&] { r.reader.ReadToolpath(toolpath); }, 0, notFound);
    }
    {
        SCOPED_TRACE("a marker size cut short");
        Reader r(ToolpathWithMarkers(ByteBuilder().Size(1).Size(1).Double(2).UInt32(1)), 882);
        qnToolpath toolpath;
        try
        {
            r.reader.ReadToolpath(toolpath);
            ADD_FAILURE() << "no exception";
        }
        catch (const qncadcamException& e)
        {
            EXPECT_EQ(e.GetCode(), kErrorOccuredDuringReadingMarkersFromOriginalToolpath);
            EXPECT_EQ(std::wstring(e.GetMessage()),
                      L"Error occured during reading markers from original toolpath");
            ASSERT_FALSE(e.GetChain().empty());
            EXPECT_EQ(e.GetChain().front().first, 2018);
        }
        EXPECT_EQ(Stamps(toolpath).size(), 10u);
    }
}

// ---------------------------------------------------------------- failures

TEST(BinaryMoveRecords, FailuresLeaveTheTreeReadSoFar)
{
    const wchar_t* const versionText =
        L"QNGL binary log file version doesn't match logger version. Cannot process this file.";
    {
        SCOPED_TRACE("move kind tags");
        struct Case
        {
            std::uint32_t version;
            std::int32_t tag;
        };
        for (const Case& c : {Case{7, 0}, Case{882, 0}, Case{4, 2}, Case{3, 4}, Case{6, 4}, Case{882, -1}})
        {
            SCOPED_TRACE(c.version);
            Reader r(ByteBuilder().Int32(c.tag).Point3d(1, 2, 3).Get(), c.version);
            qnCNCMove* move = nullptr;
            bintest::ExpectError([&] { r.reader.ReadMove(move); }, kUnknownMoveType, L"Unknown move type");
            EXPECT_EQ(move, nullptr);
        }
        Reader r(ByteBuilder().Int32(8).Get(), 882);
        qnExtendedMoveAttribute* attribute = nullptr;
        bintest::ExpectError([&] { r.reader.ReadMoveAttribute(attribute); }, kUnknownMoveType,
                             L"Unknown move type");
        EXPECT_EQ(attribute, nullptr);
    }
    {
        SCOPED_TRACE("format ints of old records");
        struct Case
        {
            const char* name;
            std::uint32_t version;
            Bytes bytes;
        };
        const Case cases[] = {
            {"v4 5-axis with 1", 4, ByteBuilder().Int32(1).Int32(1).Get()},
            {"v6 3-axis with 2", 6, ByteBuilder().Int32(2).Int32(2).Get()},
            {"v6 5-axis with 0", 6, ByteBuilder().Int32(1).Int32(0).Get()},
            {"v5 6-axis whose 3-axis part has 2", 5, ByteBuilder().Int32(3).Int32(2).Int32(2).Get()},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            Reader r(c.bytes, c.version);
            qnCNCMove* move = nullptr;
            bintest::ExpectError([&] { r.reader.ReadMove(move); },
                                 kQnglBinaryLogFileVersionDoesntMatchLoggerVersion, versionText);
            EXPECT_EQ(move, nullptr);
        }
    }
    {
        SCOPED_TRACE("an unknown section kind ends the slice after its first section");
        ByteBuilder b;
        b.UInt32(2);
        testsupport::AppendContourHeader(b, 1);
        testsupport::AppendPolyLineFit(b, 882, {MoveAt(1, 0, 0)});
        b.Size(0).Int32(2);
        Reader r(b.Get(), 882);
        qnTPSlice slice;
        bintest::ExpectError([&] { r.reader.ReadSlice(slice); }, kUnknownToolpathSectionType,
                             L"Unknown toolpath section type");
        EXPECT_EQ(slice.GetSize(), 1u);
    }
    {
        SCOPED_TRACE("an unknown fit kind");
        ByteBuilder b;
        b.UInt32(2);
        testsupport::AppendPolyLineFit(b, 882, {MoveAt(1, 0, 0)});
        b.Int32(2);
        Reader r(b.Get(), 882);
        qnTPContour contour;
        bintest::ExpectError([&] { r.reader.ReadContour(contour); }, kUnknownToolpathSectionType,
                             L"Unknown toolpath section type");
        EXPECT_EQ(contour.GetSize(), 1u);
    }
    {
        SCOPED_TRACE("a unit other than millimetre and inch");
        Reader r(OneContourToolpath(882, {true, 3, true, true, true}, {MoveAt(1, 0, 0)}), 882);
        qnToolpath toolpath;
        bintest::ExpectError([&] { r.reader.ReadToolpath(toolpath); }, measures::kUnknownUnits,
                             L"Unknown Units");
        EXPECT_EQ(toolpath.GetSize(), 0u);
    }
    {
        SCOPED_TRACE("the end of the data inside the second pass");
        ByteBuilder b;
        b.Int32(1).UInt32(2).UInt32(1).UInt32(1);
        testsupport::AppendContourHeader(b, 1);
        testsupport::AppendPolyLineFit(b, 882, {MoveAt(1, 0, 0, 1)});
        b.Size(0).UInt32(1).UInt32(1);
        testsupport::AppendContourHeader(b, 1);
        testsupport::AppendMove(testsupport::AppendPolyLineFit(b, 882, {MoveAt(2, 0, 0, 2)}).UInt32(2), 882,
                                MoveAt(3, 0, 0, 3));
        Bytes bytes = b.Get();
        bytes.resize(bytes.size() - 3);
        Reader r(bytes, 882);
        qnToolpath toolpath;
        bintest::ExpectUnexpectedEnd([&] { r.reader.ReadToolpath(toolpath); });
        EXPECT_EQ(Stamps(toolpath), (std::vector<double>{1}));
    }
    {
        SCOPED_TRACE("a polyline fit keeps the moves read before the end");
        ByteBuilder b;
        testsupport::AppendMoves(b, 882, {MoveAt(1, 0, 0), MoveAt(2, 0, 0)});
        Bytes bytes = b.Get();
        bytes[0] = 3;
        Reader r(bytes, 882);
        qnTPPolyLineFit fit;
        bintest::ExpectUnexpectedEnd([&] { r.reader.ReadPolyLineFit(fit); });
        EXPECT_EQ(fit.size(), 2u);
    }
    {
        SCOPED_TRACE("counts larger than the data");
        Reader moves(ByteBuilder().UInt32(0xFFFFFFFFu).Get(), 882);
        qnTPPolyLineFit fit;
        bintest::ExpectUnexpectedEnd([&] { moves.reader.ReadPolyLineFit(fit); });
        Reader names(ByteBuilder().Int32(7).Size(~std::uint64_t(0)).Get(), 882);
        bintest::ExpectUnexpectedEnd([&] { ReadOneAttribute(names); });
        Reader skipped(ByteBuilder().Size(1).Int32(0).Size(~std::uint64_t(0)).Byte(1).Get(), 882);
        bintest::ExpectUnexpectedEnd([&] { ReadParameters(skipped); });
    }
    {
        SCOPED_TRACE("a helix fit without moves");
        ByteBuilder b;
        testsupport::AppendMove(b.UInt32(0), 882, HelixMove(0));
        b.Doubles({10, 1, 1})
            .Point3d(0, 0, 0)
            .Point3d(1, 0, 0)
            .Point3d(0, 1, 0)
            .Point3d(0, 0, 1)
            .Doubles({0.5, 1});
        Reader r(b.Get(), 882);
        qnTPHelixFit* fit = nullptr;
        bintest::ExpectError(
            [&] { r.reader.ReadHelixFit(fit); }, 0,
            L"cadcam::qnTPHelixFit::qnTPHelixFit: Invalid helix fit parameters, empty list of "
            L"points is not allowed");
        EXPECT_EQ(fit, nullptr);
        EXPECT_EQ(r.Remaining(), 0u);
    }
    {
        SCOPED_TRACE("a 6-axis move without axis");
        MoveSpec six = MoveAt(1, 2, 3, 0, testsupport::kSixAxisTag);
        six.orientation[2] = 0;
        Reader r(testsupport::AppendMove(ByteBuilder(), 882, six).Get(), 882);
        qnCNCMove* move = nullptr;
        bintest::ExpectError([&] { r.reader.ReadMove(move); }, kCantNormalizeNullVector,
                             L"Can't normalize null vector.");
        EXPECT_EQ(move, nullptr);
    }
}
} // namespace
} // namespace qn_bin_move_records_tests
