#pragma once
// The debug lines of the turning intersector: shown while ShowDebugMessages
// is on, each prefixed with the intersector's own source name
// ("VELMOR: qnvTurningIntersector (<line>):\t "), whichever of its source
// files writes it.
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>

#include <sstream>

#define QNV_TURNING_DEBUG_LINE(expr)                                                                          \
    do                                                                                                         \
    {                                                                                                          \
        if (::Ardeval::qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value)                               \
        {                                                                                                      \
            std::wostringstream qnvTurningLine_;                                                               \
            ::Ardeval::BeginLogLine(qnvTurningLine_, "qnvTurningIntersector", __LINE__) << expr;               \
            ::Ardeval::LogLine(qnvTurningLine_);                                                               \
        }                                                                                                      \
    } while (0)
