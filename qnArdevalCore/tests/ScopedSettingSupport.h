#pragma once
// An engine setting switched for a test's scope and back.
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>

namespace settingstest
{
// An engine setting switched for the scope and back.
template <typename T> class ScopedSetting
{
public:
    ScopedSetting(Ardeval::qnvSetting<T> Ardeval::qnvEngineDebug::*member, T value)
        : m_member(member), m_old((Ardeval::qnvEngineDebug::GetInstance()->*member).value)
    {
        (Ardeval::qnvEngineDebug::GetInstance()->*member).value = value;
    }
    ~ScopedSetting() { (Ardeval::qnvEngineDebug::GetInstance()->*m_member).value = m_old; }
    ScopedSetting(const ScopedSetting&) = delete;
    ScopedSetting& operator=(const ScopedSetting&) = delete;

private:
    Ardeval::qnvSetting<T> Ardeval::qnvEngineDebug::*m_member;
    T m_old;
};
} // namespace settingstest
