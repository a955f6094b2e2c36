// The factory's two-view pairs and the conversion of tool profiles for a
// two-sided intersector: converted profiles cut the list surface exactly as
// the same pairs added by hand.
#include "DebugMessageCapture.h"
#include "ExceptionMessage.h"
#include "ProfileContours.h"
#include "ThreeAxisCutSupport.h"

#include "SolidIntersection/Intersectors/qnvSolidIntersectorTwoSides.h"
#include "SolidIntersection/Sweepers/qnvSISweepersFactory.h"
#include "SolidIntersection/Sweepers/qnvToolContourToSISweepers.h"
#include "SolidIntersection/Sweepers/qnvTwoViewSolidSweepers.h"

#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace two_sided_contour_to_sweepers_test
{
namespace
{
using namespace Ardeval;
using namespace Ardeval::SI::Solid;
using P3 = cadcam::qnTPoint3d<float>;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;
using Intervals = std::vector<std::pair<float, float>>;
using Convert = qnvToolPartContourToSISweepers<qnvSolidIntersectorTwoSides>;

// Nails per axis, so a rig holds 40 x 40 = 1600 of them and Cut returns as many entries.
constexpr int kNails = 40;

using sitest::Message;

// 40 x 40 nails along z, full from 0 to 10, and one two-sided intersector.
struct Rig
{
    explicit Rig(const sitest::Contour& profile) : surface(qnvCoordinateSelector(2u))
    {
        // With a spacing of 0.5 the 40 nails span 0.5 * 39 = 19.5, so on both axes they run from
        // -10 to 9.5.
        const Scaling axis(kNails, 0.5f, 0.5f * float(kNails - 1), -10.0f);
        surface.Initialize(axis, axis, 0.0f, 20.0f);
        surface.SetAllToDefault(0.0f, 10.0f);
        pool = std::make_unique<SI::qnvIntermediateFieldPool>(surface, nullptr, FieldInterleaving());
        // The intersector gets the tool profile here, but the tests supply the sweepers
        // separately. Two rigs built from one profile therefore differ only in how their sweepers
        // were made.
        intersector = std::make_unique<qnvSolidIntersectorTwoSides>(
            surface, *pool, sitest::OptionsFor(FieldInterleaving()), profile);
    }

    // Chained moves, some below the top so the high view matters too.
    std::vector<Intervals> Cut()
    {
        // Four points make three moves, each starting where the last one ended. Move 0 stays level
        // at z 8, 2 below the stock top; move 1 descends from 8 to 2; move 2 rises to 2.5 with the
        // axis tilted to (0.6, 0, 0.8), which has unit length. The axis is the same at both ends
        // of a move, so it changes only between moves.
        const P3 points[] = {P3(-7, -2, 8), P3(3, -2, 8), P3(3, 3, 2), P3(-5, 5, 2.5f)};
        const P3 axes[] = {P3(0, 0, 1), P3(0, 0, 1), P3(0.6f, 0, 0.8f)};
        for (int k = 0; k < 3; ++k)
        {
            qnvIntersectionRequest request(intersector->GetOptions());
            MoveStampInfo stamp;
            stamp.move = k;
            qnvSolidIntersectResult result;
            intersector->Intersect(result,
                                   qnvRevolvedLinearToolTrace(points[k], axes[k], points[k + 1], axes[k]),
                                   stamp, request);
        }
        // The nails are read only after Finish, once all three moves have been handed over. The
        // flag is required by the call and is not used here.
        bool changed = false;
        intersector->Finish(changed);
        std::vector<Intervals> nails;
        for (int j = 0; j < kNails; ++j)
            for (int i = 0; i < kNails; ++i)
            {
                // A nail's elements alternate between the start and the end of a solid interval,
                // so four heights give two intervals. Testing k + 1 against the size keeps an
                // empty nail from wrapping the unsigned index.
                const qnvSurfaceElementList& nail = *surface.GetNail(i, j);
                Intervals out;
                for (std::size_t k = 0; k + 1 < nail.size(); k += 2)
                    out.emplace_back(nail[k].height, nail[k + 1].height);
                // Nails without material are pushed as empty lists too, so nail (i, j) stays at
                // index j * 40 + i and two results compare position by position.
                nails.push_back(out);
            }
        return nails;
    }

    // Pair is named by the caller and Params is deduced. Both views get the same parameters, the
    // first on the low scanner and the second on the high one. The views point at this
    // intersector's own scanners, which is why the pair is handed to the same intersector.
    template <class Pair, class Params>
    void AddByHand(const Params& p, bool full, bool bottomCap, bool topCap)
    {
        auto pair =
            std::make_unique<Pair>(typename Pair::FirstView(&intersector->GetLowScanner(), p, true, full),
                                   typename Pair::SecondView(&intersector->GetHighScanner(), p, true, full));
        pair->SetBottomCapEnabled(bottomCap);
        pair->SetTopCapEnabled(topCap);
        intersector->AddSweeper(std::move(pair));
    }

    // Members are destroyed in reverse order, so the intersector goes before the pool and the
    // surface it was constructed with. Keep this declaration order.
    qnvListSurface surface;
    std::unique_ptr<SI::qnvIntermediateFieldPool> pool;
    std::unique_ptr<qnvSolidIntersectorTwoSides> intersector;
};

std::size_t Untouched(const std::vector<Intervals>& nails)
{
    // Each comparison adds 0 or 1. Exact float equality works because 0 and 10 are the very values
    // the rig filled in.
    std::size_t n = 0;
    for (const Intervals& nail : nails)
        n += nail.size() == 1 && nail[0].first == 0.0f && nail[0].second == 10.0f;
    return n;
}
} // namespace

TEST(TwoSidedContourToSweepers, ConvertedProfilesCutAsPairsAddedByHand)
{
    const float r = 2.0f, h = 5.0f;
    {
        SCOPED_TRACE("flat end");
        const sitest::Contour profile = sitest::FlatEndProfile(r, h);
        Rig converted(profile), byHand(profile);
        Convert::Create(profile, *converted.intersector, {1e-3, 0});
        ASSERT_EQ(1u, converted.intersector->GetSweepers().GetCount());
        byHand.AddByHand<qnvTwoViewCylinderSweeper>(qnvSICylinderParams{r, 0.0f, h}, true, true, true);
        // The result is stored because Cut alters the rig's surface; a second call would start
        // from stock that is already cut.
        const auto got = converted.Cut();
        // Without this check the comparison below would also pass if neither rig removed anything.
        EXPECT_LT(Untouched(got), got.size());
        EXPECT_EQ(byHand.Cut(), got);
    }
    {
        SCOPED_TRACE("ball end");
        const sitest::Contour profile = sitest::BallEndProfile(r, h);
        Rig converted(profile), byHand(profile);
        Convert::Create(profile, *converted.intersector, {1e-3, 0});
        ASSERT_EQ(2u, converted.intersector->GetSweepers().GetCount());
        // The half sphere covers heights 0 to 2 and the cylinder 2 to 5 (distance to tip 2, height
        // 5 - 2 = 3). The plane they share at 2 lies inside the tool, so both caps there are off
        // and only the outer ends are closed.
        byHand.AddByHand<qnvTwoViewHalfSphereSweeper>(qnvSIHalfSphereParams{r, 0.0f, r, r}, false, true,
                                                      false);
        byHand.AddByHand<qnvTwoViewCylinderSweeper>(qnvSICylinderParams{r, r, h - r}, true, false, true);
        const auto got = converted.Cut();
        EXPECT_LT(Untouched(got), got.size());
        EXPECT_EQ(byHand.Cut(), got);
    }
}

// The sanitizer run checks that the two spheres built before the failing
// cone are released; the intersector receives none.
TEST(TwoSidedContourToSweepers, AFailingElementReleasesTheSweepersBuiltBeforeIt)
{
    // The line comes last and narrows from radius 1 to 0.5, which makes it a cone. The error is
    // thus raised only after both arcs have been converted.
    sitest::Contour c;
    sitest::AddArc(c, 0, 2, 2, 270, 90);
    sitest::AddArc(c, 0, 5, 1, 270, 90);
    sitest::AddLine(c, 1, 5, 0.5, 8);
    // The rig's own profile is an ordinary ball end; the failing contour goes only to Create.
    Rig rig(sitest::BallEndProfile(2, 5));
    EXPECT_EQ(Message(
                  [&] {
                      Convert::Create(c, *rig.intersector, {1e-3, 3});
                  }),
              "Unknown sweeper-solid-type!");
    EXPECT_TRUE(rig.intersector->GetSweepers().IsEmpty());
    EXPECT_EQ(rig.intersector->GetSweepers().maxRadius, 0.0f);
}

TEST(SweepersFactory, TwoViewDecisionTable)
{
    Rig rig(sitest::FlatEndProfile(2, 5));
    qnvSolidIntersectorTwoSides& si = *rig.intersector;
    using F = qnvSISweepersFactory;
    const qnvSIConeParams cone{2.0f, 0.5f, 1.0f, 1.0f, 2.0f};
    const qnvSICylinderParams cylinder{2.0f, 0.25f, 3.0f};
    const qnvSIRingParams ring{2.0f, 0.0f, 0.0f, 1.0f, 2.0f, 1e-5f};
    const cadcam::qn2dPolyLine<double> profile;
    struct Case
    {
        const char* name;
        std::function<F::SweeperPointer()> make;
        // Null means the creator must return a null pointer without throwing; otherwise this is
        // the exact message expected. Ring type 0 has its own message, unlike the unknown type 4.
        const char* error;
    } cases[] = {
        {"cone 3", [&] { return F::CreateTwoViewConeOrRingSweeper(cone, si, 3); },
         "Unknown sweeper-solid-type!"},
        {"cylinder -1", [&] { return F::CreateTwoViewCylinderSweeper(cylinder, si, -1); },
         "Unknown sweeper-solid-type!"},
        {"ring 0", [&] { return F::CreateTwoViewRingSweeper(ring, si, 0); },
         "Solid ring sweeper not implemented yet!"},
        {"ring 4", [&] { return F::CreateTwoViewRingSweeper(ring, si, 4); }, "Unknown sweeper-solid-type!"},
        {"filler 0", [&] { return F::CreateProfileFiller(profile, si, 0); }, nullptr},
        {"filler 7", [&] { return F::CreateProfileFiller(profile, si, 7); }, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.error != nullptr)
            EXPECT_EQ(c.error, Message([&] { c.make(); }));
        else
            EXPECT_EQ(nullptr, c.make());
    }

    // The pair's base is its first view's.
    const F::SweeperPointer c = F::CreateTwoViewConeOrRingSweeper(cone, si, 0);
    // Asserted rather than expected, since the lines below dereference the pointer.
    ASSERT_NE(nullptr, dynamic_cast<qnvTwoViewConeSweeper*>(c.get()));
    EXPECT_TRUE(c->IsConeSweeper());
    EXPECT_EQ(0.5f, c->distToTip);
    EXPECT_EQ(1.0f, c->height);
    EXPECT_TRUE(c->bottomCapEnabled && c->topCapEnabled);
    const F::SweeperPointer y = F::CreateTwoViewCylinderSweeper(cylinder, si, 0);
    ASSERT_NE(nullptr, dynamic_cast<qnvTwoViewCylinderSweeper*>(y.get()));
    EXPECT_EQ(0.25f, y->distToTip);
    EXPECT_EQ(3.0f, y->height);
    EXPECT_NE(nullptr, dynamic_cast<qnvTwoViewHalfSphereSweeper*>(
                           F::CreateTwoViewHalfSphereSweeper({1.0f, 0.0f, 1.0f, 1.0f}, si).get()));
}

TEST(SweepersFactory, TwoViewLogLines)
{
    sitest::DebugMessageCapture capture(true, "DebugIntersectors=1\n");
    Rig rig(sitest::FlatEndProfile(2, 5));
    // The returned sweeper is dropped at once, because the log line is written during creation.
    // Height 2 is twice the radius, hence the text says full sphere.
    qnvSISweepersFactory::CreateTwoViewHalfSphereSweeper({1.0f, 0.0f, 2.0f, 1.0f}, *rig.intersector);
    qnvSISweepersFactory::CreateTwoViewCylinderSweeper({1.5f, 0.25f, 4.0f}, *rig.intersector, 0);
    const auto lines = capture.Lines();
    // Matching a substring tolerates any prefix and unrelated lines in the capture.
    auto has = [&](const std::string& text)
    {
        for (const std::string& l : lines)
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(has("thread 0 Sweeper: full sphere (r=1, distToTip=0, height=2, centerheight=1)."));
    EXPECT_TRUE(has("thread 0 Sweeper: cylinder (r=1.5, distToTip=0.25, height=4)."));
}
} // namespace two_sided_contour_to_sweepers_test
