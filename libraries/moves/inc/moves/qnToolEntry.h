#pragma once
// A tool of the cadcam reader with two texts, two numbers and meshes by key.
// A turning insert (typed extruded tool) is held as its generic extruded
// tool; every other tool as given. Copies share the tool and the meshes.
#include <mesh/qnTMesh.h>
#include <misc/qnAutoPointer.h>
#include <misc/qnstring.h>

#include <cstdint>
#include <map>

namespace cadcam
{
class qnTool;

class qnToolEntry
{
public:
    using ToolPointer = misc::qnAutoPointer<qnTool>;
    using MeshPointer = misc::qnAutoPointer<qnTMesh<float>>;
    using Meshes = std::map<std::int32_t, MeshPointer>;

    qnToolEntry();
    qnToolEntry(const ToolPointer& tool, const misc::qnstring& firstText, const misc::qnstring& secondText,
                std::int32_t integerValue, double realValue, const Meshes& meshes);
    qnToolEntry(const qnToolEntry& other);
    qnToolEntry& operator=(const qnToolEntry& other);
    ~qnToolEntry();

    // Empty for a record that held no tool.
    const ToolPointer& GetTool() const { return m_tool; }
    const misc::qnstring& GetFirstText() const { return m_firstText; }
    const misc::qnstring& GetSecondText() const { return m_secondText; }
    std::int32_t GetIntegerValue() const { return m_integerValue; }
    double GetRealValue() const { return m_realValue; }
    const Meshes& GetMeshes() const { return m_meshes; }

private:
    ToolPointer m_tool;
    misc::qnstring m_firstText;
    misc::qnstring m_secondText;
    std::int32_t m_integerValue = 0;
    double m_realValue = 0;
    Meshes m_meshes;
};
} // namespace cadcam
