#pragma once
// The NC text log of an engine: while NCLogEnabled is on, the stock, tools,
// targets, collision meshes, boolean operands and every cutting move go
// into a numbered UTF-16 file in the log folder ("ArdevalLog_0.nc"), with
// every mesh dumped once as ASCII STL beside it.
//
// Every writing operation holds the process-wide NC log mutex and opens,
// appends to and closes the file, so the file on disk always ends with a
// whole operation. A log file is created exclusively by its first write:
// a name another process took meanwhile makes the logger move on to the
// next free number. Write failures never disturb the simulation; the first
// one of each file is reported in the engine log.
#include <qnArdevalUtil/qnvNcMeshFileCache.h>

#include <qnArdevalMath/Quaternion.h>

#include <misc/qnAutoPointer.h>
#include <misc/qnstring.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace cadcam
{
class qnTool;
template <typename T> class qnTMesh;
} // namespace cadcam

namespace Ardeval
{
class qnvAdditionalMoveParameters;
class qnvInitStockGeometry;
class qnvToolTrace;

class qnvNcLogger
{
public:
    using Frame = MATH::Frame<float>;
    using Mesh = cadcam::qnTMesh<float>;
    using MeshPointer = misc::qnAutoPointer<Mesh>;
    using ToolList = std::vector<std::pair<misc::qnAutoPointer<cadcam::qnTool>, std::int32_t>>;

    qnvNcLogger();
    ~qnvNcLogger();
    qnvNcLogger(const qnvNcLogger&) = delete;
    qnvNcLogger& operator=(const qnvNcLogger&) = delete;

    // Starts, restarts (new folder) or stops by NCLogEnabled and LogFilesLocation.
    void StartFromSettings();
    // Stop, then StartFromSettings: a new file name while logging is on.
    void Restart();
    // Logs into this path; an existing file there is deleted first.
    void Open(const misc::qnstring& path);
    void Stop();
    bool IsEnabled() const { return m_enabled.load(); }
    // The current log file's path; empty when stopped.
    misc::qnstring GetFileName() const;

    void SetLoggedTool(std::uint64_t index);
    void SetTool(const ToolList& tools);
    void SetStock(const qnvInitStockGeometry& geometry);
    void SetTargets(const MeshPointer& mesh, float gougeTolerance, float excessTolerance, const float* colour);
    // Not tested against the flag: the engine asks IsEnabled first.
    void AddCollisionMesh(const MeshPointer& mesh);
    void SetCollisionMeshSafety(float distance);
    void MoveCollisionMesh(const Frame& frame);
    void Combine(const Mesh& mesh);
    void Subtract(const Mesh& mesh);
    void SetTurningSpindleMode(std::int32_t mode);
    void Cut(const qnvToolTrace& trace, const qnvAdditionalMoveParameters& move);

private:
    class Access;
    class ToolTraceDispatcher;

    void StopLocked();
    // Open without the mutex; deleteExisting false leaves a found file alone.
    void OpenLocked(const misc::qnstring& path, bool deleteExisting);
    // The next free numbered path in the folder.
    misc::qnstring NextFreePath() const;
    // Creates the file of a new log exclusively, moving on while names are taken.
    void CreateLogFile();
    void ReportFailure(const misc::qnstring& path);
    // An STL dump of the current log: the cached or newly written path.
    template <typename T> misc::qnstring Dump(const misc::qnstring& suffix, const cadcam::qnTMesh<T>& mesh);
    void WriteTool(std::wostream& out, std::size_t index);

    std::atomic<bool> m_enabled{false};
    misc::qnstring m_folder;
    misc::qnstring m_fileName;
    // The text of the running operation, and its bytes as written.
    std::wostringstream m_text;
    std::string m_bytes;
    std::unique_ptr<ArdevalUtil::qnvNcFileNamer> m_fileNamer;
    Frame m_lastFrame;
    ToolList m_tools;
    std::uint64_t m_currentTool = 0;
    std::uint64_t m_lastLoggedTool = ~std::uint64_t(0);
    // The current file was made by this logger; a failure of it was reported.
    bool m_created = false;
    bool m_failureReported = false;
};
} // namespace Ardeval
