// How the engine talks to a render target of the caller's: a recording
// renderer keeps the group ids alive and visible while rendering, resetting,
// saving and loading, turning view and zoom change what the engine shows.
#include <qnArdevalCore/engine/qnDravikArdeval.h>
#include <qnArdevalCore/engine/qnvEngine.h>

#include <qnArdevalUtil/qnvAbstractRenderer.h>

#include <misc/qnMemoryIOStream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

namespace Ardeval
{
namespace
{
using float3d = cadcam::qnTPoint3d<float>;

// Records which groups exist and which are shown; keeps a copy of the
// first two attribute arrays of the first triangle group.
class TestRenderer : public ArdevalUtil::qnvAbstractRenderer
{
public:
    // This touches the visible set alone; a hidden group stays in the active set until DeleteGroup
    // is called for it.
    void SetGroupVisibility(std::int32_t groupId, bool visible) override
    {
        if (visible)
            m_visibleIds.insert(groupId);
        else
            m_visibleIds.erase(groupId);
    }

    // The id leaves both sets, so a deleted group cannot go on counting as visible. Erasing an id
    // that is not in a std::set does nothing, so a repeated delete is harmless here.
    void DeleteGroup(std::int32_t groupId) override
    {
        m_activeIds.erase(groupId);
        m_visibleIds.erase(groupId);
    }

    // Sending geometry makes a group both active and visible. Sending it again under an id that is
    // already known adds no second entry, but it does make a hidden group visible again.
    void SetTriangles(std::int32_t groupId, const ArdevalUtil::qnvRenderTriangle* /*triangles*/,
                      std::size_t count, const ArdevalUtil::qnvTriangleAttributes* attributes) override
    {
        m_activeIds.insert(groupId);
        m_visibleIds.insert(groupId);
        if (!m_capturePending)
            return;
        // The flag is cleared before the null check on the attributes. A first call without
        // attributes therefore uses up the capture and leaves both vectors empty.
        m_capturePending = false;
        m_capturedCount = count;
        if (attributes == nullptr)
            return;
        // Each attribute pointer is checked by itself, since one array may be given without the
        // other. An array that is present is read for count entries, one per triangle.
        if (attributes->attribute0 != nullptr)
            m_capturedAttribute0.assign(attributes->attribute0, attributes->attribute0 + count);
        if (attributes->attribute1 != nullptr)
            m_capturedAttribute1.assign(attributes->attribute1, attributes->attribute1 + count);
    }

    // Line groups share the id sets with triangle groups, so the tests count both kinds alike.
    // They do not use up the pending capture.
    void SetLines(std::int32_t groupId, const ArdevalUtil::qnvRenderLine* /*lines*/, std::size_t /*count*/) override
    {
        m_activeIds.insert(groupId);
        m_visibleIds.insert(groupId);
    }

    const std::set<std::int32_t>& GetActiveIds() const { return m_activeIds; }
    const std::set<std::int32_t>& GetVisibleIds() const { return m_visibleIds; }

private:
    std::uint64_t m_capturedCount = 0;
    std::vector<float> m_capturedAttribute0;
    std::vector<std::int32_t> m_capturedAttribute1;
    bool m_capturePending = true;
    std::set<std::int32_t> m_activeIds;
    std::set<std::int32_t> m_visibleIds;
};

// The 3-axis field stock and the three-direction dexel field stock.
const std::int32_t kRepresentations[] = {1, 3};

// A std::set holds an id at most once, so b.count gives 0 or 1 and the sum is the size of the
// intersection. For {1, 2, 3} and {2, 3, 4} it is 0 + 1 + 1 = 2.
int CountIntersectingElements(const std::set<std::int32_t>& a, const std::set<std::int32_t>& b)
{
    int count = 0;
    for (std::int32_t id : a)
        count += static_cast<int>(b.count(id));
    return count;
}

void SetupCube(qnvEngine& ardeval, std::int32_t representation)
{
    ardeval.SetPrecision(1.0f);
    ardeval.ForceDataModel(representation);
    ardeval.SetStockCube(float3d(0, 0, 0), float3d(10, 10, 10), float3d(0, 0, 0), float3d(0, 0, 0));
}
} // namespace

TEST(AbstractRendererTest, DrawAnything)
{
    // Engine and renderer are created anew in each pass, so group ids left by one representation
    // cannot satisfy the check for the next.
    for (std::int32_t representation : kRepresentations)
    {
        qnvEngine ardeval;
        TestRenderer renderer;
        SetupCube(ardeval, representation);
        ardeval.Render(&renderer);
        ASSERT_FALSE(renderer.GetActiveIds().empty());
    }
}

TEST(AbstractRendererTest, DeleteAfterReset)
{
    for (std::int32_t representation : kRepresentations)
    {
        qnvEngine ardeval;
        TestRenderer renderer;
        SetupCube(ardeval, representation);
        ardeval.Render(&renderer);
        ardeval.Reset();
        // Reset is not handed the renderer, so the test renders once more before it expects the
        // groups to be gone.
        ardeval.Render(&renderer);
        ASSERT_TRUE(renderer.GetActiveIds().empty());
    }
}

TEST(AbstractRendererTest, DeleteAfterDeserialize)
{
    for (std::int32_t representation : kRepresentations)
    {
        qnvEngine ardeval;
        TestRenderer renderer;
        SetupCube(ardeval, representation);
        ardeval.Render(&renderer);
        // The number of groups is compared and not the ids, so loading may hand out new ids.
        // Groups of the old stock that were left undeleted beside the new ones would raise the
        // number.
        const std::size_t numberOfIdsBeforeLoad = renderer.GetActiveIds().size();

        misc::qnMemoryIOStream stream;
        ardeval.SaveSimulation(stream);
        // Saving leaves the stream position behind the written data, so it is set back to the
        // start before loading.
        stream.SetPosition(0);
        ardeval.LoadSimulation(stream);
        ardeval.Render(&renderer);
        ASSERT_EQ(numberOfIdsBeforeLoad, renderer.GetActiveIds().size());

        ardeval.Reset();
        ardeval.Render(&renderer);
        ASSERT_TRUE(renderer.GetActiveIds().empty());
    }
}

TEST(AbstractRendererTest, VisibilityOnModelChange)
{
    qnvEngine ardeval;
    TestRenderer renderer;
    SetupCube(ardeval, 3);
    ardeval.SetSpindleMode(TURNING_SPINDLE_OFF);
    ardeval.Render(&renderer);
    ASSERT_FALSE(renderer.GetActiveIds().empty());
    ASSERT_TRUE(renderer.GetVisibleIds() == renderer.GetActiveIds());
    // The getter returns a reference to a set that the next Render changes, so the ids are copied
    // here to keep the state before the switch.
    const std::set<std::int32_t> millingIds = renderer.GetActiveIds();

    ardeval.SetSpindleMode(TURNING_SPINDLE_ON);
    ardeval.Render(&renderer);
    // The comparison is with the visible ids, so the engine is free either to hide the milling
    // groups or to delete them when the turning view takes over.
    ASSERT_EQ(0, CountIntersectingElements(millingIds, renderer.GetVisibleIds()));

    const std::set<std::int32_t> turningIds = renderer.GetVisibleIds();
    ardeval.SetSpindleMode(TURNING_SPINDLE_OFF);
    ardeval.Render(&renderer);
    ASSERT_EQ(0, CountIntersectingElements(turningIds, renderer.GetVisibleIds()));

    ardeval.Reset();
    ardeval.Render(&renderer);
    ASSERT_TRUE(renderer.GetActiveIds().empty());
}

TEST(AbstractRendererTest, VisibilityAndZoom)
{
    qnvEngine ardeval;
    TestRenderer renderer;
    SetupCube(ardeval, 3);
    ardeval.SetSpindleMode(TURNING_SPINDLE_ON);
    ardeval.Render(&renderer);
    const std::set<std::int32_t> turningIds = renderer.GetVisibleIds();
    ASSERT_FALSE(turningIds.empty());

    ardeval.SetSpindleMode(TURNING_SPINDLE_OFF);
    ardeval.Render(&renderer);
    const std::set<std::int32_t> millingIds = renderer.GetVisibleIds();
    ASSERT_FALSE(millingIds.empty());

    float3d minCorner, maxCorner;
    ardeval.GetWorkpieceBoundingBox(minCorner, maxCorner);
    // Halving both corners scales the box about the origin. For the cube from 0 to 10 the zoom box
    // runs from 0 to 5 on each axis, an eighth of the volume.
    ardeval.IncreaseZoomToBB(minCorner * 0.5f, maxCorner * 0.5f);
    ardeval.Render(&renderer);
    // The zoomed view has to use groups of its own: neither the turning groups nor the unzoomed
    // milling groups may still be shown.
    ASSERT_EQ(0, CountIntersectingElements(turningIds, renderer.GetVisibleIds()));
    ASSERT_EQ(0, CountIntersectingElements(millingIds, renderer.GetVisibleIds()));

    const std::set<std::int32_t> zoomedIds = renderer.GetVisibleIds();
    ardeval.DecreaseZoom();
    ardeval.Render(&renderer);
    // Leaving the zoom must take its groups out of view. The spindle is still off, so the turning
    // groups have to stay out of view as well.
    ASSERT_EQ(0, CountIntersectingElements(zoomedIds, renderer.GetVisibleIds()));
    ASSERT_EQ(0, CountIntersectingElements(turningIds, renderer.GetVisibleIds()));

    ardeval.Reset();
    ardeval.Render(&renderer);
    ASSERT_TRUE(renderer.GetActiveIds().empty());
}

TEST(AbstractRendererTest, ZoomWithoutStock)
{
    qnvEngine ardeval;
    TestRenderer renderer;
    // EXPECT is used instead of ASSERT so that the remaining zoom calls still run when one of them
    // throws.
    EXPECT_NO_THROW(ardeval.IncreaseZoomToBB(float3d(0, 0, 0), float3d(1, 1, 1)));
    EXPECT_NO_THROW(ardeval.IncreaseZoom());
    EXPECT_NO_THROW(ardeval.DecreaseZoom());
}
} // namespace Ardeval
