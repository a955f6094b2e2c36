/*
 * Gives callers one way to ask for the deviation at a surface point, whatever kind of workpiece
 * and comparer lies behind it. The creator lets the stock pick the matching proxy through a
 * visitor, and the proxy then forwards each query to its comparer. Without a comparer, a
 * placeholder proxy answers instead.
 */
#include <qnArdevalCore/rendering/qnvGEDistanceProxy.h>

#include <qnArdevalCore/comparison/qnvDistToolComparer.h>
#include <qnArdevalCore/comparison/qnvFieldWorkPieceComparerDistTool.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>

#include <misc/qnException.h>

#include <cstring>
#include <exception>
#include <string>

namespace Ardeval
{
namespace
{
float FloatOfBits(std::uint32_t bits)
{
    float value;
    // Copying the bytes keeps the exact bit pattern without breaking the aliasing rules.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

class DistanceProxyDispatcher : public qnvWorkpieceVisitor
{
public:
    DistanceProxyDispatcher(const qnvSimulationList& list, qnvWorkpieceComparer& comparer) : m_list(list), m_comparer(comparer) {}

    void Visit(qnvExtFieldWorkpiece& stock) override
    {
        // The cast is to a reference, so a comparer of another type throws std::bad_cast rather
        // than giving null; CreateFromComparer turns that into a qnException.
        result = misc::qnAutoPointer<qnvGEDistanceProxy>(
            new qnvGEDistanceProxy_3ortho(stock, m_list, dynamic_cast<qnvDistToolComparer&>(m_comparer)));
    }
    void Visit(qnvFieldWorkpiece& stock) override
    {
        result = misc::qnAutoPointer<qnvGEDistanceProxy>(new qnvGEDistanceProxy_FieldDistTool(
            stock, m_list, dynamic_cast<qnvFieldWorkPieceComparerDistTool&>(m_comparer)));
    }

    misc::qnAutoPointer<qnvGEDistanceProxy> result;

private:
    const qnvSimulationList& m_list;
    qnvWorkpieceComparer& m_comparer;
};
} // namespace

float qnvGEDistanceProxy_3ortho::GetDeviation(const Point& position, const Point& normal, std::int32_t moveIndex,
                                              std::int32_t& targetId)
{
    Point closest;
    Point closestNormal;
    // The closest point and its normal are required outputs of the comparer but are dropped here;
    // only the deviation and targetId reach the caller.
    return m_comparer->GetPointDeviation(*m_stock, *m_list, position, normal, moveIndex, closest, closestNormal,
                                         targetId);
}

float qnvGEDistanceProxy_FieldDistTool::GetDeviation(const Point& position, const Point&, std::int32_t,
                                                     std::int32_t& targetId)
{
    // This comparer call takes no simulation list, normal or move index, so those inputs do not
    // affect the result.
    static_cast<void>(m_list);
    Point closest;
    Point closestNormal;
    return m_comparer->GetPointDeviation(*m_stock, position, closest, closestNormal, targetId);
}

float qnvGEDistanceProxy_NotImplemented::GetDeviation(const Point&, const Point&, std::int32_t, std::int32_t&)
{
    // All bits set is a NaN, so callers must test with isnan, as every ordered comparison with it
    // is false. targetId is left unchanged.
    return FloatOfBits(0xFFFFFFFFu);
}

misc::qnAutoPointer<qnvGEDistanceProxy> qnvGEDistanceProxyCreator::CreateFromComparer(
    qnvWorkpiece& stock, const qnvSimulationList& list, qnvWorkpieceComparer* comparer)
{
    // A null comparer still yields a usable object, and the stock is not visited.
    if (comparer == nullptr)
        return misc::qnAutoPointer<qnvGEDistanceProxy>(new qnvGEDistanceProxy_NotImplemented());
    DistanceProxyDispatcher dispatcher(list, *comparer);
    try
    {
        stock.Accept(dispatcher);
    }
    catch (const std::exception& e)
    {
        throw misc::qnException(0, std::string("Could not create qnvGEDistanceProxy: ") + e.what());
    }
    return dispatcher.result;
}
} // namespace Ardeval
