/*
 * Checks the engine's tool object, which splits a cutting tool into elements and gives each one a
 * solid, a placement, a mesh and an OpenGL display list. Elements lie in one array sorted by type,
 * and a table of bounds marks where each type starts. The mesh is made on first request, possibly
 * from several threads, and making it discards a display list compiled before. Display lists
 * belong to the resource manager of one GL context, so much of the second half follows a list
 * through release, a change of output and destruction. The GL tests need a current context and the
 * GL lock before the manager is initialised.
 */
#include "EngineToolTestSupport.h"

#include "GLTestSupport.h"

#include <qnArdevalCore/rendering/qnvOpenGLOutput.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>

#include <qnArdevalUtil/qnGLListsRenderer.h>
#include <qnArdevalUtil/qnGLResourceManager.h>
#include <qnArdevalUtil/qnOffscreenGLContext.h>

#include <mesh/qnTMesh.h>

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <thread>
#include <vector>

namespace engine_tool_test
{
namespace
{
using namespace enginetooltest;
using Ardeval::qnvTool;
using Ardeval::qnvToolElement;
using GL = ArdevalUtil::qnGLFunctions;

// Copies the five bounds: elements of type t occupy the indices from entry t-1 up to, but not
// including, entry t, and the last entry is the total.
std::vector<std::uint64_t> Bounds(const qnvTool& tool)
{
    return std::vector<std::uint64_t>(tool.GetTypeBounds(), tool.GetTypeBounds() + 5);
}

TEST(EngineTool, GenericToolElementsFollowItsPartLists)
{
    const qnvTool tool(MakeGeneric(2, 0, 1, 1), 7, Ardeval::TB_GENERIC);
    // Two flutes, no shaft, one arbor and one holder: the repeated 2 is the empty shaft range, and
    // types 3 and 4 start at 2 and 3.
    EXPECT_EQ(Bounds(tool), (std::vector<std::uint64_t>{0, 2, 2, 3, 4}));
    const std::int32_t expectedTypes[] = {1, 1, 3, 4};
    ASSERT_EQ(tool.GetElements().size(), 4u);
    for (std::uint64_t i = 0; i < 4; ++i)
    {
        const qnvToolElement& e = tool.GetElements()[i];
        EXPECT_EQ(e.GetElementType(), expectedTypes[i]);
        EXPECT_EQ(e.GetElementIndex(), static_cast<std::int32_t>(i));
        EXPECT_EQ(e.GetToolIndex(), 7);
        EXPECT_EQ(&e.GetOwningTool(), &tool);
    }
    // An empty range still carries the index where its elements would start.
    const Ardeval::qnvToolElementRange shafts = tool.GetShaftElements();
    EXPECT_TRUE(shafts.empty());
    EXPECT_EQ(shafts.first, 2u);
    EXPECT_EQ(tool.GetFluteElements().size(), 2u);
    EXPECT_EQ(tool.GetHolderElements()[0].GetElementIndex(), 3);
    EXPECT_EQ(tool.GetFirstElementIndex(3), 2u);
    EXPECT_EQ(tool.ElementsOfType(4).first, 3u);

    // Each element's solid is its own part's: radius 1 + element index.
    for (std::uint64_t i = 0; i < 4; ++i)
    {
        // The solid is only known by its base class, so a wrong kind shows up as null here instead
        // of as a misread radius.
        const auto* solid =
            dynamic_cast<const cadcam::qnRevolvedSolidDefinition<double>*>(tool.GetElements()[i].GetSolid());
        ASSERT_NE(solid, nullptr);
        EXPECT_DOUBLE_EQ(solid->GetMaxRadius(), 1.0 + static_cast<double>(i));
        EXPECT_DOUBLE_EQ(tool.GetElements()[i].GetZShift(), 10.0 * static_cast<double>(i));
    }
}

TEST(EngineTool, ConstructionDefaults)
{
    // The second argument becomes the unique identifier, 3, and the third the tool type, 7; the
    // plain id starts at 0 regardless.
    qnvTool tool(MakeGeneric(1, 1, 1, 1), 3, 7);
    EXPECT_EQ(tool.toolType, 7);
    EXPECT_EQ(tool.id, 0);
    EXPECT_EQ(tool.uniqueId, 3);
    EXPECT_EQ(tool.GetUniqueInstanceId(), 3);
    EXPECT_EQ(tool.behavior.FiveAxisToleranceMode, 1);
    EXPECT_FALSE(tool.behavior.Flute.RemovesMaterial);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE(tool.cuttingParts[i]);
        EXPECT_TRUE(tool.moveModes[i]);
    }
    // The element's default behaviour is the block of its type in the tool's record.
    tool.behavior.Arbor.IsCollisionChecked = true;
    EXPECT_TRUE(tool.ElementsOfType(3)[0].GetDefaultBehavior().IsCollisionChecked);
    EXPECT_FALSE(tool.ElementsOfType(2)[0].GetDefaultBehavior().IsCollisionChecked);
}

// Without part lists the element count is fixed at four. Flute and shaft have no solid of their
// own, so callers must expect null, while arbor and holder hand out the address of the tool's own
// solid and not a copy.
TEST(EngineTool, ToolThatIsNotGenericHasOneElementOfEachType)
{
    const qnvTool tool(EndMill(), 0, Ardeval::TB_REVOLVED);
    EXPECT_EQ(Bounds(tool), (std::vector<std::uint64_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(tool.GetFluteElements()[0].GetSolid(), nullptr);
    EXPECT_EQ(tool.GetShaftElements()[0].GetSolid(), nullptr);
    EXPECT_EQ(tool.GetArborElements()[0].GetSolid(), &tool.GetTool().GetArbor().GetSolidDefinition());
    EXPECT_EQ(tool.GetHolderElements()[0].GetSolid(), &tool.GetTool().GetHolder().GetSolidDefinition());
    EXPECT_EQ(tool.GetGenericTool(), nullptr);
    // Placements are defined for generic tools only.
    EXPECT_EQ(ErrorText([&] { tool.GetArborElements()[0].GetZShift(); }),
              "Ardeval::qnvToolElement::GetSolidMatrix: defined for generic tools only");
}

TEST(EngineTool, Errors)
{
    EXPECT_EQ(ErrorText([] { qnvTool(ToolPointer(), 0, 0); }), "Can't create qnvTool for null-tool!");
    const qnvTool tool(MakeGeneric(1, 0, 0, 0), 0, Ardeval::TB_GENERIC);
    // Types are numbered from 1, so 0 is as invalid as 5 and a negative number.
    for (int type : {0, 5, -1})
    {
        SCOPED_TRACE(type);
        EXPECT_EQ(ErrorText([&] { tool.ElementsOfType(type); }),
                  "Ardeval::qnvTool::ElementsOfType: unknown tool type");
    }
}

TEST(EngineTool, ElementWithTypeOutsideTheRangeIsRefused)
{
    const qnvTool generic(MakeGeneric(1, 0, 0, 0), 0, Ardeval::TB_GENERIC);
    // An element built by hand can carry a type that its tool never assigns. The two kinds of tool
    // look up solids by different routes, hence the different error texts.
    const qnvToolElement stray(5, &generic, 0, 0);
    EXPECT_EQ(ErrorText([&] { stray.GetSolid(); }), "Ardeval::qnvToolElement::GetSolid: unknown tool part");
    EXPECT_EQ(ErrorText([&] { stray.GetSolidMatrix(); }),
              "Ardeval::qnvToolElement::GetSolidMatrix: unknown tool part");
    const qnvTool mill(EndMill(), 0, Ardeval::TB_REVOLVED);
    const qnvToolElement strayOfMill(0, &mill, 0, 0);
    EXPECT_EQ(ErrorText([&] { strayOfMill.GetSolid(); }), "Unsupported toolElementType!");
}

// A placement can be reduced to one Z number only if the rest of the matrix is the identity. The
// cases change one entry each and bracket the limit: an offset of 1e-12 passes, 2e-12 is refused,
// and the same strictness holds for scale, shear and the bottom row.
TEST(EngineTool, ZShiftAcceptsOnlyTranslationsAlongTheAxis)
{
    struct Case
    {
        const char* name;
        int row, column;
        double value;
        bool accepted;
    };
    const Case cases[] = {
        {"z 12.5", 2, 3, 12.5, true},   {"x 2e-12", 0, 3, 2e-12, false},
        {"x 1e-12", 0, 3, 1e-12, true}, {"scale 1+2e-12", 1, 1, 1 + 2e-12, false},
        {"shear", 0, 1, 0.5, false},    {"bottom row", 3, 2, 1e-11, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The generic tool refuses non-rigid placements, so the placement is
        // changed after construction through the matrix the tool shares.
        MatrixPointer rigid(new Matrix());
        PartsList cutting;
        cutting.emplace_back(PartOf<cadcam::qnCuttingPartDefinition<double>>(Cylinder(1, 0, 1)), rigid);
        const qnvTool tool(GenericPointer(new cadcam::qnGenericTool({}, {}, {}, cutting, kMm)), 0, 20);
        (*rigid)(c.row, c.column) = c.value;
        const qnvToolElement& e = tool.GetElements()[0];
        // Row 2 holds the Z translation, so 12.5 comes back as it is; the accepted X offset of
        // 1e-12 is dropped and gives 0.
        if (c.accepted)
            EXPECT_DOUBLE_EQ(e.GetZShift(), c.row == 2 ? c.value : 0.0);
        else
            EXPECT_EQ(ErrorText([&] { e.GetZShift(); }),
                      "Ardeval::qnvToolElement::GetZShift: unexpected solid transform");
    }
}

// The index fills the upper 32 bits and the tool identifier the lower 32, so sorting by identifier
// goes by element index first. Tool -1 with index 0 must give 0xffffffff: sign extension of a
// negative tool number must not spill into the index half.
TEST(EngineTool, ElementIdentifierPacksToolAndIndex)
{
    EXPECT_EQ(Ardeval::MakeToolElementId(5, 3), (std::uint64_t(3) << 32) | 5u);
    EXPECT_EQ(Ardeval::MakeToolElementId(-1, 0), 0xffffffffull);
    EXPECT_EQ(Ardeval::ToolIdOfElementId(Ardeval::MakeToolElementId(-7, 9)), -7);
    EXPECT_EQ(Ardeval::ElementIndexOfElementId(Ardeval::MakeToolElementId(-7, 9)), 9);
    const qnvTool tool(MakeGeneric(1, 1, 0, 0), 12, 20);
    EXPECT_EQ(tool.GetElements()[1].GetElementId(), (std::uint64_t(1) << 32) | 12u);
}

// A list of the element compiled in the given context's resource manager.
std::uint32_t GiveList(const qnvToolElement& element, ArdevalUtil::qnGLResourceManager& manager)
{
    // Prepare ties the list to this manager, so it must run before the identifier is read, with
    // the manager's context current.
    element.GetDisplayList().Prepare(&manager);
    return element.GetDisplayListId();
}

TEST(EngineTool, MeshIsMadeOnceWhenManyThreadsAskAtOnce)
{
    ArdevalUtil::qnOffscreenGLContext context(8, 8);
    ASSERT_TRUE(context.MakeCurrent());
    GL::ScopedLock lock;
    ArdevalUtil::qnGLResourceManager manager;
    manager.Initialise();
    const qnvTool tool(MakeGeneric(1, 0, 0, 0), 0, 20);
    const qnvToolElement& element = tool.GetElements()[0];
    // A list compiled before any mesh exists gives the later mesh creation something stale to
    // drop.
    const std::uint32_t name = GiveList(element, manager);
    ASSERT_NE(name, 0u);
    EXPECT_FALSE(element.IsMeshMade());

    std::atomic<int> ready{0};
    std::vector<const qnvToolElement::FloatMesh*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            [&, t]
            {
                ++ready;
                // Threads spin until all eight have started, so that their first requests for the
                // mesh overlap as closely as possible. Each writes only its own slot, which is
                // read after the join.
                while (ready.load() < 8)
                {
                }
                seen[t] = &element.GetMesh();
            });
    for (std::thread& t : threads)
        t.join();
    // Equal addresses prove that one mesh was made and shared, not eight equal ones.
    for (const auto* mesh : seen)
        EXPECT_EQ(mesh, seen[0]);
    EXPECT_TRUE(element.IsMeshMade());
    EXPECT_GT(seen[0]->GetNumberOfTriangles(), 0u);
    // Creating the mesh dropped the stale display list, once (deleted now or
    // queued for the owner context, by the worker's thread).
    EXPECT_EQ(element.GetDisplayListId(), 0u);
    EXPECT_EQ(manager.GetListCount(), 0);
    // This thread has the owner context current, so a deletion that a worker could only queue is
    // completed here before the name is tested.
    manager.DeletePendingObjects();
    EXPECT_FALSE(GL::glIsList(name));
    EXPECT_EQ(&element.GetMesh(), seen[0]);
}

TEST(EngineTool, DisplayListIsDeletedOnceByReleaseRendererChangeAndDestruction)
{
    ArdevalUtil::qnOffscreenGLContext context(8, 8);
    ASSERT_TRUE(context.MakeCurrent());
    GL::ScopedLock lock;
    ArdevalUtil::qnGLResourceManager manager;
    manager.Initialise();
    std::uint32_t last = 0;
    {
        // The tool lives in an inner scope so that its destruction can be observed while manager,
        // lock and context still exist.
        const qnvTool tool(MakeGeneric(1, 0, 0, 0), 0, 20);
        qnvToolElement& element = const_cast<qnvToolElement&>(tool.GetElements()[0]);
        const std::uint32_t first = GiveList(element, manager);
        EXPECT_EQ(manager.GetListCount(), 1);
        element.ReleaseDisplayList();
        // The second release must find nothing to do, or the name would be deleted twice.
        element.ReleaseDisplayList();
        EXPECT_EQ(manager.GetListCount(), 0) << "deleted once";
        EXPECT_FALSE(GL::glIsList(first));
        EXPECT_EQ(element.GetDisplayList().GetManager(), nullptr);

        GiveList(element, manager);
        // Even an empty output pointer counts as a change, because the old list was compiled by
        // the previous output.
        element.SetMeshRenderer(misc::qnAutoPointer<Ardeval::qnv3DOutput>());
        EXPECT_EQ(manager.GetListCount(), 0) << "a new compiling output drops the list";
        last = GiveList(element, manager);
        EXPECT_EQ(manager.GetListCount(), 1);
    }
    EXPECT_EQ(manager.GetListCount(), 0) << "destruction deletes the list";
    EXPECT_FALSE(GL::glIsList(last));
    // The owner context was current throughout, so each deletion took place at once and nothing
    // was left waiting.
    EXPECT_TRUE(manager.GetPendingLists().empty());
}

// Tools can be made and destroyed where no context exists, so an element that never had a list
// must not touch GL. The recorder covers the tool's whole life, including explicit releases.
TEST(EngineTool, ElementWithoutListMakesNoGLCallWhenDestroyed)
{
    gltest::RecordingGL gl;
    GL::ScopedLock lock;
    {
        const qnvTool tool(MakeGeneric(1, 1, 0, 1), 0, 20);
        for (const auto& element : tool.GetElements())
            element->ReleaseDisplayList();
    }
    EXPECT_TRUE(gl.Calls().empty());
}

// List names are plain numbers counted separately in each unshared context, so the same number can
// mean different lists. Deleting under the wrong context would destroy a foreign list and leak the
// real one; the release must therefore queue the name until its owner is current again.
TEST(EngineTool, ListReleasedUnderAnotherContextWaitsForItsOwner)
{
    ArdevalUtil::qnOffscreenGLContext owner(8, 8), other(8, 8);
    ArdevalUtil::qnGLResourceManager manager;
    std::uint32_t name = 0;
    const qnvTool tool(MakeGeneric(1, 0, 0, 0), 0, 20);
    const qnvToolElement& element = tool.GetElements()[0];
    ASSERT_TRUE(owner.MakeCurrent());
    {
        GL::ScopedLock lock;
        manager.Initialise();
        name = GiveList(element, manager);
        ASSERT_NE(name, 0u);
    }
    owner.Release();
    ASSERT_TRUE(other.MakeCurrent());
    {
        GL::ScopedLock lock;
        // The other context makes its first list here, which may well get the very number that the
        // owner's list has.
        const GL::GLuint own = GL::glGenLists(1);
        element.ReleaseDisplayList();
        EXPECT_EQ(manager.GetPendingLists(), std::deque<std::uint32_t>{name});
        EXPECT_TRUE(GL::glIsList(own)) << "the other context's list of the same name stays";
        GL::glDeleteLists(own, 1);
    }
    other.Release();
    ASSERT_TRUE(owner.MakeCurrent());
    {
        GL::ScopedLock lock;
        // The list still exists in its owner, since the release only queued it;
        // DeletePendingObjects then removes it and empties the queue.
        EXPECT_TRUE(GL::glIsList(name));
        manager.DeletePendingObjects();
        EXPECT_FALSE(GL::glIsList(name));
        EXPECT_TRUE(manager.GetPendingLists().empty());
    }
    owner.Release();
}
} // namespace
} // namespace engine_tool_test
