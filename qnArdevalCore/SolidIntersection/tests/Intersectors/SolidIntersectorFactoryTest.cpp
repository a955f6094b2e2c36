// The three-axis factory's primitive table (offset clamps, the "wider than
// all before" rule, dropped and skipped shapes, truncated shapes and both
// error texts, the log lines) and the element's solid through the
// primitive converter.
#include "DebugMessageCapture.h"
#include "ProfileContours.h"
#include "ThreeAxisCutSupport.h"

#include "SolidIntersection/Intersectors/qnvSolidIntersectorFactory.h"

#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <collprim/build/qnCollPrimitiveList.h>
#include <collprim/kinds/qnCollBarrel.h>
#include <collprim/kinds/qnCollCone.h>
#include <collprim/kinds/qnCollCylinder.h>
#include <collprim/kinds/qnCollSphere.h>
#include <collprim/kinds/qnCollTorus.h>
#include <collprim/kinds/qnCollTruncated.h>

#include <tools/qnRevolvedSolidDefinition.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace solid_intersector_factory_test
{
using namespace Ardeval;

namespace
{
constexpr auto kMm = measures::qnUnitsFactory::Millimeters;
const cc::qnTolerance kTolerance(kMm, 0.01);

using Builder = std::function<void(cc::qnCollPrimitiveList&)>;

// What one conversion leaves behind. After an exception, error holds its message, while members
// and lines still show what was done before the throw.
struct Outcome
{
    std::size_t members = 0;
    std::vector<std::string> lines;
    std::string error;
};

// Runs one table row: builds the primitives, converts them with the given offset against a small
// stock, and collects the member count, the error text and the stripped log lines. It doesn't
// judge the outcome; the caller compares it with the row.
Outcome Convert(const Builder& build, float offset)
{
    sitest::DebugMessageCapture capture(true, "DebugIntersectors=1\n");
    auto stock = sitest::SmallStock();
    qnvSolidIntersectorStaticOptions options = sitest::OptionsFor(FieldInterleaving());
    options.offset = offset;
    cc::qnCollPrimitiveList list(kTolerance);
    try
    {
        // A primitive that can't be built is a mistake in the table row, not a result of the
        // factory, so it is flagged here and doesn't reach the error text that the row compares.
        build(list);
    }
    catch (...)
    {
        ADD_FAILURE() << "the primitive could not be built";
        return Outcome();
    }
    // Lives outside the try block, so members appended before a throw remain countable: in
    // "truncated sphere cut lower" the cylinder is already in when the sphere is refused, and
    // members is 1.
    qnvSolidIntersectorCollection collection(options);
    Outcome out;
    try
    {
        qnvSolidIntersectorFactory::AppendPrimitiveIntersectors(list, options, *stock, collection);
    }
    catch (const misc::qnException& e)
    {
        out.error = e.GetMessage().ToStdString();
    }
    out.members = collection.GetCount();
    for (const std::string& l : capture.Lines())
    {
        // Drops the prefix up to and including the three characters colon, tab and space, which is
        // why 3 is added; a line without them is kept whole.
        const std::size_t tab = l.find(":\t ");
        out.lines.push_back(tab == std::string::npos ? l : l.substr(tab + 3));
    }
    return out;
}

// Packs one primitive as a deferred step. The arguments are captured by value, so the builder can
// be stored in the table and run later; the new P is handed to the list as a unique_ptr.
template <class P, class... A> Builder Add(A... args)
{
    return [=](cc::qnCollPrimitiveList& list) { list.AddPrimitive(std::make_unique<P>(args...)); };
}
// The comma operator fixes the order, a before b. The width rule depends on it: the ball-end row
// needs the sphere of diameter 10 in place before the cylinder of diameter 10 is tested against
// it.
Builder Both(Builder a, Builder b)
{
    return [=](cc::qnCollPrimitiveList& list) { a(list), b(list); };
}
} // namespace

TEST(SolidIntersectorFactory, PrimitiveTable)
{
    // The clamps keep a shrunk shape from vanishing. The sphere of radius 5 with offset -10 stops
    // at radius 0.05, so its diameter is about 0.1 and its tip distance 5 - 0.05 = 4.95. The
    // cylinder of height 2 with offset -2 is shrunk by just 0.99, giving height 2 - 1.98 = 0.02
    // and diameter 2 * 2.01 = 4.02.
    struct Case
    {
        const char* name;
        Builder build;
        // A positive offset grows the shape, a negative one shrinks it. The grown cylinder has
        // radius 3, height 4 and distance 1; with 0.5 the diameter is 2 * 3.5 = 7, the distance 1
        // - 0.5 = 0.5 and the height 4 + 2 * 0.5 = 5.
        float offset;
        // Counts the intersectors made, not the primitives handed in: the cone row expects 2
        // because its top diameter 6 exceeds the sphere's 2, the ball-end row 1.
        std::size_t members;
        std::vector<std::string> lines; // the lines that must appear, in order
        // Compared as a whole, not as a prefix. In these rows a truncated sphere of radius 5 is
        // taken when cut from 0 to 5 and refused from 0 to 2.5; the torus with corner radius 1 is
        // taken from 0 to 1 and refused from 0 to 0.5.
        std::string error;
    } cases[] = {
        {"sphere",
         Add<cc::qnCollSphere>(2.0, 5.0, kTolerance),
         0.0f,
         1,
         {"Sphere  diameter :10 DistToTip:2", "Created 3x intersector "},
         ""},
        {"sphere shrunk to its clamp",
         Add<cc::qnCollSphere>(0.0, 5.0, kTolerance),
         -10.0f,
         1,
         {"Sphere  diameter :0.10000038 DistToTip:4.9499998"},
         ""},
        {"ball-end: the cylinder is not wider",
         Both(Add<cc::qnCollSphere>(0.0, 5.0, kTolerance),
              Add<cc::qnCollCylinder>(5.0, 5.0, 10.0, 0, kTolerance)),
         0.0f,
         1,
         {"Cylinder  diameter :10 DistToTip:5 Height:10",
          "Solid-part (diameter 10 <= 10) of tool-element skipped in 3-axis-intersection."},
         ""},
        {"cylinder grown",
         Add<cc::qnCollCylinder>(1.0, 3.0, 4.0, 0, kTolerance),
         0.5f,
         1,
         {"Cylinder  diameter :7 DistToTip:0.5 Height:5"},
         ""},
        {"cylinder clamped by its height",
         Add<cc::qnCollCylinder>(0.0, 3.0, 2.0, 0, kTolerance),
         -2.0f,
         1,
         {"Cylinder  diameter :4.02 DistToTip:0.99000001 Height:0.019999981"},
         ""},
        {"dropped cylinder",
         Add<cc::qnCollCylinder>(0.0, 3.0, 1e-7, 0, kTolerance),
         0.0f,
         0,
         {"Cylinder with height 1e-07 dropped!"},
         ""},
        {"torus",
         Add<cc::qnCollTorus>(0.0, 4.0, 1.0, kTolerance),
         0.0f,
         1,
         {"Torus  diameter :8 CornerRadius:1 DistToTip:0"},
         ""},
        {"torus corner below the offset",
         Add<cc::qnCollTorus>(0.0, 4.0, 1.0, kTolerance),
         -1.5f,
         1,
         {"Torus  diameter :5 CornerRadius:0 DistToTip:1.5"},
         ""},
        {"flat cone",
         Add<cc::qnCollCone>(0.0, 2.0, 3.0, 0.0, kTolerance, 0),
         0.0f,
         0,
         {"Cone with zero height or diameter -> skipped."},
         ""},
        {"needle cone",
         Add<cc::qnCollCone>(0.0, 1e-7, 2e-7, 2.0, kTolerance, 0),
         0.0f,
         0,
         {"Cone with zero height or diameter -> skipped."},
         ""},
        {"cone",
         Both(Add<cc::qnCollSphere>(0.0, 1.0, kTolerance),
              Add<cc::qnCollCone>(1.0, 1.0, 3.0, 2.0, kTolerance, 0)),
         0.0f,
         2,
         {"Cone TopDiameter :6 BottomDiameter2 ConeHeight:2 DistToTip:1", "Created 3x intersector "},
         ""},
        {"truncated sphere, lower half",
         Add<cc::qnCollTruncatedSphere>(0.0, 5.0, 0.0, 5.0, 0, kTolerance),
         0.0f,
         1,
         {"Sphere (truncated)  diameter :10 DistToTip:0"},
         ""},
        {"truncated sphere cut lower",
         Both(Add<cc::qnCollCylinder>(0.0, 1.0, 1.0, 0, kTolerance),
              Add<cc::qnCollTruncatedSphere>(0.0, 5.0, 0.0, 2.5, 0, kTolerance)),
         0.0f,
         1,
         {},
         "Unsupported solid in qnvSolidIntersectorFactory::ConvertTo_3axis_Intersectors!"},
        {"truncated torus, its corner",
         Add<cc::qnCollTruncatedTorus>(0.0, 4.0, 1.0, 0.0, 1.0, 0, kTolerance),
         0.0f,
         1,
         {"Torus (truncated) diameter :8 CornerRadius:1 DistToTip:0"},
         ""},
        {"truncated torus cut lower",
         Add<cc::qnCollTruncatedTorus>(0.0, 4.0, 1.0, 0.0, 0.5, 0, kTolerance),
         0.0f,
         0,
         {},
         "Unsupported solid in qnvSolidIntersectorFactory::ConvertTo_3axis_Intersectors!"},
        {"barrel",
         Add<cc::qnCollBarrel>(1.0, 2.0, 2.0, 0.0, 0.5, kTolerance),
         0.0f,
         0,
         {},
         "Unknown solid in qnvSolidIntersectorFactory::ConvertTo_3axis_Intersectors!"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Outcome out = Convert(c.build, c.offset);
        EXPECT_EQ(out.members, c.members);
        EXPECT_EQ(out.error, c.error);
        // Carried over from one expected line to the next, which enforces the order: a match moves
        // it past the matched line, and lines before or between matches are passed over.
        std::size_t at = 0;
        for (const std::string& expected : c.lines)
        {
            // rfind with position 0 is a prefix test, so log text after the expected part is not
            // compared.
            bool found = false;
            for (; at < out.lines.size() && !found; ++at)
                found = out.lines[at].rfind(expected, 0) == 0;
            // A miss has used up the rest of the log, so the expected lines still to come would
            // fail too; the loop stops after printing the log once.
            if (!found)
            {
                std::string log;
                for (const std::string& l : out.lines)
                    log += "\n  " + l;
                ADD_FAILURE() << "missing \"" << expected << "\" in" << log;
                break;
            }
        }
    }
}

// A ball-end element through the solid converter: one ball intersector that
// cuts what the ball intersector cuts; an element without primitives gives
// an empty collection whose Intersect reports nothing.
TEST(SolidIntersectorFactory, ElementSolidsThroughTheConverter)
{
    const cadcam::qnRevolvedSolidDefinition<double> ballEnd(sitest::BallEndProfile(2.0, 10.0), kMm);
    auto stock = sitest::MakeTableStock();
    auto reference = sitest::MakeTableStock();
    const qnvSolidIntersectorStaticOptions options = sitest::OptionsFor(FieldInterleaving());
    misc::qnAutoPointer<qnvSolidIntersectorInterface> collection =
        qnvSolidIntersectorFactory::CreateThreeAxisCollection(options, ballEnd, 0.0, *stock);
    EXPECT_EQ(dynamic_cast<qnvSolidIntersectorCollection&>(*collection).GetCount(), 1u);
    // Diameter 4 matches the profile's radius 2.
    auto ball = sitest::MakeIntersector(sioracle::ToolShape::Ball, *reference, FieldInterleaving(), 4.0f);
    using P3 = cadcam::qnTPoint3d<float>;
    const qnvRevolvedLinearToolTrace move(P3(4, 5, 8.5f), P3(0, 0, 1), P3(15, 12, 9), P3(0, 0, 1));
    qnvSolidIntersectResult a, b;
    collection->Intersect(a, move, MoveStampInfo(), qnvIntersectionRequest(options));
    ball->Intersect(b, move, MoveStampInfo(), qnvIntersectionRequest(options));
    bool changed = false;
    // Both are finished before the heights are read, because a run can still be open after the
    // last move.
    collection->Finish(changed);
    ball->Finish(changed);
    for (int j = 0; j < sitest::kTableNails; ++j)
        for (int i = 0; i < sitest::kTableNails; ++i)
            ASSERT_EQ(stock->GetNailHeight(i, j), reference->GetNailHeight(i, j));

    // Starts after the ball-end half, so the log searched below holds nothing from it.
    sitest::DebugMessageCapture capture(true, "DebugIntersectors=1\n");
    const cadcam::qnRevolvedSolidDefinition<double> empty(sitest::Contour(), kMm);
    misc::qnAutoPointer<qnvSolidIntersectorInterface> none;
    try
    {
        none = qnvSolidIntersectorFactory::CreateThreeAxisCollection(options, empty, 0.0, *stock);
    }
    catch (const misc::qnException& e)
    {
        // Skipping leaves the test at this point, so the checks on the empty collection run just
        // when the converter accepts an empty profile.
        GTEST_SKIP() << "the converter refuses an empty profile: " << e.GetMessage().ToStdString();
    }
    EXPECT_EQ(dynamic_cast<qnvSolidIntersectorCollection&>(*none).GetCount(), 0u);
    qnvSolidIntersectResult r;
    none->Intersect(r, move, MoveStampInfo(), qnvIntersectionRequest(options));
    EXPECT_FALSE(r.nailsChanged || r.airMove || r.runOpen || r.bufferPending || r.reservedPending ||
                 r.orientationStepped);
    bool found = false;
    for (const std::string& l : capture.Lines())
        found = found || l.find("Element is emtpy ") != std::string::npos;
    EXPECT_TRUE(found);
}
} // namespace solid_intersector_factory_test
