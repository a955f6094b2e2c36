#pragma once
// Tool-path trees: a tool path holds passes, a pass slices, a slice sections
// (contours and links, each with a parameter map), a section section fits
// (polylines, or moves on a helix) and a fit the moves. Every level holds its
// children through misc::qnAutoPointer, so sub-trees may be shared; copying a
// container copies its child pointers, not the children.
//
// Every level iterates all moves below it in list order, skipping empty
// containers at any depth; an iterator is a position in its level's list and
// the iterator of the child there. Inserting a move at a level first creates
// what the insertion needs (a slice, a contour, a polyline fit behind a
// section's helix fit) and returns the iterator at the new move; an insertion
// into a collection used directly that has no child throws qnmiscException
// 5503. Moves go into a fit's list unchecked: only a helix fit's own
// insertions test them against the helix. Null child or move pointers met on
// the way throw "Accessing QN_NULL pointer".
//
// The tool path also carries its unit (relabelled on reading, never
// rescaled) and the markers attached to its moves, keyed by the address of
// the move object.
#include "moves/qnCNCMove.h"
#include "moves/qnTAnyType.h"

#include <measures/qnMeasurable.h>
#include <misc/qnAutoPointer.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <list>
#include <map>
#include <optional>

namespace cadcam
{
using qnMoveList = std::list<qnMovePointer>;

// Flat iteration over the moves below a list of Child containers. Child is a
// section fit (its iterator is the move list's) or a container level with an
// iterator of its own.
template <typename Child> class qnFlatMoveIterator
{
public:
    using ChildList = std::list<misc::qnAutoPointer<Child>>;
    using Position = typename ChildList::iterator;
    using ChildIterator = typename Child::iterator;
    using iterator_category = std::forward_iterator_tag;
    using value_type = qnMovePointer;
    using difference_type = std::ptrdiff_t;
    using pointer = qnMovePointer*;
    using reference = qnMovePointer&;

    qnFlatMoveIterator() = default;
    qnFlatMoveIterator(Position position, ChildList* list, const std::optional<ChildIterator>& child)
        : m_position(position), m_list(list), m_child(child)
    {
    }

    static qnFlatMoveIterator Begin(ChildList& list)
    {
        if (list.empty())
            return End(list);
        qnFlatMoveIterator it(list.begin(), &list, (*list.begin())->begin());
        it.Normalise();
        return it;
    }
    static qnFlatMoveIterator End(ChildList& list)
    {
        return qnFlatMoveIterator(list.end(), &list, std::nullopt);
    }

    // The move pointer at the innermost position; the end throws "Accessing QN_NULL pointer".
    qnMovePointer& operator*() const
    {
        if (!m_child)
            misc::ThrowNullPointerAccess();
        return **m_child;
    }
    qnMovePointer* operator->() const { return &**this; }

    // Incrementing the end throws "Accessing QN_NULL pointer".
    qnFlatMoveIterator& operator++()
    {
        if (!m_child)
            misc::ThrowNullPointerAccess();
        ++*m_child;
        Normalise();
        return *this;
    }
    qnFlatMoveIterator operator++(int)
    {
        qnFlatMoveIterator old(*this);
        ++*this;
        return old;
    }

    bool operator==(const qnFlatMoveIterator& other) const
    {
        return m_position == other.m_position && m_list == other.m_list && m_child == other.m_child;
    }
    bool operator!=(const qnFlatMoveIterator& other) const { return !(*this == other); }

    Position GetPosition() const { return m_position; }
    const std::optional<ChildIterator>& GetChild() const { return m_child; }
    bool IsEnd() const { return !m_child; }

    // Moves on while the child iterator stands at its child's end.
    void Normalise()
    {
        while (m_child && *m_child == (*m_position)->end())
        {
            ++m_position;
            if (m_position == m_list->end())
                m_child.reset();
            else
                m_child = (*m_position)->begin();
        }
    }

private:
    Position m_position{};
    ChildList* m_list = nullptr;
    std::optional<ChildIterator> m_child;
};
} // namespace cadcam

namespace misc
{
// A list of child containers; List is a std::list of auto pointers of T.
template <typename List> class qnCollectionOfContainers
{
public:
    using ChildPointer = typename List::value_type;
    using Child = typename ChildPointer::element_type;
    using iterator = cadcam::qnFlatMoveIterator<Child>;

    virtual ~qnCollectionOfContainers() = default;
    virtual void AddMoveAtBegin(const cadcam::qnMovePointer& move) { InsertMove(begin(), move); }
    // At the end the last child receives the move at its own end; elsewhere
    // the child at the position receives it before the position's move.
    // Instantiated for the four tool-path levels only.
    virtual iterator InsertMove(const iterator& position, const cadcam::qnMovePointer& move);

    void AddContainer(ChildPointer child) { m_containers.push_back(child); }
    iterator begin() { return iterator::Begin(m_containers); }
    iterator end() { return iterator::End(m_containers); }
    List& GetContainers() { return m_containers; }
    const List& GetContainers() const { return m_containers; }
    std::size_t GetSize() const { return m_containers.size(); }

protected:
    List m_containers;
};
} // namespace misc

namespace cadcam
{
// A collection whose insertions first let the level create what they need.
template <typename Collection> class qnMovesAccessor : public Collection
{
public:
    using typename Collection::iterator;

    iterator InsertMove(const iterator& position, const qnMovePointer& move) override
    {
        PrepareInsertion();
        return Collection::InsertMove(position, move);
    }
    virtual void AddMove(const qnMovePointer& move) { InsertMove(this->end(), move); }
    virtual void PrepareInsertion() = 0;
};

// The move list of a section fit.
template <> class qnMovesAccessor<qnMoveList> : public qnMoveList
{
public:
    virtual ~qnMovesAccessor() = default;
    virtual void AddMove(const qnMovePointer& move) { push_back(move); }
    virtual void AddMoveAtBegin(const qnMovePointer& move) { push_front(move); }
    virtual void PrepareInsertion() = 0;
};

class qnTPHelixFit;
class qnTPPolyLineFit;

class qnTPSFitVisitor
{
public:
    virtual void Visit(const qnTPHelixFit& fit) = 0;
    virtual void Visit(const qnTPPolyLineFit& fit) = 0;
    virtual void Default() = 0;
    virtual ~qnTPSFitVisitor();
};

class qnTPSectionFit : public qnMovesAccessor<qnMoveList>
{
public:
    ~qnTPSectionFit() override;
    void PrepareInsertion() override {}
    virtual void AcceptVisitor(qnTPSFitVisitor& visitor) const = 0;
    // The position after the erased range.
    virtual iterator EraseMoves(iterator first, iterator last);

    // Replaces the own moves by deep copies of the other's, in order.
    void CopyMovesFrom(const qnTPSectionFit& other);
};

class qnTPPolyLineFit : public qnTPSectionFit
{
public:
    qnTPPolyLineFit() = default;
    ~qnTPPolyLineFit() override;
    void AcceptVisitor(qnTPSFitVisitor& visitor) const override;
};

using qnSectionParameter = misc::qnAutoPointer<misc::qnAnyTypeBase>;
using qnSectionParameters = std::map<std::int32_t, qnSectionParameter>;
using qnFitPointer = misc::qnAutoPointer<qnTPSectionFit>;
using qnFitList = std::list<qnFitPointer>;

class qnTPLink;
class qnTPContour;

class qnTPSectionVisitor
{
public:
    virtual void Visit(qnTPLink& link) = 0;
    virtual void Visit(qnTPContour& contour) = 0;
    virtual ~qnTPSectionVisitor();
};

class qnTPSection : public qnMovesAccessor<misc::qnCollectionOfContainers<qnFitList>>
{
public:
    // The kind of a visited fit (0 none, 1 polyline, 2 helix) and, when asked
    // for, a deep copy of it; any other fit throws qncadcamException 2253.
    class qnSectionFitInfoGetter : public qnTPSFitVisitor
    {
    public:
        enum FitKind : std::int32_t
        {
            None = 0,
            PolyLine = 1,
            Helix = 2
        };

        // Both out of line: they may release the helix fit, which this header
        // only declares.
        explicit qnSectionFitInfoGetter(bool copy = false);
        ~qnSectionFitInfoGetter() override;
        void Visit(const qnTPHelixFit& fit) override;
        void Visit(const qnTPPolyLineFit& fit) override;
        void Default() override;

        std::int32_t GetFitKind() const { return m_kind; }
        const misc::qnAutoPointer<qnTPPolyLineFit>& GetPolyLineFit() const { return m_polyLineFit; }
        const misc::qnAutoPointer<qnTPHelixFit>& GetHelixFit() const { return m_helixFit; }

    private:
        std::int32_t m_kind = None;
        misc::qnAutoPointer<qnTPPolyLineFit> m_polyLineFit;
        misc::qnAutoPointer<qnTPHelixFit> m_helixFit;
        bool m_copy;
    };

    explicit qnTPSection(const qnSectionParameters& parameters);
    ~qnTPSection() override;
    // Appends a polyline fit when there is no fit or the last is not one.
    void PrepareInsertion() override;
    virtual void AcceptVisitor(qnTPSectionVisitor& visitor) = 0;

    qnSectionParameters& GetParameters() { return m_parameters; }
    const qnSectionParameters& GetParameters() const { return m_parameters; }

private:
    qnSectionParameters m_parameters;
};

class qnTPContour : public qnTPSection
{
public:
    explicit qnTPContour(const qnSectionParameters& parameters = qnSectionParameters());
    ~qnTPContour() override;
    void AcceptVisitor(qnTPSectionVisitor& visitor) override;
};

class qnTPLink : public qnTPSection
{
public:
    explicit qnTPLink(std::int32_t linkCode, const qnSectionParameters& parameters = qnSectionParameters());
    ~qnTPLink() override;
    void AcceptVisitor(qnTPSectionVisitor& visitor) override;

    void SetLinkCode(std::int32_t code) { m_linkCode = code; }
    std::int32_t GetLinkCode() const { return m_linkCode; }

private:
    std::int32_t m_linkCode;
};

class qnTPSlice
    : public qnMovesAccessor<misc::qnCollectionOfContainers<std::list<misc::qnAutoPointer<qnTPSection>>>>
{
public:
    ~qnTPSlice() override;
    // Appends a contour with no parameters when there is no section.
    void PrepareInsertion() override;
};

class qnTPPass
    : public qnMovesAccessor<misc::qnCollectionOfContainers<std::list<misc::qnAutoPointer<qnTPSlice>>>>
{
public:
    ~qnTPPass() override;
    // Appends a slice when there is none.
    void PrepareInsertion() override;
};

// A mark on a move: a value and a kind (1 after construction).
class qnMarker
{
public:
    explicit qnMarker(std::uint64_t value) : m_value(value) {}
    std::uint64_t GetValue() const { return m_value; }
    void SetKind(std::int32_t kind) { m_kind = kind; }
    std::int32_t GetKind() const { return m_kind; }

private:
    std::uint64_t m_value;
    std::int32_t m_kind = 1;
};

using qnMarkerPointer = misc::qnAutoPointer<qnMarker>;
using qnMarkerList = std::list<qnMarkerPointer>;
// Ordered by the address of the move object; each key is a further share of the move.
using qnMarkerMap = std::map<qnMovePointer, qnMarkerList>;

class qnToolpath
    : public qnMovesAccessor<misc::qnCollectionOfContainers<std::list<misc::qnAutoPointer<qnTPPass>>>>,
      public measures::qnMeasurable
{
public:
    // Millimetres, no passes, no markers.
    qnToolpath();
    ~qnToolpath() override;

    // Appends a pass when there is none.
    void PrepareInsertion() override;
    void AddPass(misc::qnAutoPointer<qnTPPass> pass) { AddContainer(pass); }

    // Appends the marker to the list of the move at the position (the end throws).
    void AddMarker(const iterator& position, const qnMarkerPointer& marker);
    const qnMarkerMap& GetMarkers() const { return m_markers; }

    // Tool paths are relabelled only: a factor other than 1 throws misc::qnException (code 0).
    void Scale(const measures::qnUnitsFactory::Units& newUnits, const double& factor) override;

private:
    qnMarkerMap m_markers;
};
} // namespace cadcam
