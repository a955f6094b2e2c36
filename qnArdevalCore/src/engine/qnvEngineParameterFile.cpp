// The older simulation form: a text parameter file with the stock (".wp"),
// the target (".target") and the move list (".mov") beside it. The side
// files are read and the keys parsed before the engine changes, so a damaged
// file leaves the engine as it was.
#include <qnArdevalCore/engine/qnvEngine.h>

#include "engine/qnvEngineLoadStage.h"

#include <qnArdevalCore/persistence/qnEnginePersistence.h>
#include <qnArdevalCore/persistence/qnOlderStockStream.h>
#include <qnArdevalCore/persistence/qnParameterFile.h>
#include <qnArdevalCore/persistence/qnvBinLogStreams.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>

#include <misc/qnFileName.h>
#include <mesh/qnTMesh.h>

#include <optional>

namespace Ardeval
{
namespace
{
misc::qnstring BesideParameterFile(const misc::qnstring& fileName, const wchar_t* extension)
{
    qnFileName name(fileName);
    name.SetExtension(extension);
    return name.GetFullPath();
}
} // namespace

void qnvEngine::LoadSimulationFromParameterFile(const misc::qnstring& fileName)
{
    const qnvParameterFileSettings settings = ReadParameterFile(fileName);
    LoadStage stock;
    {
        ArdevalUtil::qnvBinInputStream in(BesideParameterFile(fileName, L"wp"));
        misc::qnAutoPointer<qnvWorkpiece> read;
        ReadOlderStockStream(in.Basic(), read);
        stock.stock = read;
        stock.stockRead = true;
    }
    MeshHolder target;
    const misc::qnstring targetFile = BesideParameterFile(fileName, L"target");
    if (misc::qnFileSystem::FileExists(targetFile))
    {
        ArdevalUtil::qnvBinInputStream in(targetFile);
        target = in.ReadMesh();
    }
    const std::optional<float> moveNumber = ReadParameterFileMoveNumber(fileName);
    LoadStage list;
    if (moveNumber)
    {
        const std::unique_ptr<misc::qnBinInputStream> in =
            CreateBinInputStreamForFile(BesideParameterFile(fileName, L"mov"));
        ReadListSection(*in, list);
    }
    CheckDrawModeAllowed(settings.drawMode);
    ApplyParameterFile(*this, settings);
    CommitLoad(stock);
    if (target)
        SetTarget(target, false);
    if (moveNumber)
    {
        SetMoveID(static_cast<double>(*moveNumber));
        CommitLoad(list);
    }
}
} // namespace Ardeval
