#pragma once
// The engine as the library's other parts see it: its members and a few
// services, reached without the public call frame.
#include <misc/qnAutoPointer.h>

#include <cstdint>

class qnDravikArdeval;

namespace Ardeval
{
class qnvWorkpiece;
class qnvBinRecorder;
class StockRefine;

// A consumer of stock-derived results recomputes when the counter moved
// past the value it last saw.
struct qnvChangeTracker
{
    std::uint64_t lastSeen = 0;
    const std::uint64_t* counter = nullptr;

    bool IsStale() const { return counter != nullptr && *counter != lastSeen; }
    void MarkSeen()
    {
        if (counter != nullptr)
            lastSeen = *counter;
    }
};

class qnvEngineInterface
{
public:
    virtual qnDravikArdeval* GetPublicInterface() = 0;
    virtual const misc::qnAutoPointer<qnvWorkpiece>& GetStockHolder() const = 0;
    virtual misc::qnAutoPointer<qnvWorkpiece>& GetStockHolder() = 0;
    virtual bool IsRecording() const = 0;
    // Throws "Accessing QN_NULL pointer" when no recorder is attached.
    virtual qnvBinRecorder* GetRecorder() = 0;
    // No caller is known; kept as a do-nothing slot.
    virtual void ReservedOperation33() = 0;
    virtual bool HasWorkpiece() const = 0;
    // Throws "Velmor: Active workpiece is not initialized!" without a stock.
    virtual qnvWorkpiece* GetWorkpiece() = 0;
    virtual qnvChangeTracker* GetChunkChangeTracker() = 0;
    // No caller is known; kept as a do-nothing slot.
    virtual void ReservedOperation45() = 0;
    virtual bool HasWorkpieceBackup() const = 0;
    // On: the constrain area spans the corners; off: it becomes empty.
    // Returns the min corner of the constrain area.
    virtual const float* SetConstrainBox(bool on, const float minCorner[3], const float maxCorner[3]) = 0;
    virtual std::uint64_t* GetStockChangeCounter() = 0;
    virtual float GetCuttingTolerance() = 0;
    virtual StockRefine* GetStockRefine() = 0;
    // Constant slots; what the value stands for is not settled.
    virtual std::int32_t GetConstant66() const = 0;
    virtual std::int32_t GetConstant67() const = 0;

protected:
    ~qnvEngineInterface() = default;
};
} // namespace Ardeval
