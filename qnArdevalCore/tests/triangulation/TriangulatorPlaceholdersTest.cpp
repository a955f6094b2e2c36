// The triangulator interface's defaults, the two placeholders, and the
// data-model factories that give a new stock its triangulator and renderer.
#include <qnArdevalCore/rendering/qnvHeightFieldRenderer.h>
#include <qnArdevalCore/rendering/qnvHeightFieldRendererOptimized.h>
#include <qnArdevalCore/rendering/qnvWorkpieceRenderer.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/triangulation/qnvDataModelFactories.h>
#include <qnArdevalCore/triangulation/qnvROAMTriangulator.h>
#include <qnArdevalCore/triangulation/qnvTriangulator.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace TriangulatorPlaceholdersTest
{
using namespace Ardeval;
using P = qnvWorkpiece::Point;

// Runs the call and returns the text of the qnException it throws, or the marker when it returns
// normally, so one EXPECT_EQ checks both that something was thrown and what it said. An exception
// of another type is not caught here and goes on to the test body.
std::string ThrownText(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const misc::qnException& e)
    {
        return misc::WideToAnsi(e.GetMessage());
    }
    return "(nothing thrown)";
}

// Lives counted, so that a release can be seen.
int g_triangulators = 0;
// Both counters are globals shared by the tests of this program, so a test reads them at its start
// and compares against that value instead of zero.
int g_renderers = 0;

// The constructor and the destructor move the counter, which makes a release visible from outside.
// Both mesh getters return a null pointer, so a stock can hold this class but gets no geometry
// from it.
class CountingTriangulator final : public qnvTriangulator
{
public:
    CountingTriangulator() { ++g_triangulators; }
    ~CountingTriangulator() override { --g_triangulators; }
    misc::qnAutoPointer<Mesh> GetMesh(qnvWorkpiece&) override { return misc::qnAutoPointer<Mesh>(); }
    misc::qnAutoPointer<Mesh> GetSubMesh(qnvWorkpiece&, int, int, int, int) override
    {
        return misc::qnAutoPointer<Mesh>();
    }
};

// Counts its instances like the triangulator above and also keeps the index ranges of its
// RenderSubRange calls in call order. The two float arrays are dropped, so calls are compared by
// their ranges alone.
class CountingRenderer final : public qnvWorkpieceRenderer
{
public:
    CountingRenderer() { ++g_renderers; }
    ~CountingRenderer() override { --g_renderers; }
    void RenderSubRange(qnvWorkpiece&, const float (&)[3], const float (&)[3], int xFrom, int xTo, int yFrom,
                   int yTo) override
    {
        calls.push_back({xFrom, xTo, yFrom, yTo});
    }
    std::vector<std::vector<int>> calls;
};

TEST(TriangulatorPlaceholders, ModelOneIsTheThreeAxisStockWithThePlainHeightFieldRenderer)
{
    misc::qnAutoPointer<qnvWorkpiece> stock = CreateWorkpieceForDataModel(ArdevalUtil::QNV_FM_FIELD);
    // A fatal check, because the lines below go on to use the stock and its renderer.
    ASSERT_NE(nullptr, dynamic_cast<qnvFieldWorkpiece*>(stock.Get()));
    qnvWorkpieceRenderer* renderer = stock->GetRenderer().Get();
    ASSERT_NE(nullptr, dynamic_cast<qnvHeightFieldRenderer*>(renderer));
    // The cast above would also accept a class derived from the plain renderer, so the optimized
    // one is ruled out by a cast of its own.
    EXPECT_EQ(nullptr, dynamic_cast<qnvHeightFieldRendererOptimized*>(renderer));
    EXPECT_TRUE(renderer->IsHeightFieldRenderer());
    EXPECT_NE(nullptr, dynamic_cast<qnvROAMTriangulator*>(stock->GetTriangulator().Get()));
    struct Name
    {
        std::int32_t model;
        const char* name;
    };
    const Name names[] = {{1, "QNV_FM_FIELD"}, {2, "QNV_FM_EXTFIELD"}, {3, "QNV_FM_DEXELBLOCK"}};
    for (const Name& n : names)
        EXPECT_STREQ(n.name, ArdevalUtil::GetWorkpieceRepresentationName(n.model));
    // The ids just outside the range 1 to 3 give a null pointer and no text, so a caller has to
    // check before using the name as a string.
    EXPECT_EQ(nullptr, ArdevalUtil::GetWorkpieceRepresentationName(0));
    EXPECT_EQ(nullptr, ArdevalUtil::GetWorkpieceRepresentationName(4));
}

TEST(TriangulatorPlaceholders, ModelThreeIsADirectionModeStockWithBothPlaceholders)
{
    const misc::qnAutoPointer<qnvWorkpiece> stock = CreateWorkpieceForDataModel(3);
    auto* field = dynamic_cast<qnvExtFieldWorkpiece*>(stock.Get());
    ASSERT_NE(nullptr, field);
    EXPECT_TRUE(field->IsAllDirections());
    EXPECT_NE(nullptr, dynamic_cast<qnvTriangulatorNotImplemented*>(stock->GetTriangulator().Get()));
    EXPECT_NE(nullptr, dynamic_cast<qnvWorkpieceRendererNotImplemented*>(stock->GetRenderer().Get()));
    // The stock gets a cube from 0 to 3 first, so the two requests below run on an initialized
    // stock.
    field->InitializeFromGeometry(qnvInitStockCube(P(0, 0, 0), P(3, 3, 3)), 0.0f, qnvWorkpiece::Box(), 1.0f,
                                  qnvWorkpiece::Box());
    // With the placeholder the two requests end differently: filling a target throws, while asking
    // for a finished mesh returns a null pointer that the caller must check.
    EXPECT_EQ("Not implemented", ThrownText([&] { stock->TriangulateSubVolume(nullptr, P(0, 0, 0), -1); }));
    EXPECT_TRUE(stock->GetTriangulation(-1).IsNull());

    struct ModelCase
    {
        std::int32_t model;
        bool threeAxis;
        bool allDirections;
    };
    for (const ModelCase& c : {ModelCase{1, true, false}, ModelCase{2, false, false}})
    {
        SCOPED_TRACE(c.model);
        const misc::qnAutoPointer<qnvWorkpiece> other = CreateWorkpieceForDataModel(c.model);
        EXPECT_EQ(c.threeAxis, dynamic_cast<qnvFieldWorkpiece*>(other.Get()) != nullptr);
        // The allDirections column counts only when this cast succeeds. The line before it is what
        // pins the class of the stock.
        if (auto* ext = dynamic_cast<qnvExtFieldWorkpiece*>(other.Get()))
        {
            EXPECT_EQ(c.allDirections, ext->IsAllDirections());
        }
        EXPECT_FALSE(other->GetTriangulator().IsNull());
        EXPECT_FALSE(other->GetRenderer().IsNull());
        // Only model 1 has its exact classes pinned here; for model 2 the two lines above ask just
        // that something is set.
        if (c.threeAxis)
        {
            EXPECT_NE(nullptr, dynamic_cast<qnvROAMTriangulator*>(other->GetTriangulator().Get()));
            EXPECT_NE(nullptr, dynamic_cast<qnvHeightFieldRenderer*>(other->GetRenderer().Get()));
            EXPECT_TRUE(other->GetRenderer()->IsHeightFieldRenderer());
        }
    }
}

TEST(TriangulatorPlaceholders, OtherModelsThrowAndCreateNothing)
{
    // 4 and 0 are the neighbours of the known ids 1 to 3; -1 and 17 stand for negative and distant
    // values.
    for (const std::int32_t model : {4, 0, -1, 17})
    {
        SCOPED_TRACE(model);
        const int triangulators = g_triangulators;
        EXPECT_EQ("NOT_IMPLEMENTED", ThrownText([&] { CreateWorkpieceForDataModel(model); }));
        EXPECT_EQ("NOT_IMPLEMENTED", ThrownText([&] { CreateTriangulatorForDataModel(model); }));
        EXPECT_EQ("NOT_IMPLEMENTED", ThrownText([&] { CreateRendererForDataModel(model); }));
        EXPECT_EQ(triangulators, g_triangulators);
    }
}

TEST(TriangulatorPlaceholders, AThreeAxisStockWithoutTriangulatorOrWithABadIndexThrows)
{
    qnvFieldWorkpiece stock;
    stock.InitializeFromGeometry(qnvInitStockCube(P(0, 0, 0), P(8, 8, 2)), 0.0f, qnvWorkpiece::Box(), 1.0f,
                                 qnvWorkpiece::Box());
    // A null pointer takes the place of the triangulator, so the call below has to report its
    // absence before using it. Its subvolume index is 0, which keeps the index from being the
    // reason.
    stock.SetTriangulator(misc::qnAutoPointer<qnvTriangulator>());
    EXPECT_EQ("Velmor : No triangulator", ThrownText([&] { stock.TriangulateSubVolume(nullptr, P(0, 0, 0), 0); }));
    // The stock needs a triangulator again, or its absence could be what makes the next call
    // throw.
    stock.ResetTriangulator();
    // Valid indices run from 0 to count - 1, so count itself is the first one to be refused.
    const int count = static_cast<int>(stock.GetSubVolumes()->size());
    ASSERT_GT(count, 0);
    EXPECT_EQ("Velmor : Invalid subvolume",
              ThrownText([&] { stock.TriangulateSubVolume(nullptr, P(0, 0, 0), count); }));
}

TEST(TriangulatorPlaceholders, TheDefaultInvalidateBoxesOnlyLetsTheCellListGo)
{
    qnvTriangulatorNotImplemented triangulator;
    qnvExtFieldWorkpiece stock;
    misc::qnAutoPointer<RenderCellList> cells(new RenderCellList(3));
    (*cells)[1].update = 0;
    // An equal count after the call shows that the triangulator kept no reference to the list and
    // released none that belongs to the caller.
    const std::int32_t before = cells.GetRefCount();
    // Two boxes are passed, so an empty box list cannot be the reason that nothing is marked.
    const qnvTriangulator::Boxes boxes(2);
    triangulator.InvalidateBoxes(stock, boxes, cells);
    EXPECT_EQ(before, cells.GetRefCount());
    for (const RenderCellRecord& cell : *cells)
        EXPECT_EQ(0u, cell.update) << "nothing marked";
    triangulator.Invalidate();
    EXPECT_TRUE(triangulator.GetMesh(stock).IsNull());
    EXPECT_TRUE(triangulator.GetSubMesh(stock, -1, -1, -1, -1).IsNull());
    const float o[3] = {0, 0, 0}, s[3] = {1, 1, 1};
    // Unlike the getters above, which answer with null, these two calls throw. The target is null,
    // so the exception has to come before any use of it.
    EXPECT_EQ("Not implemented", ThrownText([&] { triangulator.Triangulate(nullptr, stock, o, s); }));
    EXPECT_EQ("Not implemented", ThrownText([&] { triangulator.TriangulateSub(nullptr, stock, o, s, 0, 1, 0, 1); }));
}

TEST(TriangulatorPlaceholders, ThePlaceholderRendererDrawsNothingAndFastRenderSubIsRenderSub)
{
    qnvWorkpieceRendererNotImplemented placeholder;
    qnvWorkpieceRenderer& renderer = placeholder;
    qnvExtFieldWorkpiece stock;
    const float o[3] = {1, 2, 3}, s[3] = {1, 1, 1};
    EXPECT_FALSE(renderer.IsHeightFieldRenderer());
    // These four calls have no expectation of their own: the test passes when they return without
    // throwing.
    renderer.Render(stock, o, s);
    renderer.RenderBottomFace(stock, o, s);
    renderer.RenderSubRange(stock, o, s, 0, 1, 2, 3);
    renderer.FastRenderSub(stock, o, s, 0, 1, 2, 3);

    // The base's FastRenderSub forwards with the same arguments.
    CountingRenderer counting;
    qnvWorkpieceRenderer& base = counting;
    base.FastRenderSub(stock, o, s, 4, 5, 6, 7);
    base.RenderSubRange(stock, o, s, 4, 5, 6, 7);
    // The size is a fatal check because both entries are indexed next. Entry 0 comes from
    // FastRenderSub, entry 1 from the direct call.
    ASSERT_EQ(2u, counting.calls.size());
    EXPECT_EQ(counting.calls[0], counting.calls[1]);
    EXPECT_EQ((std::vector<int>{4, 5, 6, 7}), counting.calls[0]);
}

TEST(TriangulatorPlaceholders, TheStockOwnsWhatItHoldsAndReplacingReleasesIt)
{
    const int triangulators = g_triangulators, renderers = g_renderers;
    {
        // The factory has already set a triangulator and a renderer, but not of the counting
        // classes, so replacing them leaves both counters as they are.
        misc::qnAutoPointer<qnvWorkpiece> stock = CreateWorkpieceForDataModel(2);
        // The stock becomes the holder of the new object; once the temporary pointer is gone,
        // replacing it in the stock drops the last reference.
        stock->SetTriangulator(misc::qnAutoPointer<qnvTriangulator>(new CountingTriangulator()));
        stock->SetRenderer(misc::qnAutoPointer<qnvWorkpieceRenderer>(new CountingRenderer()));
        EXPECT_EQ(triangulators + 1, g_triangulators);
        EXPECT_EQ(renderers + 1, g_renderers);
        stock->SetTriangulatorNotImplemented();
        EXPECT_EQ(triangulators, g_triangulators) << "the previous one released";
        EXPECT_NE(nullptr, dynamic_cast<qnvTriangulatorNotImplemented*>(stock->GetTriangulator().Get()));
        // This second instance stays in place, so that the end of the block has something to
        // delete along with the stock.
        stock->SetTriangulator(misc::qnAutoPointer<qnvTriangulator>(new CountingTriangulator()));
        stock->SetRendererNotImplemented();
        EXPECT_EQ(renderers, g_renderers);
        EXPECT_NE(nullptr, dynamic_cast<qnvWorkpieceRendererNotImplemented*>(stock->GetRenderer().Get()));
        // Replacing the renderer must not touch the triangulator, which is still alive here.
        EXPECT_EQ(triangulators + 1, g_triangulators);
    }
    EXPECT_EQ(triangulators, g_triangulators) << "deleted with the stock: the owner flag was set";
}
} // namespace TriangulatorPlaceholdersTest
