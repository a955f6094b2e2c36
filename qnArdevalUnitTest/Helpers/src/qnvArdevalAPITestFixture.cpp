#include <qnvArdevalAPITestFixture.h>

#include <misc/qnException.h>
#include <misc/qnFileName.h>

namespace Ardeval
{
void Ardeval_API_Test::SetupStockFromFile(const misc::qnstring& filenameWpBinOrVlb)
{
    ASSERT_TRUE(misc::qnFileSystem::FileExists(filenameWpBinOrVlb))
        << "Required File does not exist: " << filenameWpBinOrVlb.ToStdString();
    const misc::qnstring extension = qnFileName(filenameWpBinOrVlb).GetExtension();
    if (extension == misc::qnstring(L"wp"))
        engine.DeserializeCurrentStock(filenameWpBinOrVlb);
    else if (extension == misc::qnstring(L"vlb"))
    {
        OpenRecordFromFile(engine, filenameWpBinOrVlb);
        PlayAllRecordSteps(engine);
    }
    else if (extension == misc::qnstring(L"bin"))
        engine.LoadSimulation(filenameWpBinOrVlb);
    else
        throw misc::qnException(0, misc::MakeErrorMessage("Ardeval::Ardeval_API_Test::SetupStockFromFile",
                                                          misc::qnstring(L"Filename must be a .wp, .bin or .vlb file")));
}

void OpenRecordFromFile(qnvEngine& engine, const misc::qnstring& filenameVlb)
{
    ASSERT_TRUE(misc::qnFileSystem::FileExists(filenameVlb))
        << "Required File does not exist: " << filenameVlb.ToStdString();
    engine.OpenRecord(filenameVlb);
}

void PlayAllRecordSteps(qnvEngine& engine)
{
    while (engine.IsRecordOpen())
        engine.NextStep();
    engine.CloseRecord();
}

misc::qnstring GetSamplesFolder() { return misc::qnstring(L"../samples/"); }

misc::qnstring GetSamplePath(const misc::qnstring& relativeName) { return GetSamplesFolder() + relativeName; }
} // namespace Ardeval
