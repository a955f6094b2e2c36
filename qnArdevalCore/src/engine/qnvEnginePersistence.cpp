// The engine's save and load operations on streams and files: their call
// frames, the file streams, the library's errors for foreign ones, and the
// staging of every load (qnvEngineSnapshot.cpp reads the sections).
#include <qnArdevalCore/engine/qnvEngine.h>

#include "engine/qnvEngineLoadStage.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/comparison/qnvTargetComparisonHandler.h>
#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/engine/qnvEngineCallFrame.h>
#include <qnArdevalCore/persistence/qnEnginePersistence.h>
#include <qnArdevalCore/persistence/qnParameterFile.h>
#include <qnArdevalCore/persistence/qnParametersRecords.h>
#include <qnArdevalCore/persistence/qnvBinLogStreams.h>
#include <qnArdevalCore/persistence/qnvCompressedFileStream.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/simulation/qnvSimulationPlayer.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/persistence/qnArdevalBoostArchives.h>

#include <mesh/qnTMesh.h>
#include <misc/qnException.h>
#include <misc/qnStdStreams.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <sys/stat.h>

namespace Ardeval
{
namespace
{
// The two job types tell a progress handler which operation is running: PrepareSaveProgress sets
// the first, the file overload of LoadSimulation sets the second.
constexpr std::int32_t kJobSave = 11;
constexpr std::int32_t kJobLoad = 12;

// True only for a regular file. stat follows symbolic links, so a link to a regular file counts,
// while a directory, or a path that stat can't reach, gives false.
bool FileExists(const misc::qnstring& fileName)
{
    struct stat info;
    return ::stat(fileName.ToStdString().c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The library's own errors pass; any other becomes one with the operation's name.
template <class F> void WithLibraryErrors(const char* operation, const F& work)
{
    // The callers hand in their whole body as a lambda, so a return inside it leaves only the
    // lambda and the calling method goes on after this call.
    try
    {
        work();
    }
    catch (const misc::qnException&)
    {
        // This handler stands first and rethrows the same object, so a library error keeps its own
        // number and text, even if its type should also derive from std::exception.
        throw;
    }
    catch (const std::exception& error)
    {
        // A foreign error keeps only its what() text, joined with the operation's name under
        // number 0. Something thrown that isn't a std::exception matches neither handler and
        // passes through unchanged.
        throw misc::qnException(0, misc::MakeErrorMessage(operation, misc::qnstring(std::string(error.what()))));
    }
}

qnvCallArguments StreamArgument()
{
    // The writer is static so that it is still there after this function returns, should the
    // returned arguments refer to it. The locals used by the file overloads live as long as their
    // call frame instead.
    static const auto writer = [](std::wostream& out) { out << L"(stream)"; };
    return MakeCallArguments(writer);
}

// The number of serialization steps of a stock.
std::uint32_t SerializationSteps(const qnvWorkpiece& stock)
{
    // The weights make both stock kinds weigh the same when full: three non-empty surfaces give 3
    // * 300 = 900, and one non-empty height field gives 900 as well. A stock of another kind
    // starts at 0.
    std::uint32_t steps = 0;
    if (const auto* ext = dynamic_cast<const qnvExtFieldWorkpiece*>(&stock))
    {
        // An empty surface has a count of 0 in U or V, so the product is 0 and that direction adds
        // nothing. A stock with only two filled directions counts 600.
        for (int d = 0; d < 3; ++d)
            if (ext->GetSurface(d).GetCountU() * ext->GetSurface(d).GetCountV() > 0)
                steps += 300;
    }
    else if (const auto* field = dynamic_cast<const qnvFieldWorkpiece*>(&stock))
    {
        if (!field->GetHeightField().GetElements().empty())
            steps += 900;
    }
    // The initial geometry adds steps only when it is a mesh with triangles; other kinds of
    // initial geometry add none. A mesh geometry whose mesh holder is null is an error, not an
    // empty mesh.
    if (stock.HasInitialGeometry())
        if (const auto* mesh = dynamic_cast<const qnvInitStockMesh*>(stock.GetInitialGeometry().Get()))
        {
            if (mesh->GetMesh().IsNull())
                misc::ThrowNullPointerAccess();
            if (!mesh->GetMesh()->GetTriangles().empty())
                steps += 100;
        }
    return steps;
}
// The step count (the stock's, 100 more with targets), its debug line and
// the handler's job; without a stock "Velmor: Active workpiece is not
// initialized!".
qnvSaveProgress PrepareSaveProgress(const qnvWorkpiece* stock, const qnvTargetComparisonHandler* targets,
                                    qnDravikArdevalProgressHandler* handler)
{
    // Checked first, since the stock is dereferenced just below. Both SaveSimulation overloads
    // call this before they write, so a save without a stock ends here with nothing written.
    if (stock == nullptr)
        throw misc::qnException(0, L"Velmor: Active workpiece is not initialized!");
    qnvSaveProgress progress;
    // Stock and target steps are kept apart in the result, and only their sum goes to the handler.
    // Three filled directions, a filled initial mesh and at least one target give 900 + 100 and
    // 100, so 1100 steps.
    progress.stockSteps = SerializationSteps(*stock);
    progress.otherSteps = targets != nullptr && !targets->GetTargets().empty() ? 100 : 0;
    const std::uint32_t steps = progress.stockSteps + progress.otherSteps;
    if (qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value)
        QNV_LOG_LINE(L"Step Count for Serialization: " << steps);
    // Without a handler the counts are still returned, because SaveEngineState takes the progress
    // record either way.
    if (handler == nullptr)
        return progress;
    // Reset comes before the job's own values are set, so that it can't wipe them.
    handler->Reset();
    handler->SetJobType(kJobSave);
    handler->SetStepCount(steps);
    handler->SetTitle(misc::qnstring(L"Save Simulation"));
    progress.handler = handler;
    return progress;
}

// The callers reach this only after the guarded work has returned. A failed save or load throws
// past it, so the handler gets no completion message for it.
void ReportComplete(qnDravikArdevalProgressHandler* handler, const wchar_t* message)
{
    if (handler != nullptr)
        handler->SetMessage(misc::qnstring(message));
}

// A block file committed over the old one only when it was written whole.
template <class F> void WriteBlockFile(const misc::qnstring& fileName, const F& write)
{
    qnvCompressedOutputFileStream file(fileName);
    write(file);
    // Reached only when write has returned. If write throws, the file object is destroyed without
    // this call, and that is how the old file stays in place. An error raised while closing still
    // reaches the caller.
    file.Close();
}
} // namespace

// Lets every file load accept both compressed and plain files. The caller owns the stream and must
// keep it alive while an archive or a section reader still uses it.
std::unique_ptr<misc::qnBinInputStream> CreateBinInputStreamForFile(const misc::qnstring& fileName)
{
    if (ArdevalUtil::IsZlibFile(fileName))
        return std::make_unique<qnvCompressedInputFileStream>(fileName);
    return std::make_unique<misc::qnStdInputStream>(fileName);
}

// Recognises the text form by its first line, which must be exactly the section name. A file that
// can't be opened gives false, so the caller goes on to treat it as a binary file.
bool IsParameterFile(const misc::qnstring& fileName)
{
    static const char kSection[] = "[ArdevalParameter]";
    // sizeof counts the closing zero, so the length is 19 - 1 = 18 characters.
    const std::size_t length = sizeof kSection - 1;
    std::FILE* file = std::fopen(fileName.ToStdString().c_str(), "rb");
    if (file == nullptr)
        return false;
    // At most the section line and its line end, never a whole binary file.
    char head[sizeof kSection + 2] = {};
    // Reads at most 18 + 2 = 20 bytes: the section name and room for a two-byte line end. A
    // shorter file is fine as long as the 18 characters are there.
    const std::size_t read = std::fread(head, 1, length + 2, file);
    std::fclose(file);
    if (read < length || std::string(head, length) != kSection)
        return false;
    // What follows the name decides. The end of the file, a line feed, or a carriage return with a
    // line feed is accepted. A lone carriage return is accepted only at the end of the file, so
    // "\rX" is refused, and so is a blank after the bracket.
    const std::string rest(head + length, read - length);
    return rest.empty() || rest[0] == '\n' || rest == "\r" || rest == "\r\n";
}

// A stream has no name, so the call arguments and the record both carry the text "(stream)" in its
// place.
void qnvEngine::SaveSimulation(misc::qnBinOutputStream& stream)
{
    auto record = [](qnvBinRecorder& r) { r.SaveSimulation(L"(stream)"); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SaveSimulation, StreamArgument(), MakeRecordWriter(record));
    WithLibraryErrors("Ardeval::qnvEngine::SaveSimulation",
                      [&]
                      {
                          // Prepared before SaveEngineState runs, so a missing stock is reported
                          // before a byte goes to the caller's stream.
                          const qnvSaveProgress progress = PrepareSaveProgress(
                              m_apWorkpiece.Get(), m_targetComparisonHandler.Get(), m_progressHandler);
                          SaveEngineState(*this, stream, progress);
                      });
    ReportComplete(m_progressHandler, L"Save Simulation Complete");
}

void qnvEngine::SaveSimulation(const misc::qnstring& fileName)
{
    // Both lambdas are declared before the frame and so destroyed after it. They capture by
    // reference, and the frame may use them up to its own end.
    auto arguments = [&](std::wostream& out) { out << fileName; };
    auto record = [&](qnvBinRecorder& r) { r.SaveSimulation(fileName); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SaveSimulation, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    WithLibraryErrors("Ardeval::qnvEngine::SaveSimulation",
                      [&]
                      {
                          // Refused before the file is touched: an existing file keeps its bytes.
                          const qnvSaveProgress progress = PrepareSaveProgress(
                              m_apWorkpiece.Get(), m_targetComparisonHandler.Get(), m_progressHandler);
                          // The progress record is taken by reference from the enclosing lambda,
                          // which is still running while the block file is written.
                          WriteBlockFile(fileName, [&](misc::qnBinOutputStream& file)
                                         { SaveEngineState(*this, file, progress); });
                      });
    ReportComplete(m_progressHandler, L"Save Simulation Complete");
}

void qnvEngine::LoadSimulation(misc::qnBinInputStream& stream)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::LoadSimulation);
    // The guard is opened before the work and used after it, so library calls made during the load
    // count as nested and the load stays the outermost call to record.
    qnvBinRecorderCallGuard recorder(m_recorder);
    WithLibraryErrors("Ardeval::qnvEngine::LoadSimulation",
                      [&]
                      {
                          // Everything is read into the stage first. If the stream breaks off,
                          // ReadSnapshot throws and CommitLoad isn't reached.
                          LoadStage stage;
                          ReadSnapshot(stream, stage);
                          CommitLoad(stage);
                          // Must follow CommitLoad, so that it works on the parameters in place
                          // after the load. The returned value isn't used.
                          m_parameters->GetDrawModeState(2);
                      });
    // Recorded after the load, since the record is given the engine itself and must find the
    // loaded state there. A load that throws doesn't get this far.
    auto record = [&](qnvBinRecorder& r) { r.LoadSimulation(L"(loaded simulation from stream)", *this); };
    recorder.RecordIfOutermost(MakeRecordWriter(record));
}

void qnvEngine::LoadSimulation(const misc::qnstring& fileName)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::LoadSimulation);
    qnvBinRecorderCallGuard recorder(m_recorder);
    // This check stands outside the try block below, so a missing file is reported as 3601 and not
    // wrapped into 10008. The progress handler hasn't been touched yet either.
    if (!FileExists(fileName))
        throw misc::qnException(3601, L"Unknown error.");
    if (m_progressHandler != nullptr)
    {
        m_progressHandler->Reset();
        m_progressHandler->SetJobType(kJobLoad);
        // A fixed count, unlike a save: the stock that would give the real number hasn't been read
        // at this point.
        m_progressHandler->SetStepCount(1000);
        m_progressHandler->SetTitle(misc::qnstring(L"Load Simulation"));
    }
    try
    {
        WithLibraryErrors("Ardeval::qnvEngine::LoadSimulation",
                          [&]
                          {
                              // The text form has to be sorted out before a binary stream is
                              // opened. Its loader does its own staging and commits, so the stage
                              // below isn't used for it.
                              if (IsParameterFile(fileName))
                              {
                                  LoadSimulationFromParameterFile(fileName);
                                  m_parameters->GetDrawModeState(2);
                                  // Leaves only the lambda. The completion message and the record
                                  // at the end of the method still follow for a parameter file.
                                  return;
                              }
                              LoadStage stage;
                              {
                                  // The inner block closes the file before the commit, so the file
                                  // is no longer held open while the engine changes.
                                  const std::unique_ptr<misc::qnBinInputStream> stream =
                                      CreateBinInputStreamForFile(fileName);
                                  ReadSnapshot(*stream, stage, m_progressHandler);
                              }
                              CommitLoad(stage);
                              m_parameters->GetDrawModeState(2);
                          });
    }
    catch (const misc::qnException& error)
    {
        // Every library error from the load leaves as 10008 with the first error as its cause. A
        // std::bad_alloc, for example, first becomes a library error with number 0 and the
        // operation's name, then the cause of a 10008.
        throw misc::qnException(10008, L"Unknown error.", &error);
    }
    ReportComplete(m_progressHandler, L"Load Simulation Complete");
    // Like the stream overload this records after the commit, but with the real file name.
    auto record = [&](qnvBinRecorder& r) { r.LoadSimulation(fileName, *this); };
    recorder.RecordIfOutermost(MakeRecordWriter(record));
}

void qnvEngine::SaveParameters(const misc::qnstring& fileName)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SaveParameters);
    WithLibraryErrors("Ardeval::qnvEngine::SaveParameters",
                      [&]
                      {
                          WriteBlockFile(fileName,
                                         [&](misc::qnBinOutputStream& file)
                                         {
                                             // The archive is local to this lambda, so it is gone
                                             // before WriteBlockFile closes the file. Anything it
                                             // writes on destruction still lands in the file.
                                             misc::qnBOBoostArchive archive(&file);
                                             // The cast only adds const and makes no copy: the
                                             // engine's live parameters are what is written.
                                             archive << static_cast<const qnvParameters&>(*m_parameters);
                                         });
                      });
}

void qnvEngine::LoadParameters(const misc::qnstring& fileName)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::LoadParameters);
    WithLibraryErrors("Ardeval::qnvEngine::LoadParameters",
                      [&]
                      {
                          // Only the settings of a parameter file are applied here. The stock,
                          // target and move files beside it are read by
                          // LoadSimulationFromParameterFile, not by this method.
                          if (IsParameterFile(fileName))
                          {
                              const qnvParameterFileSettings settings = ReadParameterFile(fileName);
                              // Refused before anything is applied.
                              CheckDrawModeAllowed(settings.drawMode);
                              ApplyParameterFile(*this, settings);
                              return;
                          }
                          LoadStage stage;
                          {
                              const std::unique_ptr<misc::qnBinInputStream> stream =
                                  CreateBinInputStreamForFile(fileName);
                              // The archive works on a raw pointer to the stream. It is declared
                              // after the stream and therefore destroyed before it; keep that
                              // order.
                              misc::qnBIBoostArchive archive(stream.get());
                              // The archive fills a fresh object, so a file that fails halfway
                              // leaves the engine's parameters untouched. CommitLoad then takes a
                              // stage in which only the parameters were filled.
                              stage.parameters = std::make_unique<qnvParameters>();
                              archive >> *stage.parameters;
                          }
                          CommitLoad(stage);
                          m_parameters->GetDrawModeState(2);
                      });
}

// Writes the stock alone, without the step count and handler setup of SaveSimulation, so no
// progress job is started here.
void qnvEngine::SerializeCurrentStock(misc::qnBinOutputStream& stream)
{
    auto record = [](qnvBinRecorder& r) { r.SerializeCurrentStock_Stream(); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SerializeCurrentStock, StreamArgument(),
                             MakeRecordWriter(record));
    WithLibraryErrors("Ardeval::qnvEngine::SerializeCurrentStock", [&] { WriteStock(stream); });
}

void qnvEngine::SerializeCurrentStock(const misc::qnstring& fileName)
{
    auto arguments = [&](std::wostream& out) { out << fileName; };
    // The two overloads use different recorder calls, one for a stream and one that keeps the file
    // name.
    auto record = [&](qnvBinRecorder& r) { r.SerializeCurrentStock_Filename(fileName); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SerializeCurrentStock, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    WithLibraryErrors("Ardeval::qnvEngine::SerializeCurrentStock",
                      [&] { WriteBlockFile(fileName, [&](misc::qnBinOutputStream& file) { WriteStock(file); }); });
}

// The work is in LoadStock; this frame adds the error naming and the record, which is written only
// after the new stock is in place.
void qnvEngine::DeserializeCurrentStock(misc::qnBinInputStream& stream)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::DeserializeCurrentStock);
    qnvBinRecorderCallGuard recorder(m_recorder);
    WithLibraryErrors("Ardeval::qnvEngine::DeserializeCurrentStock", [&] { LoadStock(stream); });
    auto record = [&](qnvBinRecorder& r) { r.DeserializeCurrentStock(L"(stream)", *this); };
    recorder.RecordIfOutermost(MakeRecordWriter(record));
}

void qnvEngine::DeserializeCurrentStock(const misc::qnstring& fileName)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::DeserializeCurrentStock);
    qnvBinRecorderCallGuard recorder(m_recorder);
    WithLibraryErrors("Ardeval::qnvEngine::DeserializeCurrentStock",
                      [&]
                      {
                          const std::unique_ptr<misc::qnBinInputStream> stream =
                              CreateBinInputStreamForFile(fileName);
                          // LoadStock reads and commits in one go, so the file stays open until
                          // the lambda ends, which is still before the call is recorded.
                          LoadStock(*stream);
                      });
    auto record = [&](qnvBinRecorder& r) { r.DeserializeCurrentStock(fileName, *this); };
    recorder.RecordIfOutermost(MakeRecordWriter(record));
}

// Neither overload passes a record writer or opens a recorder guard, so saving a move list makes
// no record entry here.
void qnvEngine::SerializeSimulatedMoveList(misc::qnBinOutputStream& stream)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SerializeSimulatedMoveList);
    WithLibraryErrors("Ardeval::qnvEngine::SerializeSimulatedMoveList", [&] { WriteMoveList(stream); });
}

void qnvEngine::SerializeSimulatedMoveList(const misc::qnstring& fileName)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SerializeSimulatedMoveList);
    WithLibraryErrors("Ardeval::qnvEngine::SerializeSimulatedMoveList",
                      [&] { WriteBlockFile(fileName, [&](misc::qnBinOutputStream& file) { WriteMoveList(file); }); });
}

void qnvEngine::DeserializeSimulatedMoveList(misc::qnBinInputStream& stream)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::DeserializeSimulatedMoveList);
    WithLibraryErrors("Ardeval::qnvEngine::DeserializeSimulatedMoveList",
                      [&]
                      {
                          // Only the list section is read into the stage, and the commit follows
                          // once it is complete. A damaged list throws before CommitLoad.
                          LoadStage stage;
                          ReadListSection(stream, stage);
                          CommitLoad(stage);
                      });
}

void qnvEngine::DeserializeSimulatedMoveList(const misc::qnstring& fileName)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::DeserializeSimulatedMoveList);
    // Tested outside WithLibraryErrors, so the message built here already has to name the
    // operation. The debug line is written only when debug messages are switched on.
    if (!FileExists(fileName))
    {
        if (qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value)
            QNV_LOG_LINE(L"DeserializeSimulatedMoveList: file not found: " << fileName);
        throw misc::qnException(0, misc::MakeErrorMessage("Ardeval::qnvEngine::DeserializeSimulatedMoveList",
                                                          misc::qnstring(L"file not found: ") + fileName));
    }
    WithLibraryErrors("Ardeval::qnvEngine::DeserializeSimulatedMoveList",
                      [&]
                      {
                          LoadStage stage;
                          {
                              // As in LoadSimulation, the file is closed at the end of this block
                              // and the commit comes after it.
                              const std::unique_ptr<misc::qnBinInputStream> stream =
                                  CreateBinInputStreamForFile(fileName);
                              ReadListSection(*stream, stage);
                          }
                          CommitLoad(stage);
                      });
}

// Shared by both DeserializeCurrentStock overloads, which have opened the call frame and the
// recorder guard and which turn foreign errors into library errors.
void qnvEngine::LoadStock(misc::qnBinInputStream& stream)
{
    {
        LoadStage stage;
        ReadStockSection(stream, stage, true);
        CommitLoad(stage);
    }
    // Asked once the staging holder is gone: only a holder shared elsewhere counts.
    if (m_apWorkpiece.GetRefCount() > 1)
        QNV_LOG_LINE(L"Ardeval::qnvEngine::DeserializeCurrentStock: Warning!!! Stock autopointer's reference "
                     L"count exceeds 1. m_apWorkpiece.GetRefCount()="
                     << m_apWorkpiece.GetRefCount());
}
} // namespace Ardeval
