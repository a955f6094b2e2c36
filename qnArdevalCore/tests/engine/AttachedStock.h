#pragma once
// Stocks put straight into an engine's stock holder: a 3-axis height field
// initialised from an initial geometry, as the stock set-up would leave it.
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>

namespace enginetest
{
inline Ardeval::qnvWorkpiece& AttachFieldStock(Ardeval::qnvEngine& engine,
                                               const Ardeval::qnvInitStockGeometry& geometry, float precision,
                                               float tolerance = 0.0f)
{
    Ardeval::qnvEngine::WorkpieceHolder stock(new Ardeval::qnvFieldWorkpiece());
    stock->InitializeFromGeometry(geometry, tolerance, Ardeval::qnvWorkpiece::Box(), precision,
                                  Ardeval::qnvWorkpiece::Box());
    engine.GetStockHolder() = stock;
    return *stock;
}
} // namespace enginetest
