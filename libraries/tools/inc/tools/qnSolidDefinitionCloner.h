#pragma once
// Visitors over solid definitions: the cloner (the one way parts copy their
// solids) and the extractor of a revolved profile.
#include "tools/qnRevolvedSolidDefinition.h"
#include "tools/qnSolidDefinition.h"

#include <misc/qnAutoPointer.h>

namespace cadcam
{
// Replaces the target's object by a new copy of the visited definition; the
// target alone owns the copy.
template <typename T> class qnSolidDefinitionCloner : public qnSolidDefinitionVisitorGetter<T>
{
public:
    using SolidPointer = misc::qnAutoPointer<qnSolidDefinition<T>>;

    explicit qnSolidDefinitionCloner(SolidPointer& target) : m_target(&target) {}
    ~qnSolidDefinitionCloner() override = default;

    void Visit(const qnWireSolidDefinition<T>& solid) override;
    void Visit(const qnTurningSolidDefinition<T>& solid) override;
    void Visit(const qnMeshSolidDefinition<T>& solid) override;
    void Visit(const qnExtrudedSolidDefinition<T>& solid) override;
    void Visit(const qnRevolvedSolidDefinition<T>& solid) override;
    // qncadcamException 2183.
    void Visit(const qnSolidDefinition<T>& solid) override;

private:
    SolidPointer* m_target;
};

// A heap copy of any known kind of solid definition.
misc::qnAutoPointer<qnSolidDefinition<double>> CloneSolidDefinition(const qnSolidDefinition<double>& solid);

// Gets the revolved profile of a part; every other kind of solid throws its
// own catalogue error.
template <typename T> class qnRevolvedSolidExtractor : public qnSolidDefinitionVisitorGetter<T>
{
public:
    qnRevolvedSolidExtractor();
    ~qnRevolvedSolidExtractor() override = default;

    void Visit(const qnWireSolidDefinition<T>& solid) override;
    void Visit(const qnTurningSolidDefinition<T>& solid) override;
    void Visit(const qnMeshSolidDefinition<T>& solid) override;
    void Visit(const qnExtrudedSolidDefinition<T>& solid) override;
    void Visit(const qnRevolvedSolidDefinition<T>& solid) override;
    void Visit(const qnSolidDefinition<T>& solid) override;

    // Units and profile of the last revolved definition visited.
    const qnRevolvedSolidDefinition<T>& GetResult() const { return m_result; }

private:
    qnRevolvedSolidDefinition<T> m_result;
};

extern template class qnSolidDefinitionCloner<double>;
extern template class qnRevolvedSolidExtractor<double>;
} // namespace cadcam
