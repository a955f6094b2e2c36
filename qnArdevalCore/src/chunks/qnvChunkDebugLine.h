#pragma once
// The debug lines of chunk detection: the source name and line number they
// are known by in the log, written only while "ShowDebugMessages" is on and
// never from inside an OpenMP parallel region.
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>

#include <omp.h>

#define QNV_CHUNK_DEBUG_LINE(source, line, expr)                                                              \
    do                                                                                                         \
    {                                                                                                          \
        if (::Ardeval::qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value && !omp_in_parallel())        \
        {                                                                                                      \
            std::wostringstream qnvChunkLine_;                                                                 \
            ::Ardeval::BeginLogLine(qnvChunkLine_, source, line) << expr;                                      \
            ::Ardeval::LogLine(qnvChunkLine_);                                                                 \
        }                                                                                                      \
    } while (0)

#define QNV_CHUNK_DETECTION_LINE(line, expr) QNV_CHUNK_DEBUG_LINE("qnvChunkDetection", line, expr)
