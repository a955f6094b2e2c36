/*
 * Builds tool paths as nested containers, from pass through slice, section and fit down to the
 * moves, and checks that they read like one flat sequence. Moves carry a stamp, so the order an
 * iterator sees can be compared as a list of numbers. Adding a move to a pass or tool path creates
 * the levels that are missing, and a section asks its fit for its kind through a visitor before it
 * places a move. Deep copies, markers and the unit label are tested on the same structures.
 */
#include "BinaryTestSupport.h"

#include <moves/qnMoveUtilities.h>
#include <moves/qnTPHelixFit.h>
#include <moves/qnToolpath.h>

#include <cadcam/qncadcamCodes.h>

#include <measures/qnmeasuresException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qn_toolpath_tests
{
namespace
{
using namespace cadcam;
using P = qnTPoint3d<double>;
using bintest::ExpectError;
using SectionPointer = misc::qnAutoPointer<qnTPSection>;
using SlicePointer = misc::qnAutoPointer<qnTPSlice>;
using PassPointer = misc::qnAutoPointer<qnTPPass>;

// The stamp doubles as the x coordinate, so moves with different stamps also differ in position.
qnMovePointer Move(double stamp)
{
    qn3axMove* move = new qn3axMove();
    move->SetStamp(stamp);
    move->SetPosition(P(stamp, 0, 0));
    return qnMovePointer(move);
}

// Works at whatever depth the container sits, as long as its iterators yield move pointers. A null
// move would throw here when its stamp is read.
template <typename Container> std::vector<double> Stamps(Container& container)
{
    std::vector<double> stamps;
    for (auto it = container.begin(); it != container.end(); ++it)
        stamps.push_back((*it)->GetStamp());
    return stamps;
}

// An empty list gives a fit that exists but has no moves, which the iteration tests rely on.
qnFitPointer FitOf(std::initializer_list<double> stamps)
{
    qnTPPolyLineFit* fit = new qnTPPolyLineFit();
    for (double s : stamps)
        fit->AddMove(Move(s));
    return qnFitPointer(fit);
}

// ContourOf({}) has no fit at all, while ContourOf({FitOf({})}) has one fit without moves;
// iteration must skip both.
SectionPointer ContourOf(std::initializer_list<qnFitPointer> fits)
{
    qnTPContour* contour = new qnTPContour();
    for (const qnFitPointer& fit : fits)
        contour->AddContainer(fit);
    return SectionPointer(contour);
}

SlicePointer SliceOf(std::initializer_list<SectionPointer> sections)
{
    qnTPSlice* slice = new qnTPSlice();
    for (const SectionPointer& section : sections)
        slice->AddContainer(section);
    return SlicePointer(slice);
}

// A helix fit of one move at the origin; its moves are never checked here.
qnFitPointer HelixFitOf(double stamp)
{
    // At stamp 1 the move lies at (1, 0, 0), far from a helix of radius 10, and the constructor
    // still takes it.
    const qnMoveList moves{Move(stamp)};
    const misc::qnAutoPointer<geoDef::qnTAbstractCoordSystem3d<double>> frame(
        new geoDef::qnTijkCoordSystem3d<double>(
            mathdef::qnTVector3<double>(), mathdef::qnTVector3<double>(1, 0, 0),
            mathdef::qnTVector3<double>(0, 1, 0), mathdef::qnTVector3<double>(0, 0, 1)));
    const qnHelixPointer helix(
        new qnHelix(geoDef::qnTHelixBase<double>(10, 1, 1), frame, qnHelix::LinkPointer()));
    return qnFitPointer(new qnTPHelixFit(Move(0), helix, 0.1, 1, moves.begin(), moves.end()));
}

// The fit calls back into the visitor, which notes the kind as a number: 1 for a polyline fit and
// 2 for a helix fit.
std::int32_t KindOf(const qnTPSectionFit& fit)
{
    qnTPSection::qnSectionFitInfoGetter info;
    fit.AcceptVisitor(info);
    return info.GetFitKind();
}

TEST(Toolpath, IterationSkipsEmptyContainersAtEveryDepth)
{
    // The pass is empty in four ways in turn: no slice, a slice without sections, a contour
    // without fits, and fits without moves. In none of them may begin stop short of end.
    qnTPPass empty;
    EXPECT_TRUE(empty.begin() == empty.end());
    empty.AddContainer(SliceOf({}));
    empty.AddContainer(SliceOf({ContourOf({})}));
    empty.AddContainer(SliceOf({ContourOf({FitOf({}), FitOf({})})}));
    EXPECT_TRUE(empty.begin() == empty.end());

    qnTPPass pass;
    pass.AddContainer(SliceOf({ContourOf({FitOf({})})}));
    pass.AddContainer(SliceOf({ContourOf({FitOf({1, 2})})}));
    EXPECT_EQ(Stamps(pass), (std::vector<double>{1, 2}));

    qnToolpath toolpath;
    toolpath.AddPass(PassPointer(new qnTPPass()));
    PassPointer full(new qnTPPass());
    // The step from 3 to 4 crosses an empty fit, from 6 to 7 an empty slice, and the step past 7
    // an empty pass that must lead to end.
    full->AddContainer(SliceOf({ContourOf({FitOf({3}), FitOf({}), FitOf({4, 5})}), ContourOf({FitOf({6})})}));
    full->AddContainer(SliceOf({}));
    full->AddContainer(SliceOf({ContourOf({FitOf({7})})}));
    toolpath.AddPass(full);
    toolpath.AddPass(PassPointer(new qnTPPass()));
    EXPECT_EQ(Stamps(toolpath), (std::vector<double>{3, 4, 5, 6, 7}));

    // Copies of an iterator walk on their own.
    qnToolpath::iterator it = toolpath.begin();
    // The postfix form returns the old position, so copy stays on 3 while it moves on to 4.
    qnToolpath::iterator copy = it++;
    EXPECT_EQ((*copy)->GetStamp(), 3.0);
    EXPECT_EQ((*it)->GetStamp(), 4.0);
    EXPECT_TRUE(copy != it);
    // The end position holds no move, so reading it and advancing it both throw.
    ExpectError([&] { *toolpath.end(); }, 0, L"Accessing QN_NULL pointer");
    ExpectError([&] { ++toolpath.end(); }, 0, L"Accessing QN_NULL pointer");
}

TEST(Toolpath, NullChildrenThrowWhenMet)
{
    qnTPPass pass;
    // AddContainer takes the null slice without complaint; begin throws because it has to look
    // inside for the first move.
    pass.AddContainer(SlicePointer());
    ExpectError([&] { pass.begin(); }, 0, L"Accessing QN_NULL pointer");

    // The bare collection does not create a child to hold the move, unlike a pass, so insertion
    // into an empty one fails with a code of its own.
    misc::qnCollectionOfContainers<std::list<SlicePointer>> collection;
    ExpectError([&] { collection.InsertMove(collection.end(), Move(1)); }, 5503,
                L"No container available, insertion failed.");
    ExpectError([&] { collection.AddMoveAtBegin(Move(1)); }, 5503,
                L"No container available, insertion failed.");
}

TEST(Toolpath, AddMoveCreatesOneSliceContourAndFitAndReusesThem)
{
    qnTPPass pass;
    // The first call builds the slice, the contour and the fit; the second finds them and appends
    // to the same fit.
    pass.AddMove(Move(1));
    pass.AddMove(Move(2));
    ASSERT_EQ(pass.GetSize(), 1u);
    qnTPSlice& slice = *pass.GetContainers().front();
    ASSERT_EQ(slice.GetSize(), 1u);
    qnTPSection& section = *slice.GetContainers().front();
    EXPECT_NE(dynamic_cast<qnTPContour*>(&section), nullptr);
    EXPECT_TRUE(section.GetParameters().empty());
    ASSERT_EQ(section.GetSize(), 1u);
    EXPECT_EQ(KindOf(*section.GetContainers().front()), 1);
    EXPECT_EQ(Stamps(pass), (std::vector<double>{1, 2}));

    // A polyline fit lets a move go ahead of its first one, which a helix fit refuses.
    pass.AddMoveAtBegin(Move(0));
    EXPECT_EQ(Stamps(pass), (std::vector<double>{0, 1, 2}));

    // The result of an insertion stands on the new move.
    qnTPPass::iterator second = pass.begin();
    ++second;
    const qnTPPass::iterator inserted = pass.InsertMove(second, Move(0.5));
    EXPECT_EQ((*inserted)->GetStamp(), 0.5);
    EXPECT_EQ(Stamps(pass), (std::vector<double>{0, 0.5, 1, 2}));

    qnToolpath toolpath;
    toolpath.AddMove(Move(1));
    ASSERT_EQ(toolpath.GetSize(), 1u);
    EXPECT_EQ(toolpath.GetContainers().front()->GetSize(), 1u);
    EXPECT_EQ(Stamps(toolpath), (std::vector<double>{1}));
}

TEST(Toolpath, MovesAfterAHelixFitGoIntoANewPolyLineFit)
{
    qnTPContour section;
    section.AddContainer(HelixFitOf(1));
    // The move does not join the helix fit at the back of the section but opens a new fit of kind
    // 1 behind it.
    section.AddMove(Move(2));
    ASSERT_EQ(section.GetSize(), 2u);
    EXPECT_EQ(KindOf(*section.GetContainers().back()), 1);
    EXPECT_EQ(Stamps(section), (std::vector<double>{1, 2}));

    // Inside the helix fit the move goes in unchecked, and a polyline fit still follows it.
    qnTPContour other;
    other.AddContainer(HelixFitOf(1));
    other.InsertMove(other.begin(), Move(0));
    ASSERT_EQ(other.GetSize(), 2u);
    EXPECT_EQ(KindOf(*other.GetContainers().front()), 2);
    EXPECT_EQ(other.GetContainers().front()->size(), 2u);
    // The polyline fit that was added stays empty, and since iteration skips it the stamps are
    // just 0 and 1.
    EXPECT_TRUE(other.GetContainers().back()->empty());
    EXPECT_EQ(Stamps(other), (std::vector<double>{0, 1}));
}

TEST(Toolpath, EraseMovesOverEverythingLeavesAnEmptyFit)
{
    qnFitPointer fit = FitOf({1, 2, 3});
    // EraseMoves returns the position behind the last erased move, which is end when nothing is
    // left.
    const auto after = fit->EraseMoves(fit->begin(), fit->end());
    EXPECT_TRUE(after == fit->end());
    EXPECT_TRUE(fit->empty());

    qnFitPointer partial = FitOf({1, 2, 3});
    const auto next = partial->EraseMoves(partial->begin(), std::next(partial->begin()));
    EXPECT_EQ((*next)->GetStamp(), 2.0);
}

// A fit kind of no known layout.
class OtherFit : public qnTPSectionFit
{
public:
    explicit OtherFit(bool callDefault) : m_callDefault(callDefault) {}
    // An unknown fit can show itself in two ways, by calling Default or by not calling the visitor
    // at all. The test below expects the same refusal for both.
    void AcceptVisitor(qnTPSFitVisitor& visitor) const override
    {
        if (m_callDefault)
            visitor.Default();
    }

private:
    bool m_callDefault;
};

TEST(Toolpath, UnknownFitKindsAreRefused)
{
    for (bool callDefault : {false, true})
    {
        SCOPED_TRACE(callDefault);
        qnTPContour section;
        section.AddContainer(qnFitPointer(new OtherFit(callDefault)));
        ExpectError([&] { section.AddMove(Move(1)); }, kUnknownToolpathSectionType,
                    L"Unknown toolpath section type");
    }
}

TEST(Toolpath, DeepCopiesOfFitsShareNoMove)
{
    qn5axMove* five = new qn5axMove();
    // The auxiliary point belongs to qn5axMove, so it shows whether a deep copy keeps the real
    // type of a move.
    five->SetAuxiliaryPoint(P(1, 2, 3));
    qnTPPolyLineFit source;
    source.AddMove(Move(1));
    source.AddMove(qnMovePointer(five));

    // The argument true makes the visitor duplicate the fit; without it only the kind is noted and
    // the fit pointers stay null.
    qnTPSection::qnSectionFitInfoGetter copier(true);
    source.AcceptVisitor(copier);
    ASSERT_EQ(copier.GetFitKind(), 1);
    // This refers to the fit held by copier, so copier has to outlive it.
    const qnTPPolyLineFit& copy = *copier.GetPolyLineFit();
    ASSERT_EQ(copy.size(), 2u);
    auto s = source.begin();
    for (auto c = copy.begin(); c != copy.end(); ++c, ++s)
    {
        EXPECT_NE(c->Get(), s->Get());
        EXPECT_TRUE(qnMovesCompMethods::CompareExact(**c, **s, 1e-9, 0.999));
    }
    EXPECT_EQ(static_cast<const qn5axMove&>(*copy.back()).GetAuxiliaryPoint(), P(1, 2, 3));

    qnTPSection::qnSectionFitInfoGetter kindOnly;
    source.AcceptVisitor(kindOnly);
    EXPECT_TRUE(kindOnly.GetPolyLineFit().IsNull());

    const qnFitPointer helix = HelixFitOf(4);
    qnTPSection::qnSectionFitInfoGetter helixCopier(true);
    helix->AcceptVisitor(helixCopier);
    ASSERT_EQ(helixCopier.GetFitKind(), 2);
    EXPECT_NE(helixCopier.GetHelixFit()->front().Get(), helix->front().Get());
    EXPECT_EQ(helixCopier.GetHelixFit()->front()->GetStamp(), 4.0);

    qnTPPolyLineFit withNull;
    // A null move can be added, but duplicating it needs the object behind the pointer and throws.
    withNull.AddMove(qnMovePointer());
    qnTPSection::qnSectionFitInfoGetter failing(true);
    ExpectError([&] { withNull.AcceptVisitor(failing); }, 0, L"Accessing QN_NULL pointer");
}

TEST(Toolpath, MarkersAttachToTheMoveObject)
{
    qnToolpath toolpath;
    toolpath.AddMove(Move(1));
    toolpath.AddMove(Move(2));
    qnToolpath::iterator second = std::next(toolpath.begin());
    // The iterator only serves to find the move; the marker is filed under the move object itself.
    toolpath.AddMarker(second, qnMarkerPointer(new qnMarker(10)));
    // Another iterator on the same move reaches the same entry.
    toolpath.AddMarker(std::next(toolpath.begin()), qnMarkerPointer(new qnMarker(11)));
    toolpath.AddMarker(toolpath.begin(), qnMarkerPointer(new qnMarker(12)));
    // Three markers on two moves make two entries, and within an entry the markers keep the order
    // in which they were added.
    ASSERT_EQ(toolpath.GetMarkers().size(), 2u);
    const qnMarkerList& list = toolpath.GetMarkers().at(*second);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.front()->GetValue(), 10u);
    EXPECT_EQ(list.back()->GetValue(), 11u);
    EXPECT_EQ(list.front()->GetKind(), 1);
    // The entry keeps a share of the move.
    EXPECT_EQ(second->GetRefCount(), 2);
    ExpectError([&] { toolpath.AddMarker(toolpath.end(), qnMarkerPointer(new qnMarker(1))); }, 0,
                L"Accessing QN_NULL pointer");
}

TEST(Toolpath, UnitsAreRelabelledOnly)
{
    qnToolpath toolpath;
    EXPECT_EQ(toolpath.GetUnits(), measures::qnUnitsFactory::Millimeters);
    // With true only the label changes; false asks for a rescaling and is refused.
    toolpath.ChangeUnits(measures::qnUnitsFactory::Inches, true);
    EXPECT_EQ(toolpath.GetUnits(), measures::qnUnitsFactory::Inches);
    // An unknown unit is refused before the label is touched, so the last check still finds
    // inches.
    ExpectError([&] { toolpath.ChangeUnits(static_cast<measures::qnUnitsFactory::Units>(3), true); },
                measures::kUnknownUnits, L"Unknown Units");
    ExpectError([&] { toolpath.ChangeUnits(measures::qnUnitsFactory::Millimeters, false); }, 0,
                L"cadcam::qnToolpath::Scale: tool paths change their unit without rescaling");
    EXPECT_EQ(toolpath.GetUnits(), measures::qnUnitsFactory::Inches);
}
} // namespace
} // namespace qn_toolpath_tests
