#pragma once
// The fixture of the tests that read samples: an engine that lives as long
// as the test, and the sample root "../samples/" (the "samples" folder
// beside the working folder).
#include <qnArdevalCore/engine/qnvEngine.h>

#include <gtest/gtest.h>

#include <string>

namespace Ardeval
{
class Ardeval_API_Test : public testing::Test
{
protected:
    static const char* const kSampleRoot;

    // The sample root followed by the relative name.
    static std::string SamplePath(const std::string& relativeName);

    // A missing file fails the test fatally with "Required File does not
    // exist: <name>"; ".wp" reads a stock, ".bin" loads a simulation, ".vlb"
    // replays a recording; any other extension throws.
    void SetupStockFromFile(const std::string& path);
    void OpenVlbFile(const std::string& path);
    void PlayVlbFile();

    qnvEngine engine;
};
} // namespace Ardeval
