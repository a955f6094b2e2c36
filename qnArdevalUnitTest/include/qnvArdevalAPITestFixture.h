#pragma once
// The fixture of the engine-level tests: one engine per test, its first
// stock read from a sample file whose extension selects the reader. All
// samples lie under "../samples/", beside the working folder.
#include <qnArdevalCore/engine/qnvEngine.h>

#include <misc/qnstring.h>

#include <gtest/gtest.h>

namespace Ardeval
{
class Ardeval_API_Test : public testing::Test
{
protected:
    // A missing file is a fatal failure of the test ("Required File does
    // not exist: <name>") and leaves the engine as it was; ".wp" reads a
    // stock, "vlb" replays a call log, ".bin" loads a simulation; another
    // extension (compared case-sensitively) throws.
    void SetupStockFromFile(const misc::qnstring& filenameWpBinOrVlb);

    qnvEngine engine;
};

// Opens the call log for replay: the engine then holds its starting state.
// A missing file fails the test fatally and opens nothing.
void OpenRecordFromFile(qnvEngine& engine, const misc::qnstring& filenameVlb);
// Replays the rest of the open log and closes it.
void PlayAllRecordSteps(qnvEngine& engine);

misc::qnstring GetSamplesFolder();
misc::qnstring GetSamplePath(const misc::qnstring& relativeName);
} // namespace Ardeval
