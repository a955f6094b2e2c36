#pragma once

#include <qnArdevalCore/stock/qnvNailSlabStore.h>

namespace Ardeval
{
// Holds the nail slabs' reserve while it lives, for scopes that keep emptied
// slabs and field spares for the next stock as an engine does; drops it at
// most once.
class qnvNailSlabReserveHold
{
public:
    qnvNailSlabReserveHold() noexcept { qnvNailSlabStore::HoldReserve(); }
    ~qnvNailSlabReserveHold() { Drop(); }
    qnvNailSlabReserveHold(const qnvNailSlabReserveHold&) = delete;
    qnvNailSlabReserveHold& operator=(const qnvNailSlabReserveHold&) = delete;
    void Drop() noexcept
    {
        if (m_held)
            qnvNailSlabStore::DropReserve();
        m_held = false;
    }

private:
    bool m_held = true;
};
} // namespace Ardeval
