/*
 * Matches comparers to stock models through two visitors, one that creates the fitting comparer
 * and one that tests an existing one. Both must keep the same pairing, or a comparer just created
 * would be judged wrong for its own stock.
 */
#include <qnArdevalCore/comparison/qnvWorkpieceComparerFactory.h>

#include <qnArdevalCore/comparison/qnvDistToolComparer.h>
#include <qnArdevalCore/comparison/qnvFieldWorkPieceComparerDistTool.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>

#include <misc/qnException.h>

namespace Ardeval
{
namespace
{
class CreatingVisitor : public qnvWorkpieceConstVisitor
{
public:
    CreatingVisitor(const std::map<std::int32_t, qnvTargetSurface>& targets, bool tryToCloseBorders)
        : m_targets(targets), m_tryToCloseBorders(tryToCloseBorders)
    {
    }
    // Passes on the address of the caller's map, not of a copy, so that map must outlive the
    // comparer.
    void Visit(const qnvExtFieldWorkpiece&) override { result = new qnvDistToolComparer(&m_targets); }
    void Visit(const qnvFieldWorkpiece&) override
    {
        result = new qnvFieldWorkPieceComparerDistTool(&m_targets, m_tryToCloseBorders);
    }

    // A plain owning pointer; whoever calls CreateComparer has to take it over, as RebuildComparer
    // does.
    qnvWorkpieceComparer* result = nullptr;

private:
    const std::map<std::int32_t, qnvTargetSurface>& m_targets;
    bool m_tryToCloseBorders;
};

class FittingVisitor : public qnvWorkpieceConstVisitor
{
public:
    explicit FittingVisitor(const qnvWorkpieceComparer& comparer) : m_comparer(comparer) {}
    void Visit(const qnvExtFieldWorkpiece&) override
    {
        // dynamic_cast also accepts classes derived from the expected comparer.
        fits = dynamic_cast<const qnvDistToolComparer*>(&m_comparer) != nullptr;
    }
    void Visit(const qnvFieldWorkpiece&) override
    {
        fits = dynamic_cast<const qnvFieldWorkPieceComparerDistTool*>(&m_comparer) != nullptr;
    }

    // Stays false unless a Visit finds a match.
    bool fits = false;

private:
    const qnvWorkpieceComparer& m_comparer;
};
} // namespace

qnvWorkpieceComparer* qnvWorkpieceComparerFactory::CreateComparer(
    const qnvWorkpiece& stock, const std::map<std::int32_t, qnvTargetSurface>& targets, bool tryToCloseBorders)
{
    // Thrown before anything is allocated.
    if (targets.empty())
        throw misc::qnException(
            0, misc::qnstring(L"Ardeval::qnvWorkpieceComparerFactory::CreateComparer: No Target specified for comparer"));
    CreatingVisitor visitor(targets, tryToCloseBorders);
    stock.Accept(visitor);
    return visitor.result;
}

bool qnvWorkpieceComparerFactory::IsRightComparerForStockType(const qnvWorkpieceComparer& comparer,
                                                              const qnvWorkpiece& stock)
{
    FittingVisitor visitor(comparer);
    stock.Accept(visitor);
    return visitor.fits;
}
} // namespace Ardeval
