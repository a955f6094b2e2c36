#pragma once
// The deviation of one stock vertex from the targets, asked on demand while
// the stock is coloured by deviation. The proxy hides which comparer fits the
// stock model; without one every vertex stays not computed.
#include <cadcam/qnTPoint.h>

#include <misc/qnAutoPointer.h>

#include <cstdint>

namespace Ardeval
{
class qnvWorkpiece;
class qnvExtFieldWorkpiece;
class qnvFieldWorkpiece;
class qnvSimulationList;
class qnvWorkpieceComparer;
class qnvDistToolComparer;
class qnvFieldWorkPieceComparerDistTool;

class qnvGEDistanceProxy
{
public:
    using Point = cadcam::qnTPoint3d<float>;

    virtual ~qnvGEDistanceProxy() = default;
    // The comparer's answer unchanged, its sentinel words included.
    virtual float GetDeviation(const Point& position, const Point& normal, std::int32_t moveIndex,
                               std::int32_t& targetId) = 0;
};

class qnvGEDistanceProxy_3ortho : public qnvGEDistanceProxy
{
public:
    qnvGEDistanceProxy_3ortho(qnvExtFieldWorkpiece& stock, const qnvSimulationList& list,
                              qnvDistToolComparer& comparer)
        : m_stock(&stock), m_list(&list), m_comparer(&comparer)
    {
    }
    float GetDeviation(const Point& position, const Point& normal, std::int32_t moveIndex,
                       std::int32_t& targetId) override;

private:
    qnvExtFieldWorkpiece* m_stock;
    const qnvSimulationList* m_list;
    qnvDistToolComparer* m_comparer;
};

class qnvGEDistanceProxy_FieldDistTool : public qnvGEDistanceProxy
{
public:
    qnvGEDistanceProxy_FieldDistTool(qnvFieldWorkpiece& stock, const qnvSimulationList& list,
                                     qnvFieldWorkPieceComparerDistTool& comparer)
        : m_stock(&stock), m_list(&list), m_comparer(&comparer)
    {
    }
    float GetDeviation(const Point& position, const Point& normal, std::int32_t moveIndex,
                       std::int32_t& targetId) override;

private:
    qnvFieldWorkpiece* m_stock;
    // Kept for the comparer's later forms; not read.
    const qnvSimulationList* m_list;
    qnvFieldWorkPieceComparerDistTool* m_comparer;
};

// Answers the not-computed word (all bits set) and leaves the target id.
class qnvGEDistanceProxy_NotImplemented : public qnvGEDistanceProxy
{
public:
    float GetDeviation(const Point& position, const Point& normal, std::int32_t moveIndex,
                       std::int32_t& targetId) override;
};

class qnvGEDistanceProxyCreator
{
public:
    // No comparer: the not-implemented proxy. A comparer of the wrong kind for
    // the stock throws misc::qnException "Could not create qnvGEDistanceProxy: "
    // and the cast's text; a stock model without a proxy kind gives an empty pointer.
    static misc::qnAutoPointer<qnvGEDistanceProxy> CreateFromComparer(qnvWorkpiece& stock,
                                                                      const qnvSimulationList& list,
                                                                      qnvWorkpieceComparer* comparer);
};
} // namespace Ardeval
