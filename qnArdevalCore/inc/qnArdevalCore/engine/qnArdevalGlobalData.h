#pragma once
// The engine context of a thread: which engine's operation runs on it and
// where its debug lines go while no log file is open.
#include <qnArdevalUtil/qnvLogStream.h>

namespace Ardeval
{
class qnvEngine;

class qnArdevalGlobalData
{
public:
    // The stream starts as the process-wide debugger-output stream.
    explicit qnArdevalGlobalData(qnvEngine* engine = nullptr);

    qnvEngine* GetEngine() const { return m_engine; }
    void SetEngine(qnvEngine* engine) { m_engine = engine; }
    ArdevalUtil::LogStreamHandle& GetLogStream() { return m_logStream; }
    void SetLogStream(ArdevalUtil::LogStreamHandle stream) { m_logStream = stream; }

    // The calling thread's context, else the process-wide default; never null.
    static qnArdevalGlobalData* GetCurrent();
    // Makes a context current for the calling thread (null: the default). The
    // slot does not own it.
    static void SetCurrent(qnArdevalGlobalData* data);
    static qnArdevalGlobalData& GetDefault();

private:
    qnvEngine* m_engine;
    ArdevalUtil::LogStreamHandle m_logStream;
};
} // namespace Ardeval
