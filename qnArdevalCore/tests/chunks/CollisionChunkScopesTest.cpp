// The scopes of a collision test over a detection that records what it is
// asked: the chunk count and lookup while the scope lives, the saved values
// after it, nothing asked when colliding chunks are not wanted.
#include <qnArdevalCore/chunks/qnvCollisionChunkScopes.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace CollisionChunkScopesTest
{
using namespace Ardeval;
using Box = cadcam::qn3dBoundingBox<float>;

// Offers just the two calls the scope template makes on a detection. It has to outlive every
// lookup it hands out, since those point into localToGlobal.
struct RecordingDetection
{
    std::vector<Box> asked;
    const qnvSimulationList* list = nullptr;
    std::vector<std::int32_t> localToGlobal = {3, 4};
    bool fail = false;

    void GetChunksInSpace(const Box& space, const qnvSimulationList& l, std::set<std::int32_t>& ids)
    {
        // Thrown before anything is recorded or any id is handed back.
        if (fail)
            throw std::runtime_error("update failed");
        asked.push_back(space);
        list = &l;
        // Replaces whatever the set held. These three ids, -1 among them, are where the expected
        // count of 3 comes from.
        ids = {-1, 3, 4};
    }
    GlobalChunkIdLookup GetGlobalChunkIdLookup()
    {
        GlobalChunkIdLookup l;
        l.localToGlobal = &localToGlobal;
        // Differs from both table entries, so a test can tell that the default id was passed on as
        // well.
        l.defaultGlobalId = 7;
        return l;
    }
};

// A query over the recording detection, with the operations the scopes use.
struct Context
{
    struct Request
    {
        bool wantsCollidingChunks = false;
    };
    struct Frame
    {
        std::uint64_t key = 0;
        std::int32_t values[7] = {0, 0, 0, 0, 0, 0, 0};
    };

    bool wantsCollidingChunks = false;
    RecordingDetection* chunkDetection = nullptr;
    const qnvSimulationList* simulationList = nullptr;
    GlobalChunkIdLookup lookup;
    std::size_t chunkCount = 0;
    Frame direction;

    // Built from the flag on each call, so a test can change the flag right up to the moment the
    // scope is created.
    Request GetRequest() const { return Request{wantsCollidingChunks}; }
    RecordingDetection* GetChunkDetection() const { return chunkDetection; }
    const qnvSimulationList* GetSimulationList() const { return simulationList; }
    std::size_t GetMaxChunks() const { return chunkCount; }
    void SetMaxChunks(std::size_t count) { chunkCount = count; }
    void SetChunkLookup(const GlobalChunkIdLookup& l) { lookup = l; }
    const Frame& GetNailSystem() const { return direction; }
    void SetNailSystem(const Frame& frame) { direction = frame; }
};

TEST(CollisionChunkScopes, CollidingChunksAreCountedWhileTheScopeLives)
{
    RecordingDetection detection;
    const qnvSimulationList moves;
    const qnvSimulationList* list = &moves;
    const Box space(cadcam::qnTPoint3d<float>(0, 0, 0), cadcam::qnTPoint3d<float>(1, 2, 3));
    // inside is the chunk count expected while the scope lives, asked the number of queries the
    // detection should have seen.
    const struct
    {
        const char* name;
        bool wanted;
        std::size_t inside;
        std::size_t asked;
    } cases[] = {{"wanted", true, 3, 1}, {"not wanted", false, 0, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The detection is shared by both cases, so the first case's query would otherwise be
        // counted in the second. The context is new each time.
        detection.asked.clear();
        Context context;
        context.wantsCollidingChunks = c.wanted;
        context.chunkDetection = &detection;
        context.simulationList = list;
        // Neither 3 nor 0, so the check after the block can tell a restored count from one the
        // scope set.
        context.chunkCount = 11;
        {
            // The inner block ends the scope's life before the count is read again. The object
            // needs a name, as a temporary would be destroyed at the end of this statement.
            const CollidingChunkScope<Context> scope(context, space);
            EXPECT_EQ(c.inside, context.chunkCount);
            // Stops the test before asked[0] is read from an empty vector.
            ASSERT_EQ(c.asked, detection.asked.size());
            if (c.wanted)
            {
                EXPECT_EQ(3.0f, detection.asked[0].max.z);
                EXPECT_EQ(list, detection.list);
                // Compares addresses: the context must refer to the detection's own table, not a
                // copy.
                EXPECT_EQ(&detection.localToGlobal, context.lookup.localToGlobal);
                EXPECT_EQ(7, context.lookup.defaultGlobalId);
            }
            else
            {
                // The lookup still has its initial null table, which shows that none was set.
                EXPECT_EQ(nullptr, context.lookup.localToGlobal);
            }
        }
        EXPECT_EQ(11u, context.chunkCount) << "the saved count is back";
    }
}

TEST(CollisionChunkScopes, AFailedUpdatePassesOnAndLeavesTheCount)
{
    RecordingDetection detection;
    detection.fail = true;
    Context context;
    context.wantsCollidingChunks = true;
    context.chunkDetection = &detection;
    const qnvSimulationList moves;
    context.simulationList = &moves;
    context.chunkCount = 5;
    // The constructor itself throws, so the scope object never comes to exist and its destructor
    // does not run. Nothing puts the 5 back, and the count stays at 0.
    EXPECT_THROW(CollidingChunkScope<Context>(context, Box()), std::runtime_error);
    EXPECT_EQ(0u, context.chunkCount) << "set to 0 before the detection was asked";
}

TEST(CollisionChunkScopes, DirectionFramesNest)
{
    Context context;
    context.direction.key = 1;
    // The last element is set so that the final check covers the far end of the array. x has 0
    // there, so the 10 can only come from the saved frame.
    context.direction.values[6] = 10;
    Context::Frame x, y;
    x.key = 2;
    x.values[0] = 20;
    y.key = 3;
    {
        const DirectionFrameScope<Context> outer(context, x);
        EXPECT_EQ(2u, context.direction.key);
        EXPECT_EQ(20, context.direction.values[0]);
        {
            const DirectionFrameScope<Context> inner(context, y);
            EXPECT_EQ(3u, context.direction.key);
            // y's 0 has replaced x's 20, so the frame is exchanged whole, not merged value by
            // value.
            EXPECT_EQ(0, context.direction.values[0]);
        }
        // The inner scope gives back the frame it found, x with key 2, and not the one from before
        // the outer scope. Keys run 1, 2, 3, 2, 1.
        EXPECT_EQ(2u, context.direction.key);
    }
    EXPECT_EQ(1u, context.direction.key);
    EXPECT_EQ(10, context.direction.values[6]);
}
} // namespace CollisionChunkScopesTest
