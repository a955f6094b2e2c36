// Moving nail points of chosen chunks between two list surfaces and between
// nail vectors: the sorted merge, the split-off's hand-over of whole nails,
// the refusals (made before anything moves) and the changed box.
#include "ChunkPiecesTestSupport.h"
#include <qnArdevalCore/chunks/qnvNailPointTransfer.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace NailPointTransferTest
{
using namespace Ardeval;
using namespace Ardeval::qnvChunkSplitOff::internal;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;
using Pairs = std::vector<std::pair<float, std::int32_t>>;

// Stores the elements in the order given, without sorting. Two consecutive points bound one
// interval of material, so callers pass an even number of points in ascending height. Only the
// chunk id is set; the rest of the vertex data keeps its defaults.
qnvSurfaceElementList Nail(const Pairs& elements)
{
    qnvSurfaceElementList nail;
    for (const auto& e : elements)
    {
        qnvVertexData data;
        data.chunkId = e.second;
        nail.push_back(qnvSurfaceElement(e.first, data));
    }
    return nail;
}

// Reads back height and chunk id only, so a difference in normals or other vertex data does not
// show in the comparisons below.
Pairs PairsOf(const qnvSurfaceElementList& nail)
{
    Pairs p;
    for (const qnvSurfaceElement& e : nail)
        p.emplace_back(e.height, e.vertexData.chunkId);
    return p;
}

const auto Message = chunkpieces::ThrownMessage;

// Ids 1 and above move, and get 100 added.
class ShiftIds final : public SurfaceElementFunctor
{
public:
    // The shift marks each point that went through the functor: id 2 arrives as 102, and a point
    // visited twice would show as 202.
    bool operator()(qnvSurfaceElement& e) override
    {
        e.vertexData.chunkId += 100;
        return true;
    }
};

class LocalIds final : public SurfaceElementConstFunctor
{
public:
    explicit LocalIds(std::set<std::int32_t> ids) : m_ids(std::move(ids)) {}
    // Ids are compared as stored in the element, without translation to global ids, so -1 has to
    // be listed to select elements that carry no id.
    bool operator()(const qnvSurfaceElement& e) const override { return m_ids.count(e.vertexData.chunkId) != 0; }

private:
    std::set<std::int32_t> m_ids;
};

TEST(NailPointTransfer, MergeOrder)
{
    struct Case
    {
        const char* name;
        Pairs to;
        Pairs from;
        // One flag per element of the source nail. The two points of an interval carry the same
        // flag, so an interval moves or stays as a whole.
        std::vector<std::uint8_t> matches;
        Pairs merged;
        // What the source nail must still hold afterwards, with its ids unshifted.
        Pairs left;
    };
    // At equal heights the target's point comes first and both points stay: [1,3] and [3,5] are
    // not joined. A real overlap drops the inner points: [1,5] with [3,7] gives [1,7], entered by
    // the target's point (id 1) and left by the moved one (102). With targets [1,3], [5,6] and
    // [9,10], a moved [2,5.5] bridges the first two into [1,6] and leaves [9,10] alone.
    const std::vector<Case> cases = {
        {"touching: after the target point", {{1, 1}, {3, 1}}, {{3, 2}, {5, 2}}, {1, 1},
         {{1, 1}, {3, 1}, {3, 102}, {5, 102}}, {}},
        {"below the first target point, in order", {{5, 1}, {6, 1}}, {{1, 2}, {2, 2}, {3, 2}, {4, 2}},
         {1, 1, 1, 1}, {{1, 102}, {2, 102}, {3, 102}, {4, 102}, {5, 1}, {6, 1}}, {}},
        {"between and around target points", {{1, 1}, {2, 1}, {8, 1}, {9, 1}},
         {{3, 2}, {4, 2}, {5, 2}, {6, 2}, {10, 2}, {11, 2}}, {1, 1, 1, 1, 1, 1},
         {{1, 1}, {2, 1}, {3, 102}, {4, 102}, {5, 102}, {6, 102}, {8, 1}, {9, 1}, {10, 102}, {11, 102}}, {}},
        {"unselected elements stay in order", {{5, 1}, {6, 1}}, {{1, 2}, {2, 2}, {3, 3}, {4, 3}, {7, 2}, {8, 2}},
         {1, 1, 0, 0, 1, 1}, {{1, 102}, {2, 102}, {5, 1}, {6, 1}, {7, 102}, {8, 102}}, {{3, 3}, {4, 3}}},
        {"an overlap is united", {{1, 1}, {5, 1}}, {{3, 2}, {7, 2}}, {1, 1}, {{1, 1}, {7, 102}}, {}},
        {"an overlap spanning two target intervals", {{1, 1}, {3, 1}, {5, 1}, {6, 1}, {9, 1}, {10, 1}},
         {{2, 2}, {5.5f, 2}}, {1, 1}, {{1, 1}, {6, 1}, {9, 1}, {10, 1}}, {}},
        {"a contained interval", {{1, 1}, {9, 1}}, {{3, 2}, {4, 2}}, {1, 1}, {{1, 1}, {9, 1}}, {}},
        // Whole nails beside each other.
        {"all above the target", {{1, 1}, {2, 1}}, {{4, 2}, {5, 2}}, {1, 1}, {{1, 1}, {2, 1}, {4, 102}, {5, 102}}, {}},
        {"all below the target", {{6, 1}, {7, 1}}, {{1, 2}, {2, 2}}, {1, 1}, {{1, 102}, {2, 102}, {6, 1}, {7, 1}}, {}},
        {"all moved, touching the target's first point", {{3, 1}, {5, 1}}, {{1, 2}, {3, 2}}, {1, 1},
         {{1, 102}, {3, 1}, {3, 102}, {5, 1}}, {}},
        {"all moved into an empty nail", {}, {{1, 2}, {3, 2}}, {1, 1}, {{1, 102}, {3, 102}}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        qnvSurfaceElementList to = Nail(c.to);
        qnvSurfaceElementList from = Nail(c.from);
        ShiftIds shift;
        MergeMatchingNailPoints(from, to, c.matches, shift, 2);
        EXPECT_EQ(c.merged, PairsOf(to));
        EXPECT_EQ(c.left, PairsOf(from));
    }
    qnvSurfaceElementList to = Nail({{4, 1}, {5, 1}});
    qnvSurfaceElementList from = Nail({{1, 2}, {2, 2}});
    // Takes neither flags nor a functor, so the moved points keep id 2 and the source list ends up
    // empty.
    MergeAllNailPoints(from, to);
    EXPECT_EQ((Pairs{{1, 2}, {2, 2}, {4, 1}, {5, 1}}), PairsOf(to));
    EXPECT_TRUE(from.empty());
}

// Two surfaces of 3 x 2 cells, material in [0, 10] as default nail.
struct Surfaces
{
    qnvListSurface source{qnvCoordinateSelector(2u)};
    qnvListSurface target{qnvCoordinateSelector(2u)};

    // Only the target's row count can vary, which lets a test produce surfaces of different size.
    // The target starts without a default nail; a test that needs one sets it up itself.
    explicit Surfaces(int countV = 2)
    {
        source.Initialize(Scaling(3, 0.5f, 1.0f, 10.0f), Scaling(2, 2.0f, 2.0f, -1.0f), 1.0f, 10.0f);
        target.Initialize(Scaling(3, 0.5f, 1.0f, 10.0f), Scaling(countV, 2.0f, 2.0f, -1.0f), 1.0f, 10.0f);
        source.InitDefaultNail(0.0f, 10.0f);
    }
    void Set(qnvListSurface& s, int i, int j, const Pairs& p) { *s.GetNailForWrite(i, j) = Nail(p); }
    // Copies heights and ids cell by cell, so a snapshot stays valid when nails move later. It
    // compares content, not whether a cell uses a shared nail or one of its own.
    std::vector<Pairs> Snapshot(const qnvListSurface& s) const
    {
        std::vector<Pairs> all;
        for (const qnvListSurface::Cell cell : s.GetCells())
            all.push_back(PairsOf(*cell));
        return all;
    }
};

TEST(NailPointTransfer, SplitOffHandsWholeNailsOver)
{
    Surfaces s;
    // Four situations in one walk: cell (0,0) is chosen entirely, (2,0) only in its lower
    // interval, (0,1) not at all, and (1,0) stands on the shared default nail.
    s.Set(s.source, 0, 0, {{1, 2}, {2, 2}});
    s.Set(s.source, 2, 0, {{1, 2}, {2, 2}, {4, 3}, {6, 3}});
    s.Set(s.source, 0, 1, {{1, 3}, {2, 3}});
    s.source.ResetNailCellToDefault(*s.source.GetNailSlot(1, 0));
    // Kept to compare addresses later: a nail that moves as a whole must be the same list object
    // in the target, not a copy.
    const qnvSurfaceElementList* whole = s.source.GetNail(0, 0);
    // The default nail's elements carry no id, which is selected here.
    const LocalIds chosen({2, -1});
    ShiftIds shift;
    cadcam::qn3dBoundingBox<float> box;
    TransferNailpoints(s.source, s.target, chosen, shift, kSplitOffMode, box);

    EXPECT_EQ(whole, s.target.GetNail(0, 0));
    // The functor runs on a nail that is handed over whole too, hence 102.
    EXPECT_EQ((Pairs{{1, 102}, {2, 102}}), PairsOf(*s.target.GetNail(0, 0)));
    // The vacated cell points to the surface's shared empty nail rather than to an empty list of
    // its own.
    EXPECT_EQ(s.source.GetEmptyNail(), s.source.GetNail(0, 0));
    // A cell on the default nail is not handed over by address: the target cell refers to the
    // target's own default nail, which the transfer had to set up with the same content.
    EXPECT_EQ(s.target.GetDefaultNail(), s.target.GetNail(1, 0));
    EXPECT_EQ(s.source.GetEmptyNail(), s.source.GetNail(1, 0));
    EXPECT_EQ(PairsOf(*s.source.GetDefaultNail()), PairsOf(*s.target.GetDefaultNail()));
    EXPECT_EQ((Pairs{{1, 102}, {2, 102}}), PairsOf(*s.target.GetNail(2, 0)));
    EXPECT_EQ((Pairs{{4, 3}, {6, 3}}), PairsOf(*s.source.GetNail(2, 0)));
    EXPECT_EQ((Pairs{{1, 3}, {2, 3}}), PairsOf(*s.source.GetNail(0, 1)));
    EXPECT_TRUE(s.target.GetNail(0, 1)->empty());
    // Cells 0..2 along U, row 0 along V; heights 1..10 above the base offset 1.
    EXPECT_FLOAT_EQ(10.0f, box.min.x);
    EXPECT_FLOAT_EQ(11.0f, box.max.x);
    EXPECT_FLOAT_EQ(-1.0f, box.min.y);
    EXPECT_FLOAT_EQ(-1.0f, box.max.y);
    EXPECT_FLOAT_EQ(1.0f, box.min.z);
    EXPECT_FLOAT_EQ(11.0f, box.max.z);

    // Merging back into the emptied cells hands the nails back.
    const SelectAll all;
    const SurfaceElementConstFunctorFromIdSelector everything(all);
    SurfaceElementNoOp keep;
    // Merge mode demands identical default nails, which hold here only because the split-off above
    // gave the target its own. The functor changes nothing, so the ids stay at 102.
    TransferNailpoints(s.target, s.source, everything, keep, kMergeMode, box);
    EXPECT_EQ(whole, s.source.GetNail(0, 0));
    EXPECT_EQ(s.source.GetDefaultNail(), s.source.GetNail(1, 0));
    EXPECT_EQ((Pairs{{1, 102}, {2, 102}, {4, 3}, {6, 3}}), PairsOf(*s.source.GetNail(2, 0)));
    for (const qnvListSurface::Cell cell : s.target.GetCells())
        EXPECT_TRUE(cell->empty());

    // Nothing accepted: nothing moves and the box is empty.
    const LocalIds none({77});
    TransferNailpoints(s.source, s.target, none, shift, kSplitOffMode, box);
    // The box still held the extent of the earlier transfers, so this also shows that each call
    // starts it afresh.
    EXPECT_FALSE(box.IsInitialized());
}

TEST(NailPointTransfer, RefusalsLeaveBothSurfacesAsTheyWere)
{
    const std::string transfer = "Ardeval::qnvChunkSplitOff::internal::TransferNailpoints: ";
    const std::string merge = "Ardeval::qnvChunkSplitOff::internal::MoveNailpointsMergingTargetWithSource: ";
    struct Case
    {
        const char* name;
        int targetCountV;
        std::int32_t mode;
        // Without it the target has no default nail, which split-off mode accepts and merge mode
        // refuses.
        bool targetDefault;
        bool sourceOnDefault;
        bool targetOnDefault;
        std::string message;
    };
    // Each row breaks one condition and meets the others, so the expected message does not depend
    // on the order of the checks. The prefix tells which function refuses.
    const std::vector<Case> cases = {
        {"cell counts", 3, kSplitOffMode, false, false, false,
         transfer + "Chunk Moving: Nailtransfer requires the size of nail-fields to match"},
        {"default nails", 2, kMergeMode, false, false, false,
         transfer + "Chunk move: Source and target must have identical default nails"},
        {"mode", 2, 2, true, false, false, transfer + "Illegal transfer mode"},
        {"into a full column", 2, kMergeMode, true, false, true,
         merge + "Merging chunk nail into completely filled nail: never allowed"},
        {"a full column into a partly filled one", 2, kMergeMode, true, true, false,
         merge + "Merging completely filled chunk nail into partly filled nail: never allowed"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Surfaces s(c.targetCountV);
        if (c.targetDefault)
            s.target.InitDefaultNail(0.0f, 10.0f);
        // Movable cells come first in the walk, the refused one last.
        s.Set(s.source, 0, 0, {{1, 2}, {2, 2}});
        s.Set(s.source, 1, 0, {{1, 2}, {2, 2}});
        // Has to come before the reset to the default nail below, which replaces it when the
        // target column is to be full.
        s.Set(s.target, 2, 1, {{5, 1}, {6, 1}});
        if (c.sourceOnDefault)
            s.source.ResetNailCellToDefault(*s.source.GetNailSlot(2, 1));
        else
            s.Set(s.source, 2, 1, {{1, 2}, {2, 2}});
        if (c.targetOnDefault)
            s.target.ResetNailCellToDefault(*s.target.GetNailSlot(2, 1));
        // Taken once the set-up is complete, so any difference afterwards stems from the refused
        // call.
        const auto before = s.Snapshot(s.source);
        const auto targetBefore = s.Snapshot(s.target);
        // -1 is included so that the full column counts as chosen; otherwise its refusal would not
        // be reached.
        const LocalIds chosen({-1, 2});
        ShiftIds shift;
        cadcam::qn3dBoundingBox<float> box;
        EXPECT_EQ(c.message, Message([&] { TransferNailpoints(s.source, s.target, chosen, shift, c.mode, box); }));
        EXPECT_EQ(before, s.Snapshot(s.source));
        EXPECT_EQ(targetBefore, s.Snapshot(s.target));
    }
}

TEST(NailPointTransfer, NailsWithIds)
{
    using Nails = std::vector<std::unique_ptr<qnvSurfaceElementList>>;
    const std::vector<std::int32_t> globals = {7, 8};
    // Local ids count from 1 into the list: id 1 stands for global 7 and id 2 for global 8.
    const GlobalChunkIdLookup lookup{&globals, nullptr, 9, 0};
    Nails source;
    Nails target;
    // Source nails wholly of chunk 7, mixed, wholly of chunk 8, and empty.
    for (const Pairs& p : {Pairs{{1, 1}, {2, 1}}, Pairs{{1, 1}, {2, 1}, {3, 2}, {4, 2}}, Pairs{{3, 2}, {4, 2}}, Pairs{}})
    {
        source.emplace_back(new qnvSurfaceElementList(Nail(p)));
        // Old content that must vanish from every target nail: this transfer replaces the target,
        // it does not merge into it.
        target.emplace_back(new qnvSurfaceElementList(Nail({{0, 5}, {9, 5}})));
    }
    const qnvSurfaceElementList* whole = source[0].get();
    TransferNailsWithIds({7}, source, target, lookup);
    // The whole nail changes owner by pointer, and the source slot receives an empty list, not a
    // null pointer.
    EXPECT_EQ(whole, target[0].get());
    EXPECT_TRUE(source[0]->empty());
    // The ids stay local: 1, not the global 7.
    EXPECT_EQ((Pairs{{1, 1}, {2, 1}}), PairsOf(*target[1]));
    EXPECT_EQ((Pairs{{3, 2}, {4, 2}}), PairsOf(*source[1]));
    EXPECT_TRUE(target[2]->empty());
    EXPECT_EQ((Pairs{{3, 2}, {4, 2}}), PairsOf(*source[2]));
    EXPECT_TRUE(target[3]->empty());
    // Four source nails now face three target nails, which is refused.
    target.pop_back();
    EXPECT_EQ("Cannot transfer nails in qnvEngine::TransferNailsWithIds!",
              Message([&] { TransferNailsWithIds({7}, source, target, lookup); }));
}
} // namespace NailPointTransferTest
