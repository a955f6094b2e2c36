/*
 * Resolves sample files and brings the engine to the state they hold. The file's suffix picks the
 * route: a stock is deserialized, a simulation is loaded, and a record is opened and stepped until
 * the engine no longer reports it open. A missing file is a fatal test failure, while an
 * unsupported suffix throws.
 */
#include <ArdevalTesting/ArdevalApiTest.h>

#include <qnArdevalCore/engine/qnvEngineStandIns.h>

#include <misc/qnException.h>

#include <sys/stat.h>

namespace Ardeval
{
namespace
{
bool FileExists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool EndsWith(const std::string& text, const std::string& tail)
{
    // The size test comes first because the subtraction is unsigned: "wp" against ".wp" would wrap
    // 2 - 3 to a huge offset.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}
} // namespace

const char* const Ardeval_API_Test::kSampleRoot = "../samples/";

std::string Ardeval_API_Test::SamplePath(const std::string& relativeName)
{
    return kSampleRoot + relativeName;
}

void Ardeval_API_Test::SetupStockFromFile(const std::string& path)
{
    // GTEST_FAIL returns from this function only, so the calling test runs on unless it checks for
    // the failure.
    if (!FileExists(path))
        GTEST_FAIL() << "Required File does not exist: " << path;
    if (EndsWith(path, ".wp"))
    {
        engine.DeserializeCurrentStock(misc::qnstring(path));
        return;
    }
    if (EndsWith(path, ".bin"))
    {
        engine.LoadSimulation(misc::qnstring(path));
        return;
    }
    if (EndsWith(path, ".vlb"))
    {
        OpenVlbFile(path);
        PlayVlbFile();
        return;
    }
    throw misc::qnException(
        0, misc::MakeErrorMessage("Ardeval::Ardeval_API_Test::SetupStockFromFile",
                                  misc::qnstring(L"Filename must be a .wp, .bin or .vlb file")));
}

void Ardeval_API_Test::OpenVlbFile(const std::string& path)
{
    if (!FileExists(path))
        GTEST_FAIL() << "Required File does not exist: " << path;
    engine.OpenRecord(misc::qnstring(path));
}

void Ardeval_API_Test::PlayVlbFile()
{
    while (engine.IsRecordOpen())
        engine.NextStep();
    engine.CloseRecord();
}
} // namespace Ardeval
