/*
 * Generates a family of constexpr predicates from a single macro list, each telling from the
 * version number alone whether a record has some field or layout. A row names one of four
 * comparison helpers and a threshold, and one expansion turns the rows into functions, so a rule
 * is changed by editing its row. Nothing here holds state, so predicates can be asked in any order
 * and at compile time. They don't check the range of their argument: a version above the current
 * one just gets the answers of the newest layout, which is why CheckFileVersion has to come before
 * them.
 */
#pragma once
// Every file-version threshold of the versioned binary format, in one table.
// Writers always produce kCurrentVersion; readers accept kOldestVersion to
// kCurrentVersion and decide each optional field with one predicate of this
// table on the version fixed when the reader was made. A record reader never
// compares a version with a literal of its own.
#include <cstdint>

namespace cadcam
{
namespace binversion
{
// Inclusive: 3 is accepted, 2 is refused. The band tests at the end of this header have only an
// upper limit, so they depend on this bound being enforced first.
constexpr std::uint32_t kOldestVersion = 3;
// Inclusive as well. At 882 the Above and From rows all answer true and the Below and UpTo rows
// all answer false, and that set of answers describes what a writer must produce. When this number
// rises, a field added by the new version needs its own row, for example From 883, so that files
// of version 882 and older still answer false.
constexpr std::uint32_t kCurrentVersion = 882;
// The reader chain's bands: 3-4, 5-6 and 7 to the current version.
constexpr std::uint32_t kFirstLayerTop = 4;
// An inclusive top, like the one before it. The last band has no constant of its own: it starts
// one above this value, at 7, and ends where the version gate does. Moving a top hands a version
// to a different layer, which must then be able to read that version's records.
constexpr std::uint32_t kSecondLayerTop = 6;
// Archives written before the marker begin with a version in this range.
constexpr std::uint32_t kOldestMarkerlessArchive = 222;
// Both ends belong to the range, so 222 and 848 can each be the leading version of such an
// archive. This bound is independent of kCurrentVersion and doesn't move when that one rises,
// because it describes archives that already exist.
constexpr std::uint32_t kNewestMarkerlessArchive = 848;

namespace detail
{
// Strict: the threshold is the last version without the feature. With MeshHasUnit and 111, version
// 111 gives false and 112 gives true. For whole numbers Above n equals From n + 1, so swapping the
// two without adjusting the number shifts a rule by one version and misaligns the reading of every
// later value in that file.
constexpr bool Above(std::uint32_t version, std::uint32_t n)
{
    return version > n;
}
// Inclusive: the threshold is the first version with the feature. With PolyLineCountsPoints and
// 392, version 391 gives false and 392 gives true.
constexpr bool From(std::uint32_t version, std::uint32_t n)
{
    return version >= n;
}
// The exact opposite of From for the same threshold. Rows of this kind can overlap:
// HelixAngleIsCosine (377) and HelixAngleIsRadians (378) are both true for version 376, only the
// second is true for 377, and neither for 378. Code choosing between them must ask for the cosine
// first.
constexpr bool Below(std::uint32_t version, std::uint32_t n)
{
    return version < n;
}
// The exact opposite of Above for the same threshold, which here is the last version with the old
// layout. Overlap matters here too: for version 9 both MeshIsTriangleSoupWithoutNormals (9) and
// MeshIsTriangleSoup (100) are true, so the narrower one has to be tested first.
constexpr bool UpTo(std::uint32_t version, std::uint32_t n)
{
    return version <= n;
}
} // namespace detail

// X(predicate, comparison, threshold): predicate(v) is "v comparison threshold".
#define QN_BIN_VERSION_RULES(X)                                                                              \
    /* basic values and archives */                                                                          \
    X(ArchiveImpliesWideChars, Above, 428)                                                                   \
    /* 2D geometry */                                                                                        \
    X(HelperPolyLineIsUntagged, UpTo, 48)                                                                    \
    X(PolyLineCountsPoints, From, 392)                                                                       \
    /* meshes */                                                                                             \
    X(MeshIsTriangleSoupWithoutNormals, UpTo, 9)                                                             \
    X(MeshIsTriangleSoup, UpTo, 100)                                                                         \
    X(MeshHasUnit, Above, 111)                                                                               \
    X(MeshHasId, Above, 788)                                                                                 \
    /* moves */                                                                                              \
    X(MoveHasExtraInt, Below, 80)                                                                            \
    X(MoveHasAuxiliaryId, Above, 90)                                                                         \
    X(MoveHasStamp, Above, 174)                                                                              \
    /* tool paths, sections and fits */                                                                      \
    X(ToolpathIsFlatMoveList, Below, 32)                                                                     \
    X(LinkHasLinkCode, Above, 71)                                                                            \
    X(ToolpathHasUnit, Above, 116)                                                                           \
    X(SectionHasParameters, From, 280)                                                                       \
    X(ToolpathHasMarkers, Above, 282)                                                                        \
    X(SectionHasOnePolyLineFit, Below, 359)                                                                  \
    X(HelixAngleIsCosine, Below, 377)                                                                        \
    X(HelixAngleIsRadians, Below, 378)                                                                       \
    X(HelixFitIsFull, Above, 535)                                                                            \
    /* attributes */                                                                                         \
    X(ThreadAttributeHasExtraBoolFrom, From, 370)                                                            \
    X(ThreadAttributeHasExtraBoolUpTo, UpTo, 474)                                                            \
    X(KeepPartsHasFlagAndText, Above, 426)                                                                   \
    X(KeepPartsHasLines, Above, 476)                                                                         \
    X(ArcAttributeHasFirstFlag, Above, 457)                                                                  \
    X(ArcAttributeHasFirstValue, Above, 497)                                                                 \
    X(ArcAttributeHasSecondFlag, Above, 644)                                                                 \
    X(ArcAttributeHasSecondValue, Above, 772)                                                                \
    X(ShortestPathRotationHasNames, From, 793)                                                               \
    /* tool entries and axis records */                                                                      \
    X(AxisValuesAreFloats, From, 133)                                                                        \
    X(ToolEntryHasFirstText, Above, 150)                                                                     \
    X(AxisRecordHasMode, From, 204)                                                                          \
    X(ToolEntryHasMeshes, Above, 265)                                                                        \
    X(AxisRecordHasAttributes, Above, 365)                                                                   \
    X(AxisRecordHasSecondFlag, Above, 416)                                                                   \
    X(AxisRecordHasSecondText, Above, 786)                                                                   \
    X(AxisRecordHasThirdFlag, From, 856)                                                                     \
    /* tools */                                                                                              \
    X(ToolHasUnits, Above, 24)                                                                               \
    X(WireToolHasEndFlag, From, 599)                                                                         \
    X(ToolHasCurrentTypeId, From, 698)                                                                       \
    X(PartIsPolyLineProfile, UpTo, 48)                                                                       \
    X(PartIsContourProfile, UpTo, 60)                                                                        \
    X(PartNeedsValidation, Below, 365)                                                                       \
    X(RevolvedProfileNeedsRepair, Below, 365)                                                                \
    X(ExtrudedProfilesArePolyLines, Below, 881)                                                              \
    X(ExtrudedHasDirection, Above, 839)                                                                      \
    X(TurningSolidHasData, Above, 647)                                                                       \
    X(WireSolidHasData, Above, 835)                                                                          \
    X(HolderIsCylinderPair, UpTo, 21)                                                                        \
    X(ArborIsCylinderPair, UpTo, 22)                                                                         \
    X(ShoulderIsAbsent, Below, 130)                                                                          \
    X(ShoulderHasUnits, Above, 130)                                                                          \
    X(ShoulderFromCompatibility, Below, 154)                                                                 \
    X(LollipopHasOutsideDiameter, From, 155)                                                                 \
    X(LollipopNeedsRepair, Below, 302)                                                                       \
    X(CenterDrillHasPilotDiameter, From, 729)                                                                \
    X(CenterDrillHasPilotLength, From, 832)                                                                  \
    X(ReamerHasRatio, From, 823)                                                                             \
    X(TaperMillNeedsDiameterRepair, Below, 33)                                                               \
    X(SlotMillIsCompatible, UpTo, 551)                                                                       \
    X(BarrelHasExtraValuesFrom, From, 741)                                                                   \
    X(BarrelHasExtraValuesUpTo, UpTo, 753)                                                                   \
    X(ConvexTipHasFlatness, From, 287)                                                                       \
    X(GenericRevolvedHasPartList, Above, 259)                                                                \
    X(TriangleTurningToolExists, From, 595)                                                                  \
    X(TurningToolExists, From, 601)                                                                          \
    X(TurningToolHasUnits, UpTo, 746)                                                                        \
    X(TurningToolHasDroppedValuesFrom, From, 595)                                                            \
    X(TurningToolHasDroppedValuesUpTo, UpTo, 716)                                                            \
    X(TurningToolHasHolder, From, 648)                                                                       \
    X(GenericExtrudedHasArbor, Above, 744)                                                                   \
    X(GenericSawingHasRecord, Above, 423)                                                                    \
    X(ChainSawHasBlade, From, 423)                                                                           \
    X(OpticDiamondHasRecord, Above, 876)

// The comparison is pasted after detail::, so a row may only name a function of that namespace,
// and renaming a helper means changing its rows. Being constexpr, the generated functions are
// implicitly inline, so including this header in several source files causes no duplicate
// definitions.
#define QN_BIN_VERSION_PREDICATE(name, comparison, threshold)                                                \
    constexpr bool name(std::uint32_t version)                                                               \
    {                                                                                                        \
        return detail::comparison(version, threshold);                                                       \
    }
// The row for ToolHasUnits becomes a function returning detail::Above(version, 24): false for 24,
// true for 25. A feature that came and went takes two rows whose answers must be combined with
// "and": BarrelHasExtraValuesFrom (741) and BarrelHasExtraValuesUpTo (753) are both true for 745,
// while 754 passes only the first. The list macro stays defined after this, so it can be expanded
// again with another X.
QN_BIN_VERSION_RULES(QN_BIN_VERSION_PREDICATE)
#undef QN_BIN_VERSION_PREDICATE

// Versions 3 and 4 are read by the first layer of the reader chain, 5 and 6 by the second.
constexpr bool IsFirstLayerVersion(std::uint32_t version)
{
    // No lower limit is tested, so 0 to 2 would pass as well; the version gate has to exclude them
    // beforehand.
    return version <= kFirstLayerTop;
}
// Also true for versions 3 and 4, so it singles out the second band only after IsFirstLayerVersion
// has answered false. Version 4 satisfies both tests, 5 only this one, and 7 neither, which leaves
// it to the last layer.
constexpr bool IsSecondLayerVersion(std::uint32_t version)
{
    return version <= kSecondLayerTop;
}

// The one version gate of the readers: accepts kOldestVersion to `supported`
// (unsigned comparisons) and otherwise throws qncadcamException 2335 with the
// text "binary log file version doesn't match logger supported versions.\n"
// "Version read: <v>, version known: 3 to <supported>. Cannot process this file.".
void CheckFileVersion(std::uint32_t version, std::uint32_t supported);
} // namespace binversion
} // namespace cadcam
