/*
 * Keeps the moves of a tool path in nested containers: passes hold slices, slices hold sections,
 * sections hold fits, and fits hold the moves. InsertMove descends one level per call until a
 * fit's own list takes the move, and wraps the resulting iterator again on the way back. It
 * creates no containers and throws at an empty level; the PrepareInsertion methods add the missing
 * ones and so have to run first. Fits are copied deeply, move by move.
 */
#include "moves/qnToolpath.h"

#include "moves/qnMoveUtilities.h"
#include "moves/qnTPHelixFit.h"

#include <cadcam/qncadcamException.h>
#include <misc/qnException.h>
#include <misc/qnmiscException.h>

#include <iterator>

namespace cadcam
{
namespace
{
// A fit takes the move straight into its list; a helix fit is not asked.
qnMoveList::iterator InsertIntoChild(qnTPSectionFit& fit, qnMoveList::iterator position,
                                     const qnMovePointer& move)
{
    fit.PrepareInsertion();
    return fit.insert(position, move);
}

// Levels above the fits recurse through here: the child runs its own InsertMove, until overload
// resolution prefers the non-template function above for a qnTPSectionFit.
template <typename Child>
typename Child::iterator InsertIntoChild(Child& child, const typename Child::iterator& position,
                                         const qnMovePointer& move)
{
    return child.InsertMove(position, move);
}
} // namespace
} // namespace cadcam

namespace misc
{
template <typename List>
auto qnCollectionOfContainers<List>::InsertMove(const iterator& position, const cadcam::qnMovePointer& move)
    -> iterator
{
    if (m_containers.empty())
        throw qnmiscException(misc::kNoContainerAvailableInsertionFailed);
    // An end position has no child to insert into, so the move is appended to the last container.
    if (position.IsEnd())
    {
        const typename List::iterator last = std::prev(m_containers.end());
        Child& child = **last;
        iterator result(last, &m_containers, cadcam::InsertIntoChild(child, child.end(), move));
        result.Normalise();
        return result;
    }
    // The move goes into the container that the position points into. Inserting before a
    // container's first move therefore extends that container, not the one in front of it.
    Child& child = **position.GetPosition();
    iterator result(position.GetPosition(), &m_containers,
                    cadcam::InsertIntoChild(child, *position.GetChild(), move));
    result.Normalise();
    return result;
}

// InsertMove is defined in this source file, so the four container levels, from fits up to passes,
// are instantiated here.
template class qnCollectionOfContainers<cadcam::qnFitList>;
template class qnCollectionOfContainers<std::list<qnAutoPointer<cadcam::qnTPSection>>>;
template class qnCollectionOfContainers<std::list<qnAutoPointer<cadcam::qnTPSlice>>>;
template class qnCollectionOfContainers<std::list<qnAutoPointer<cadcam::qnTPPass>>>;
} // namespace misc

namespace cadcam
{
// ---------------------------------------------------------------- fits

qnTPSFitVisitor::~qnTPSFitVisitor() = default;
qnTPSectionFit::~qnTPSectionFit() = default;

qnTPSectionFit::iterator qnTPSectionFit::EraseMoves(iterator first, iterator last)
{
    return erase(first, last);
}

void qnTPSectionFit::CopyMovesFrom(const qnTPSectionFit& other)
{
    // The new list is complete before the swap, so a copy that throws leaves the old moves in
    // place, and copying a fit onto itself works too.
    qnMoveList copies;
    for (const qnMovePointer& move : other)
        copies.push_back(DeepCopyMove(move));
    swap(copies);
}

qnTPPolyLineFit::~qnTPPolyLineFit() = default;

void qnTPPolyLineFit::AcceptVisitor(qnTPSFitVisitor& visitor) const
{
    visitor.Visit(*this);
}

// ---------------------------------------------------------------- sections

qnTPSectionVisitor::~qnTPSectionVisitor() = default;
qnTPSection::qnSectionFitInfoGetter::qnSectionFitInfoGetter(bool copy) : m_copy(copy) {}

qnTPSection::qnSectionFitInfoGetter::~qnSectionFitInfoGetter() = default;

void qnTPSection::qnSectionFitInfoGetter::Visit(const qnTPHelixFit& fit)
{
    m_kind = Helix;
    // Without the copy flag only the kind is reported and m_helixFit is not touched.
    if (!m_copy)
        return;
    m_helixFit = misc::qnAutoPointer<qnTPHelixFit>(new qnTPHelixFit(fit));
    // The copy constructor only provides an object to fill; CopyFrom then replaces its moves,
    // start move and helix by separate copies.
    m_helixFit->CopyFrom(fit);
}

void qnTPSection::qnSectionFitInfoGetter::Visit(const qnTPPolyLineFit& fit)
{
    m_kind = PolyLine;
    if (!m_copy)
        return;
    m_polyLineFit = misc::qnAutoPointer<qnTPPolyLineFit>(new qnTPPolyLineFit());
    m_polyLineFit->CopyMovesFrom(fit);
}

void qnTPSection::qnSectionFitInfoGetter::Default()
{
    // A fit that is neither helix nor polyline is an error rather than an unset kind.
    throw qncadcamException(cadcam::kUnknownToolpathSectionType);
}

qnTPSection::qnTPSection(const qnSectionParameters& parameters) : m_parameters(parameters) {}

qnTPSection::~qnTPSection() = default;

void qnTPSection::PrepareInsertion()
{
    // InsertMove puts a move into the last fit without testing it against a helix. Only a trailing
    // polyline may therefore be reused; an empty section or one ending in a helix gets a new
    // polyline fit.
    if (!m_containers.empty())
    {
        qnSectionFitInfoGetter info;
        m_containers.back()->AcceptVisitor(info);
        if (info.GetFitKind() == qnSectionFitInfoGetter::None)
            throw qncadcamException(cadcam::kUnknownToolpathSectionType);
        if (info.GetFitKind() == qnSectionFitInfoGetter::PolyLine)
            return;
    }
    AddContainer(qnFitPointer(new qnTPPolyLineFit()));
}

qnTPContour::qnTPContour(const qnSectionParameters& parameters) : qnTPSection(parameters) {}

qnTPContour::~qnTPContour() = default;

void qnTPContour::AcceptVisitor(qnTPSectionVisitor& visitor)
{
    visitor.Visit(*this);
}

qnTPLink::qnTPLink(std::int32_t linkCode, const qnSectionParameters& parameters)
    : qnTPSection(parameters), m_linkCode(linkCode)
{
}

qnTPLink::~qnTPLink() = default;

void qnTPLink::AcceptVisitor(qnTPSectionVisitor& visitor)
{
    visitor.Visit(*this);
}

// ---------------------------------------------------------------- slices, passes, tool paths

qnTPSlice::~qnTPSlice() = default;

void qnTPSlice::PrepareInsertion()
{
    // Only an empty slice needs a section, and it gets a contour. Otherwise the existing last
    // section takes appended moves, whether contour or link.
    if (m_containers.empty())
        AddContainer(misc::qnAutoPointer<qnTPSection>(new qnTPContour()));
}

qnTPPass::~qnTPPass() = default;

void qnTPPass::PrepareInsertion()
{
    if (m_containers.empty())
        AddContainer(misc::qnAutoPointer<qnTPSlice>(new qnTPSlice()));
}

qnToolpath::qnToolpath() : measures::qnMeasurable(measures::qnUnitsFactory::Millimeters) {}

qnToolpath::~qnToolpath() = default;

void qnToolpath::PrepareInsertion()
{
    if (m_containers.empty())
        AddContainer(misc::qnAutoPointer<qnTPPass>(new qnTPPass()));
}

void qnToolpath::AddMarker(const iterator& position, const qnMarkerPointer& marker)
{
    // The key is the element at the position, not the iterator, so the position must not be the
    // end. The first marker creates the entry and later ones are appended in order.
    m_markers[*position].push_back(marker);
}

void qnToolpath::Scale(const measures::qnUnitsFactory::Units&, const double& factor)
{
    // A factor of exactly 1.0 passes and changes nothing; any other, such as 25.4, throws.
    if (factor != 1.0)
        throw misc::qnException(0, misc::MakeErrorMessage("cadcam::qnToolpath::Scale",
                                                          L"tool paths change their unit without rescaling"));
}
} // namespace cadcam
