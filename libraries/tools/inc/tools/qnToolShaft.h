#pragma once
// The body of a generic revolved tool: cutting and non-cutting parts with
// revolved profiles, stacked along the axis from the tip upwards. Each
// part's profile starts where the previous part ended. A shaft with cutting
// parts cuts with a diameter.
#include "tools/qnSolidDefinition.h"
#include "tools/qnToolPartDefinition.h"

#include <misc/qnAutoPointer.h>

#include <utility>
#include <vector>

namespace cadcam
{
// A checked cast: every solid kind but the revolved one throws.
template <typename T> class qnCasting2SolidDefinitionChecker : public qnSolidDefinitionVisitorGetter<T>
{
public:
    void Visit(const qnWireSolidDefinition<T>& solid) override;
    void Visit(const qnTurningSolidDefinition<T>& solid) override;
    void Visit(const qnMeshSolidDefinition<T>& solid) override;
    void Visit(const qnExtrudedSolidDefinition<T>& solid) override;
    void Visit(const qnRevolvedSolidDefinition<T>& solid) override;
    void Visit(const qnSolidDefinition<T>& solid) override;
};

extern template class qnCasting2SolidDefinitionChecker<double>;

const qnRevolvedSolidDefinition<double>&
CastToRevolvedSolidDefinition(const qnSolidDefinition<double>& solid);

// The profile checks of shaft parts; solids that are not revolved throw the
// revolved extractor's errors.
void ValidateCuttingPart(const qnToolPartDefinition<double>& part);
void ValidateNonCuttingPart(const qnToolPartDefinition<double>& part);

class qnToolShaft
{
public:
    using Units = measures::qnUnitsFactory::Units;
    using PartPointer = misc::qnAutoPointer<qnToolPartDefinition<double>>;
    using PartList = std::vector<PartPointer>;
    // A part and the axial position where its profile's origin lies.
    using PartWithPosition = std::pair<PartPointer, double>;
    using PartsWithPositions = std::vector<PartWithPosition>;

    // Cutting and non-cutting parts are checked; holders (2232), arbors
    // (2231) and unknown parts (2184) are refused.
    class qnToolShaftPartsValidator : public qnToolPartDefinitionVisitor<double>
    {
    public:
        void Visit(const qnHolderDefinition<double>& part) override;
        void Visit(const qnArborDefinition<double>& part) override;
        void Visit(const qnNonCuttingPartDefinition<double>& part) override;
        void Visit(const qnCuttingPartDefinition<double>& part) override;
        void Visit(const qnToolPartDefinition<double>& part) override;
    };

    // Appends a deep copy of every visited part to the target list.
    class qnToolShaftPartsCloner : public qnToolPartDefinitionVisitor<double>
    {
    public:
        explicit qnToolShaftPartsCloner(PartList& target) : m_target(&target) {}
        void Visit(const qnHolderDefinition<double>& part) override;
        void Visit(const qnArborDefinition<double>& part) override;
        void Visit(const qnNonCuttingPartDefinition<double>& part) override;
        void Visit(const qnCuttingPartDefinition<double>& part) override;
        void Visit(const qnToolPartDefinition<double>& part) override;

    private:
        PartList* m_target;
    };

    // Picks the parts of the kinds in the mask (bit 1 cutting, bit 2
    // non-cutting) with their axial positions.
    class qnToolShaftPartsExtractor : public qnToolPartDefinitionVisitor<double>
    {
    public:
        enum Kind : int
        {
            CuttingKind = 1,
            NonCuttingKind = 2
        };

        // Mode 0 collects copies of the parts, any other mode shared pointers.
        qnToolShaftPartsExtractor(int kindMask, int mode) : m_kindMask(kindMask), m_mode(mode) {}

        void Visit(const qnHolderDefinition<double>& part) override;
        void Visit(const qnArborDefinition<double>& part) override;
        void Visit(const qnNonCuttingPartDefinition<double>& part) override;
        void Visit(const qnCuttingPartDefinition<double>& part) override;
        void Visit(const qnToolPartDefinition<double>& part) override;

        void Extract(const PartList& parts);

        const std::vector<std::pair<qnCuttingPartDefinition<double>, double>>& GetCuttingParts() const
        {
            return m_cuttingParts;
        }
        const std::vector<std::pair<qnNonCuttingPartDefinition<double>, double>>& GetNonCuttingParts() const
        {
            return m_nonCuttingParts;
        }
        const PartsWithPositions& GetPartsWithPositions() const { return m_parts; }

    private:
        std::vector<std::pair<qnCuttingPartDefinition<double>, double>> m_cuttingParts;
        std::vector<std::pair<qnNonCuttingPartDefinition<double>, double>> m_nonCuttingParts;
        PartsWithPositions m_parts;
        double m_position = 0.0;
        int m_lastKind = 0;
        int m_kindMask;
        int m_mode;
    };

    // Stacks the parts and measures the result.
    class qnBasicToolShaftAnalyser : public qnToolPartDefinitionVisitor<double>
    {
    public:
        explicit qnBasicToolShaftAnalyser(bool hasParts);

        void Visit(const qnHolderDefinition<double>& part) override;
        void Visit(const qnArborDefinition<double>& part) override;
        void Visit(const qnNonCuttingPartDefinition<double>& part) override;
        void Visit(const qnCuttingPartDefinition<double>& part) override;
        void Visit(const qnToolPartDefinition<double>& part) override;

        // 0 when no part had a profile.
        double GetBottom() const { return m_stacked ? m_bottom : 0.0; }
        double GetTotalLength() const { return m_totalLength; }
        double GetCuttingLength() const { return m_cuttingLength; }
        double GetCuttingDiameter() const { return m_cuttingDiameter; }

    private:
        // False for a part without profile, which is skipped.
        bool Stack(const qnToolPartDefinition<double>& part);

        double m_top = 0.0;
        double m_bottom = 0.0;
        double m_totalLength = 0.0;
        double m_cuttingLength = 0.0;
        double m_cuttingDiameter = 0.0;
        double m_cuttingStart;
        bool m_stacked = false;
    };

    // Validates every part, then shares them. A shaft with cutting parts
    // must cut with a diameter above 1e-12, else qncadcamException 2198
    // (cutting parts of zero, tiny or negative radius cut nothing).
    explicit qnToolShaft(const PartList& parts);
    // Checks both as above, then holds a new cutting part and a new non-cutting part.
    qnToolShaft(const qnToolPartDefinition<double>& cuttingPart,
                const qnToolPartDefinition<double>& nonCuttingPart);
    // Deep copies of the parts.
    qnToolShaft(const qnToolShaft& other);
    qnToolShaft& operator=(const qnToolShaft& other);
    ~qnToolShaft();

    const PartList& GetParts() const { return m_parts; }

    double GetCuttingDiameter() const;
    double GetCuttingLength() const;
    double GetTotalLength() const;
    double GetBottom() const;

    // Shared part pointers with positions.
    PartsWithPositions GetCuttingParts() const;
    PartsWithPositions GetNonCuttingParts() const;
    PartsWithPositions GetPartsWithPositions() const;

    // Converts every part from its own units.
    void ChangeUnits(Units newUnits);

private:
    qnBasicToolShaftAnalyser Analyse() const;
    void CheckCuttingDiameter() const;

    PartList m_parts;
};
} // namespace cadcam
