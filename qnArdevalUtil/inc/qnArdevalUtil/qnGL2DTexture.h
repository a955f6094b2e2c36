#pragma once
// One GL 2-D texture object of a resource manager: its name (0 = none) and
// the manager that made it. It is valid for drawing when it has a name and
// its manager is valid for the selected context. Release hands the name
// back to the manager (deleted at once in the owner context, queued
// otherwise) and empties the handle; a live handle cannot be copied.
#include <qnArdevalUtil/qnGLResourceManager.h>

#include <cstdint>

namespace ArdevalUtil
{
class qnGL2DTexture : public qnGLResource
{
public:
    qnGL2DTexture() = default;
    qnGL2DTexture(const qnGL2DTexture& other) : qnGLResource(other) {}
    qnGL2DTexture& operator=(const qnGL2DTexture&) = delete;
    ~qnGL2DTexture() { Release(); }

    std::uint32_t GetName() const { return m_name; }
    void SetName(std::uint32_t name) { m_name = name; }
    bool IsValid() const { return m_name != 0 && GetManager() != nullptr && GetManager()->IsValid(); }
    void Release()
    {
        if (m_name == 0)
            return;
        qnGLResourceManager* manager = GetManager();
        const std::uint32_t name = m_name;
        m_name = 0;
        ForgetManager();
        if (manager != nullptr)
            manager->ReleaseTexture(name);
    }
    // Forgets the manager of a handle left with the name 0.
    void Drop()
    {
        m_name = 0;
        ForgetManager();
    }

private:
    std::uint32_t m_name = 0;
};
} // namespace ArdevalUtil
