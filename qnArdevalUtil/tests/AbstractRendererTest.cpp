/*
 * Checks how a render target, held by its common base, is told apart by kind and fed with groups.
 * TwoGroupProducer passes itself to Accept, lands in the Visit overload for the target's kind,
 * notes which one it was, and then hands over its groups or deletes the empty one. The targets
 * turn the calls that reach their overrides into text, in order, and the tests compare that text.
 * Separate checks fix the byte layout of the vertex structs, the starting mode and the arrays
 * chosen by an attribute mask.
 */
#include <qnArdevalUtil/qnvAbstractRenderer.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace abstract_renderer_test
{

namespace AbstractRendererTest
{
using namespace ArdevalUtil;

// The offsets leave no gaps: colour takes bytes 0 to 15, position 16 to 27 and normal 28 to 39,
// which makes 40. Adding, widening or reordering a member stops the build here.
static_assert(sizeof(qnvTriangleVertex) == 40, "40 bytes a triangle vertex");
static_assert(offsetof(qnvTriangleVertex, color) == 0, "colour first");
static_assert(offsetof(qnvTriangleVertex, position) == 16, "position at 16");
static_assert(offsetof(qnvTriangleVertex, normal) == 28, "normal at 28");
// A line vertex has the colour and position of a triangle vertex at the same offsets but no
// normal, so it ends at 16 + 12 = 28 bytes.
static_assert(sizeof(qnvLineVertex) == 28, "28 bytes a line vertex");
static_assert(offsetof(qnvLineVertex, color) == 0, "colour first");
static_assert(offsetof(qnvLineVertex, position) == 16, "position at 16");

// Records which operations a target received.
struct IndexedTarget : qnvIndexedAbstractRenderer
{
    using qnvIndexedAbstractRenderer::SetTriangles;
    void SetGroupVisibility(std::int32_t id, bool visible) override
    {
        calls.push_back("visibility " + std::to_string(id) + (visible ? " on" : " off"));
    }
    void DeleteGroup(std::int32_t id) override { calls.push_back("delete " + std::to_string(id)); }
    // This override would hide the shorter SetTriangles overload of the base by name; the using
    // declaration above keeps that one callable on an IndexedTarget. The attribute pointer is not
    // logged.
    void SetTriangles(std::int32_t id, const qnvTriangleVertex*, std::size_t vertexCount, bool indexed,
                      const std::uint32_t*, std::size_t indexCount, const qnvTriangleAttributes*) override
    {
        calls.push_back("triangles " + std::to_string(id) + " " + std::to_string(vertexCount) +
                        (indexed ? " indexed " : " plain ") + std::to_string(indexCount));
    }
    void SetLines(std::int32_t id, const qnvLineVertex*, std::size_t vertexCount, bool, const std::uint32_t*,
                  std::size_t) override
    {
        calls.push_back("lines " + std::to_string(id) + " " + std::to_string(vertexCount));
    }
    // Entries stay in call order and pile up over several hand-overs, so a test that reuses a
    // target clears them first.
    std::vector<std::string> calls;
};

struct PlainTarget : qnvAbstractRenderer
{
    using qnvAbstractRenderer::SetTriangles;
    void SetGroupVisibility(std::int32_t, bool) override {}
    void DeleteGroup(std::int32_t id) override { calls.push_back("delete " + std::to_string(id)); }
    void SetTriangles(std::int32_t id, const qnvRenderTriangle*, std::size_t count,
                      const qnvTriangleAttributes* attributes) override
    {
        // The suffix shows that a non-null attribute record arrived, for example "triangles 7 4
        // attributes" for group 7 with four triangles. The count is in triangles here, where the
        // indexed target logs vertices.
        calls.push_back("triangles " + std::to_string(id) + " " + std::to_string(count) +
                        (attributes != nullptr ? " attributes" : ""));
    }
    void SetLines(std::int32_t id, const qnvRenderLine*, std::size_t count) override
    {
        calls.push_back("lines " + std::to_string(id) + " " + std::to_string(count));
    }
    std::vector<std::string> calls;
};

// A target of neither kind.
struct OtherTarget : qnvAbstractRendererBase
{
    void SetGroupVisibility(std::int32_t, bool) override {}
    // Counted so that a test can show the producer touched nothing before it threw.
    void DeleteGroup(std::int32_t) override { ++deletes; }
    int deletes = 0;
};

// A producer of one triangle group and one line group, handing them over as
// the render targets expect: both SetTriangles overloads, or DeleteGroup
// for an empty group.
class TwoGroupProducer : public qnvAbstractRendererVisitor
{
public:
    TwoGroupProducer(std::size_t triangles, std::int32_t triangleGroup, std::int32_t lineGroup)
        : m_triangles(triangles), m_triangleGroup(triangleGroup), m_lineGroup(lineGroup)
    {
    }

    // The target comes in as the base type, so the choice of Visit overload is made inside Accept
    // from the object's real kind.
    void HandOver(qnvAbstractRendererBase& target) { target.Accept(*this); }

    void Visit(qnvIndexedAbstractRenderer& target) override
    {
        visited.push_back("indexed");
        if (m_triangles == 0)
        {
            // With no triangles the group is deleted and the method returns before the line group
            // too, so the target sees a single call.
            target.DeleteGroup(m_triangleGroup);
            return;
        }
        std::vector<qnvTriangleVertex> vertices(3 * m_triangles);
        // Mask 0 with 0 entries asks for no arrays. The address of the record is still non-null,
        // so the longer overload is called with a real but empty record.
        qnvTriangleAttributeArrays attributes(0, 0);
        const qnvTriangleAttributes record = attributes.Get();
        // Both overloads are called for the same group. A target that overrides just the longer
        // one logs the second call alone, which is what the tests count on.
        target.SetTriangles(m_triangleGroup, vertices.data(), vertices.size(), false, nullptr, 0);
        target.SetTriangles(m_triangleGroup, vertices.data(), vertices.size(), false, nullptr, 0, &record);
        std::vector<qnvLineVertex> lines(2);
        target.SetLines(m_lineGroup, lines.data(), lines.size(), false, nullptr, 0);
    }

    void Visit(qnvAbstractRenderer& target) override
    {
        visited.push_back("plain");
        if (m_triangles == 0)
        {
            target.DeleteGroup(m_triangleGroup);
            return;
        }
        std::vector<qnvRenderTriangle> triangles(m_triangles);
        // Mask 0x01 asks for the first array, with three entries per triangle: 4 triangles give
        // 12.
        qnvTriangleAttributeArrays attributes(0x01, std::uint32_t(3 * m_triangles));
        const qnvTriangleAttributes record = attributes.Get();
        target.SetTriangles(m_triangleGroup, triangles.data(), triangles.size());
        target.SetTriangles(m_triangleGroup, triangles.data(), triangles.size(), &record);
        std::vector<qnvRenderLine> lines(1);
        target.SetLines(m_lineGroup, lines.data(), lines.size());
    }

    void Visit(qnvAbstractRendererBase&) override
    {
        // Noted before the throw, as nothing after it runs and the test still wants to see that
        // this overload was reached.
        visited.push_back("base");
        throw misc::qnException(0, misc::qnstring("Unknown renderer in AbstractRendererTest::TwoGroupProducer!"));
    }

    std::vector<std::string> visited;

private:
    std::size_t m_triangles;
    std::int32_t m_triangleGroup;
    std::int32_t m_lineGroup;
};

// One producer meets the three targets in turn, so its visited list shows the whole dispatch
// order. The last target derives straight from the base and must end in the exception.
TEST(AbstractRenderer, AcceptDispatchesByKind)
{
    IndexedTarget indexed;
    PlainTarget plain;
    OtherTarget other;
    TwoGroupProducer producer(2, 10, 12);
    producer.HandOver(indexed);
    producer.HandOver(plain);
    try
    {
        producer.HandOver(other);
        ADD_FAILURE() << "nothing thrown";
    }
    catch (const misc::qnException& error)
    {
        EXPECT_EQ(L"Unknown renderer in AbstractRendererTest::TwoGroupProducer!", error.GetMessage());
    }
    EXPECT_EQ((std::vector<std::string>{"indexed", "plain", "base"}), producer.visited);
    EXPECT_EQ(0, other.deletes) << "nothing handed over";
}

TEST(AbstractRenderer, ATargetOfTheFullSetTrianglesReceivesEachGroupOnce)
{
    IndexedTarget indexed;
    PlainTarget plain;
    TwoGroupProducer producer(4, 7, 9);
    producer.HandOver(indexed);
    producer.HandOver(plain);
    // Four triangles become 3 * 4 = 12 vertices for the indexed target but stay 4 for the plain
    // one. The line group is two vertices in one form and one line in the other.
    EXPECT_EQ((std::vector<std::string>{"triangles 7 12 plain 0", "lines 9 2"}), indexed.calls);
    EXPECT_EQ((std::vector<std::string>{"triangles 7 4 attributes", "lines 9 1"}), plain.calls);

    TwoGroupProducer empty(0, 7, 9);
    indexed.calls.clear();
    plain.calls.clear();
    empty.HandOver(indexed);
    empty.HandOver(plain);
    EXPECT_EQ(std::vector<std::string>{"delete 7"}, indexed.calls);
    EXPECT_EQ(std::vector<std::string>{"delete 7"}, plain.calls);
}

TEST(AbstractRenderer, ModeStartsAtMinusOne)
{
    IndexedTarget indexed;
    PlainTarget plain;
    OtherTarget other;
    // The casts give the list one element type; from three different pointer types the loop could
    // not deduce one.
    for (qnvAbstractRendererBase* target : {static_cast<qnvAbstractRendererBase*>(&indexed),
                                            static_cast<qnvAbstractRendererBase*>(&plain),
                                            static_cast<qnvAbstractRendererBase*>(&other)})
    {
        EXPECT_EQ(-1, target->GetMode());
        target->SetMode(5);
        EXPECT_EQ(5, target->GetMode());
    }
}

TEST(AbstractRenderer, AttributeArraysFollowTheMask)
{
    struct Case
    {
        std::uint32_t mask;
        std::uint32_t entries;
    };
    // The cases cover no bits, one bit, two bits, all six, a bit beyond the six, and bits with
    // zero entries. 0x40 is cut to 0 by the 0x3F mask, so its 9 entries must give a count of 0.
    for (const Case c : {Case{0, 12}, Case{0x01, 12}, Case{0x04 | 0x20, 6}, Case{0x3F, 3}, Case{0x40, 9},
                         Case{0x2A, 0}})
    {
        SCOPED_TRACE(c.mask);
        qnvTriangleAttributeArrays arrays(c.mask, c.entries);
        const qnvTriangleAttributes record = arrays.Get();
        const std::uint32_t mask = c.mask & 0x3F;
        EXPECT_EQ(mask != 0 ? c.entries : 0u, record.count);
        const bool asked[6] = {(mask & 0x01) != 0, (mask & 0x02) != 0, (mask & 0x04) != 0,
                               (mask & 0x08) != 0, (mask & 0x10) != 0, (mask & 0x20) != 0};
        const void* arraysOf[6] = {record.attribute0, record.attribute1, record.attribute2,
                                   record.attribute3, record.attribute4, record.attribute5};
        for (int k = 0; k < 6; ++k)
        {
            if (!asked[k])
            {
                // An array that was not asked for must be null. One asked for with zero entries
                // may be either, so that case is left unchecked.
                EXPECT_EQ(nullptr, arraysOf[k]) << k;
            }
            else if (c.entries != 0)
            {
                EXPECT_NE(nullptr, arraysOf[k]) << k;
            }
        }
        // The null test belongs to the loop condition, so masks without 0x04 skip the loop. For
        // 0x04 | 0x20 with 6 entries it reads six values, which must start at zero.
        for (std::uint32_t e = 0; record.attribute2 != nullptr && e < record.count; ++e)
            EXPECT_EQ(0, record.attribute2[e]);
    }
}
} // namespace AbstractRendererTest
} // namespace abstract_renderer_test
