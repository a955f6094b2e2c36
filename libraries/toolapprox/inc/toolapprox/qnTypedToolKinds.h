#pragma once
// Tool kind lists in tool visitor slot order. The 22 typed revolved tool kinds
// (slots 17 to 38), each with the class that approximates its profile:
// X(tool class, approximation class).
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

// The nine typed turning inserts (slots 3 to 11): X(tool class).
#define QN_TURNING_TOOL_KINDS(X)                                                                             \
    X(qnDiamondTurningTool)                                                                                  \
    X(qnGrooveTurningTool)                                                                                   \
    X(qnHexagonalTurningTool)                                                                                \
    X(qnOctagonalTurningTool)                                                                                \
    X(qnRoundTurningTool)                                                                                    \
    X(qnPentagonalTurningTool)                                                                               \
    X(qnSquareTurningTool)                                                                                   \
    X(qnParallelogramTurningTool)                                                                            \
    X(qnTriangleTurningTool)
