#pragma once
// The 22 typed revolved tool kinds in tool visitor slot order (17 to 38), each
// with the class that approximates its profile: X(tool class, approximation class).
#define QN_TYPED_REVOLVED_TOOL_KINDS(X)                                                                      \
    X(qnConvexTipMill, qnConvexTipMillApproximation)                                                         \
    X(qnBarrelAdvancedMill, qnBarrelAdvancedMillApproximation)                                               \
    X(qnBarrelMill, qnBarrelMillApproximation)                                                               \
    X(qnTapRH, qnTapRHApproximation)                                                                         \
    X(qnTapLH, qnTapLHApproximation)                                                                         \
    X(qnTaperMill, qnTaperMillApproximation)                                                                 \
    X(qnSpotDrill, qnSpotDrillApproximation)                                                                 \
    X(qnSpherMill, qnSpherMillApproximation)                                                                 \
    X(qnSlotMill, qnSlotMillApproximation)                                                                   \
    X(qnReamer, qnReamerApproximation)                                                                       \
    X(qnRadMill, qnRadMillApproximation)                                                                     \
    X(qnLolMill, qnLolMillApproximation)                                                                     \
    X(qnFaceMill, qnFaceMillApproximation)                                                                   \
    X(qnEndMill, qnEndMillApproximation)                                                                     \
    X(qnDrill, qnDrillApproximation)                                                                         \
    X(qnDoveMill, qnDoveMillApproximation)                                                                   \
    X(qnCtrDrill, qnCtrDrillApproximation)                                                                   \
    X(qnCSink, qnCSinkApproximation)                                                                         \
    X(qnCntrBore, qnCntrBoreApproximation)                                                                   \
    X(qnChamferMill, qnChamferMillApproximation)                                                             \
    X(qnBullMill, qnBullMillApproximation)                                                                   \
    X(qnBoreBar, qnBoreBarApproximation)
