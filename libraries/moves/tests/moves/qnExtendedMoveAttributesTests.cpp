/*
 * Checks the attribute classes that can be attached to a move: which visitor slot each one
 * reaches, what its constructors set, and how its lists are filled. Dispatch is tested through
 * base class pointers, so it depends on the dynamic type of the attribute. The value tests work on
 * the concrete classes and pin down which fields a constructor leaves empty.
 */
#include <moves/qnExtendedMoveAttributes.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qn_extended_move_attributes_tests
{
namespace
{
using namespace cadcam;
using F = qnTPoint3d<float>;

// Records the slot each visit reached.
class SlotRecorder : public qnExtendedMoveAttributeVisitor
{
public:
    // Each override appends its own number, so the list shows a wrong slot as well as a second,
    // unwanted visit.
    void Visit(const qnShortestPathRotationAttribute&) override { slots.push_back(0); }
    void Visit(const qnCustomerMoveAttribute&) override { slots.push_back(1); }
    void Visit(const qnChuckJawsStateChangeAttribute&) override { slots.push_back(2); }
    void Visit(const qnArcAttribute&) override { slots.push_back(3); }
    void Visit(const qnThreadAttribute&) override { slots.push_back(4); }
    void Visit(const qnAdditionalInfoAttribute&) override { slots.push_back(5); }
    void Visit(const qnKeepPartsAttribute&) override { slots.push_back(6); }
    std::vector<int> slots;
};

TEST(ExtendedMoveAttributes, EachKindReachesOnlyItsSlot)
{
    // The number paired with an attribute is the slot it must reach. The pointers own the
    // attributes and delete them through the base class.
    std::vector<std::pair<int, std::unique_ptr<qnExtendedMoveAttribute>>> kinds;
    kinds.emplace_back(0, std::make_unique<qnShortestPathRotationAttribute>());
    kinds.emplace_back(1, std::make_unique<qnCustomerMoveAttribute>());
    kinds.emplace_back(2, std::make_unique<qnChuckJawsStateChangeAttribute>(qnTexts(), 3, true));
    kinds.emplace_back(3, std::make_unique<qnArcAttribute>());
    kinds.emplace_back(4, std::make_unique<qnThreadAttribute>());
    kinds.emplace_back(5, std::make_unique<qnAdditionalInfoAttribute>());
    kinds.emplace_back(6, std::make_unique<qnKeepPartsAttribute>(qnFloatLines(), L"", false));
    for (auto& kind : kinds)
    {
        SCOPED_TRACE(kind.first);
        // A fresh recorder for each attribute keeps earlier visits out of the comparison.
        SlotRecorder recorder;
        kind.second->AcceptVisitor(recorder);
        // The cast selects the const AcceptVisitor, which must end in the same slot as the call
        // before it, hence two equal numbers.
        static_cast<const qnExtendedMoveAttribute&>(*kind.second).AcceptVisitor(recorder);
        EXPECT_EQ(recorder.slots, (std::vector<int>{kind.first, kind.first}));
    }
}

TEST(ExtendedMoveAttributes, DefaultsAndConstruction)
{
    const qnThreadAttribute thread;
    EXPECT_EQ(thread.GetFirstValue(), 0.0);
    EXPECT_EQ(thread.GetSecondValue(), 0.0);

    const qnArcAttribute arc;
    EXPECT_EQ(arc.GetFirstVector(), F(0, 0, 0));
    EXPECT_EQ(arc.GetSecondVector(), F(0, 0, 0));
    EXPECT_FALSE(arc.GetFirstFlag());
    EXPECT_FALSE(arc.GetSecondFlag());
    EXPECT_EQ(arc.GetFirstValue(), 0.0f);
    EXPECT_EQ(arc.GetSecondValue(), 0.0f);

    const qnFloatLines lines{qn3dLine<float>(F(0, 0, 0), F(1, 0, 0))};
    // The constructor without points leaves that list empty and still takes the lines, text and
    // flag.
    const qnKeepPartsAttribute noPoints(lines, L"keep", true);
    EXPECT_TRUE(noPoints.GetKeepPoints().empty());
    EXPECT_EQ(noPoints.GetKeepLines().size(), 1u);
    EXPECT_EQ(noPoints.GetText(), L"keep");
    EXPECT_TRUE(noPoints.GetFlag());
    const qnKeepPartsAttribute all({F(1, 2, 3)}, lines, L"t", false);
    EXPECT_EQ(all.GetKeepPoints(), qnFloatPoints{F(1, 2, 3)});

    qnChuckJawsStateChangeAttribute jaws({L"left", L"right"}, 3, true);
    // The constructor has no argument for the text, so it stays empty until SetText is called.
    // Setting it leaves the names as they were.
    EXPECT_TRUE(jaws.GetText().empty());
    EXPECT_EQ(jaws.GetState(), 3);
    EXPECT_TRUE(jaws.GetFlag());
    jaws.SetText(L"closed");
    EXPECT_EQ(jaws.GetText(), L"closed");
    EXPECT_EQ(jaws.GetNames(), (qnTexts{L"left", L"right"}));

    qnAdditionalInfoAttribute info;
    info.AddRow({L"a", L"b"});
    // A row without cells is stored as well, so the row count equals the number of AddRow calls.
    info.AddRow({});
    ASSERT_EQ(info.GetRows().size(), 2u);
    EXPECT_EQ(info.GetRows()[0], (qnTexts{L"a", L"b"}));
}

TEST(ExtendedMoveAttributes, ShortestPathRotationDropsEmptyNames)
{
    // The middle entry is dropped and the others keep their order, so positions in the list passed
    // in need not match positions in GetNames: C moves from index 2 to 1.
    EXPECT_EQ(qnShortestPathRotationAttribute({L"A", L"", L"C"}).GetNames(), (qnTexts{L"A", L"C"}));
    EXPECT_TRUE(qnShortestPathRotationAttribute(qnTexts()).GetNames().empty());
    EXPECT_TRUE(qnShortestPathRotationAttribute().GetNames().empty());
}
} // namespace
} // namespace qn_extended_move_attributes_tests
