#pragma once
// Services over moves of unknown kind, all built as move visitors: a deep
// copy that keeps the kind, the kind as a code (0 none, 1 base, 2 3-axis,
// 3 5-axis, 4 6-axis), a copy of the data with its kind, interpolation of two
// moves of one kind, and the exact comparison within a distance and a cosine
// tolerance. Every visitor here leaves the further-kind slot and Default as
// inherited (qncadcamException 2022).
//
// Interpolation refuses moves of different kinds ("Mixed move type defined")
// and 6-axis moves ("Undefined move type"), both misc::qnException code 0.
// Comparison needs the same kind, a squared distance strictly below the
// squared tolerance and axes (and 6-axis sides) whose normalised dot product
// is strictly above the cosine tolerance; it ignores feed, rapid flag, stamp,
// code and the 5-axis auxiliary data. Zero axes, and 6-axis moves without an
// angle, throw qncadcamException 2189.
#include "moves/qnCNCMove.h"

#include <cstdint>

namespace cadcam
{
enum qnMoveType : std::int32_t
{
    qnMoveTypeNone = 0,
    qnMoveTypeCNC = 1,
    qnMoveType3ax = 2,
    qnMoveType5ax = 3,
    qnMoveType6ax = 4
};

// A new move of the visited one's kind with all its fields, owned by the output.
class qnMoveDeepCopy : public qnCNCMoveVisitor
{
public:
    // Empties the output.
    explicit qnMoveDeepCopy(qnMovePointer& output);
    using qnCNCMoveVisitor::Visit;
    void Visit(const qn6axMove& move) override;
    void Visit(const qn5axMove& move) override;
    void Visit(const qn3axMove& move) override;
    void Visit(const qnCNCMove& move) override;

private:
    qnMovePointer& m_output;
};

// The deep copy of a move through qnMoveDeepCopy; an empty source throws
// "Accessing QN_NULL pointer".
qnMovePointer DeepCopyMove(const qnMovePointer& move);

class qnMoveTypeVisitor : public qnCNCMoveVisitor
{
public:
    using qnCNCMoveVisitor::Visit;
    void Visit(const qn6axMove& move) override;
    void Visit(const qn5axMove& move) override;
    void Visit(const qn3axMove& move) override;
    void Visit(const qnCNCMove& move) override;

    std::int32_t GetMoveType() const { return m_type; }

protected:
    std::int32_t m_type = qnMoveTypeNone;
};

// Also keeps a copy of the visited move in the member of its kind; a typed
// getter asked for another kind throws misc::qnException (code 0) "Invalid Move Type".
class qnMoveTypeAndDataVisitor : public qnMoveTypeVisitor
{
public:
    using qnMoveTypeVisitor::Visit;
    void Visit(const qn6axMove& move) override;
    void Visit(const qn5axMove& move) override;
    void Visit(const qn3axMove& move) override;
    void Visit(const qnCNCMove& move) override;

    const qnCNCMove& GetCNCMove() const;
    const qn3axMove& Get3axMove() const;
    const qn5axMove& Get5axMove() const;

private:
    qnCNCMove m_cncMove;
    qn3axMove m_3axMove;
    qn5axMove m_5axMove;
    qn6axMove m_6axMove;
};

struct qnMovePair
{
    qnMovePair(const qnMovePointer& firstMove, const qnMovePointer& secondMove)
        : first(firstMove), second(secondMove)
    {
    }
    qnMovePointer first;
    qnMovePointer second;
};

// w1 first + w2 second as a new move of their common kind.
qnMovePointer InterpolateMoves(const qnMovePair& pair, double w1, double w2);
// At t = value / total, with the weights (1 - t, t).
qnMovePointer InterpolateMovesAt(const qnMovePair& pair, double value, double total);

namespace qnMovesCompMethods
{
// Holds the move to compare with, both tolerances and the result.
class qnMoveCompareBase : public qnCNCMoveVisitor
{
public:
    qnMoveCompareBase(const qnCNCMove& other, double distanceTolerance, double cosTolerance)
        : m_other(other), m_distanceTolerance(distanceTolerance), m_cosTolerance(cosTolerance)
    {
    }
    bool GetResult() const { return m_result; }

protected:
    const qnCNCMove& m_other;
    double m_distanceTolerance;
    double m_cosTolerance;
    bool m_result = false;
};

// Accepted by the first move with the second as `other`; hands the second a
// comparator of the first's kind.
class qnMoveExactCompare : public qnMoveCompareBase
{
public:
    using qnCNCMoveVisitor::Visit;
    using qnMoveCompareBase::qnMoveCompareBase;
    void Visit(const qn6axMove& move) override;
    void Visit(const qn5axMove& move) override;
    void Visit(const qn3axMove& move) override;
    void Visit(const qnCNCMove& move) override;
};

// Holds the first move as `other` and is accepted by the second: equal only
// when the second is of kind Kind too; 6-axis moves also compare their sides.
template <typename Kind> class qnTypedMoveExactCompare : public qnMoveCompareBase
{
public:
    qnTypedMoveExactCompare(const Kind& first, double distanceTolerance, double cosTolerance)
        : qnMoveCompareBase(first, distanceTolerance, cosTolerance), m_first(first)
    {
    }
    using qnCNCMoveVisitor::Visit;
    void Visit(const qn6axMove& move) override;
    void Visit(const qn5axMove& move) override;
    void Visit(const qn3axMove& move) override;
    void Visit(const qnCNCMove& move) override;

private:
    template <typename Visited> void Match(const Visited& second);

    const Kind& m_first;
};

extern template class qnTypedMoveExactCompare<qnCNCMove>;
extern template class qnTypedMoveExactCompare<qn3axMove>;
extern template class qnTypedMoveExactCompare<qn5axMove>;
extern template class qnTypedMoveExactCompare<qn6axMove>;

class qnCNCMoveExactCompare : public qnTypedMoveExactCompare<qnCNCMove>
{
public:
    using qnTypedMoveExactCompare<qnCNCMove>::qnTypedMoveExactCompare;
};

class qn3axMoveExactCompare : public qnTypedMoveExactCompare<qn3axMove>
{
public:
    using qnTypedMoveExactCompare<qn3axMove>::qnTypedMoveExactCompare;
};

class qn5axMoveExactCompare : public qnTypedMoveExactCompare<qn5axMove>
{
public:
    using qnTypedMoveExactCompare<qn5axMove>::qnTypedMoveExactCompare;
};

class qn6axMoveExactCompare : public qnTypedMoveExactCompare<qn6axMove>
{
public:
    using qnTypedMoveExactCompare<qn6axMove>::qnTypedMoveExactCompare;
};

bool CompareExact(const qnCNCMove& first, const qnCNCMove& second, double distanceTolerance,
                  double cosTolerance);
} // namespace qnMovesCompMethods
} // namespace cadcam
