/*
 * Gives each thread its own current data pointer and falls back to one default object, shared by
 * all threads, while that pointer is null.
 */
#include <qnArdevalCore/engine/qnArdevalGlobalData.h>

namespace Ardeval
{
namespace
{
thread_local qnArdevalGlobalData* t_current = nullptr;
} // namespace

qnArdevalGlobalData::qnArdevalGlobalData(qnvEngine* engine)
    : m_engine(engine), m_logStream(ArdevalUtil::GetDefaultOutputStream())
{
}

qnArdevalGlobalData& qnArdevalGlobalData::GetDefault()
{
    static qnArdevalGlobalData defaults;
    return defaults;
}

qnArdevalGlobalData* qnArdevalGlobalData::GetCurrent()
{
    return t_current != nullptr ? t_current : &GetDefault();
}

// Stores the bare pointer without taking ownership; passing null brings the default back.
void qnArdevalGlobalData::SetCurrent(qnArdevalGlobalData* data) { t_current = data; }
} // namespace Ardeval
