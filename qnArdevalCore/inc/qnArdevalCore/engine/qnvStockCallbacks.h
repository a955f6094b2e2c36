#pragma once
// What a stock needs from the engine that holds it while it works: where
// its long operations report progress and ask whether to stop.
class qnIProgressHandlerBase;

namespace Ardeval
{
class qnvStockCallbacks
{
public:
    explicit qnvStockCallbacks(qnIProgressHandlerBase* progress = nullptr) : progressHandler(progress) {}

    qnIProgressHandlerBase* progressHandler;
};
} // namespace Ardeval
