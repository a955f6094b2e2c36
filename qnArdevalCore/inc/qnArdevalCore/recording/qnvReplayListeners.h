#pragma once
// The listeners a replay installs where the recording engine had one of the
// caller's: they keep no state and only write debug lines, from whichever
// engine thread reports.
#include <qnArdevalCore/engine/qnRefineNotifier.h>
#include <qnArdevalCore/engine/qnvChunkDetectionHandler.h>

#include <cstdint>

namespace Ardeval
{
namespace recording
{
class DebugChunkHandler final : public ArdevalUtil::qnvChunkDetectionHandler
{
public:
    void OnChunksChanged(qnDravikArdeval* engine, std::int32_t before, std::int32_t now, std::int32_t created,
                         std::int32_t removed) override;
    void OnChunkCountChanged(qnDravikArdeval* engine, std::int64_t before, std::int64_t now) override;
};

// Keeps the default further progress notification, which reaches OnProgressUpdate.
class DebugRedrawNotifier final : public ArdevalUtil::RefineNotifier
{
public:
    void OnRedrawNeeded() override;
    void OnRefineStarted(bool requested) override;
    void OnRefineCompleted() override;
    void OnRefineAborted() override;
    void OnProgressUpdate(float fraction) override;
};
} // namespace recording
} // namespace Ardeval
