#pragma once
// One counted reference to a tool move: copying adds a reference, dropping
// releases it (the last release deletes the move).
#include <qnArdevalCore/tooltrace/qnvToolMove.h>

#include <utility>

namespace Ardeval
{
class qnvToolMoveRef
{
public:
    qnvToolMoveRef() = default;
    // Adds a reference to the move (none for null).
    explicit qnvToolMoveRef(qnvToolMove* move) : m_move(move)
    {
        if (m_move != nullptr)
            m_move->AddReference();
    }
    qnvToolMoveRef(const qnvToolMoveRef& other) : qnvToolMoveRef(other.m_move) {}
    qnvToolMoveRef(qnvToolMoveRef&& other) noexcept : m_move(std::exchange(other.m_move, nullptr)) {}
    qnvToolMoveRef& operator=(qnvToolMoveRef other) noexcept
    {
        std::swap(m_move, other.m_move);
        return *this;
    }
    ~qnvToolMoveRef()
    {
        if (m_move != nullptr)
            m_move->ReleaseReference();
    }

    qnvToolMove* Get() const { return m_move; }
    qnvToolMove* operator->() const { return m_move; }
    qnvToolMove& operator*() const { return *m_move; }
    explicit operator bool() const { return m_move != nullptr; }
    // Hands the reference over to the caller.
    qnvToolMove* Detach() { return std::exchange(m_move, nullptr); }

private:
    qnvToolMove* m_move = nullptr;
};
} // namespace Ardeval
