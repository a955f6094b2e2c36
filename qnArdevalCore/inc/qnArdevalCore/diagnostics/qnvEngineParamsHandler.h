#pragma once
// How engines learn that the settings were read again from the file.
#include <cstddef>
#include <set>
#include <vector>

namespace Ardeval
{
class qnvEngineParamsHandler
{
public:
    virtual ~qnvEngineParamsHandler() = default;
    // Called on the settings watcher's thread after a successful re-read.
    virtual void ParamsChanged() = 0;
};

// The handlers registered with one settings object, by address; not owned.
class qnvEngineParamsHandlerCollection : public qnvEngineParamsHandler
{
public:
    void ParamsChanged() override;

    void Insert(qnvEngineParamsHandler* handler);
    void Remove(qnvEngineParamsHandler* handler);
    bool Contains(qnvEngineParamsHandler* handler) const { return m_handlers.count(handler) != 0; }
    std::size_t Size() const { return m_handlers.size(); }
    std::vector<qnvEngineParamsHandler*> Members() const;

private:
    std::set<qnvEngineParamsHandler*> m_handlers;
};
} // namespace Ardeval
