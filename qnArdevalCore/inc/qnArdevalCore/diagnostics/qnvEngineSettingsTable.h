#pragma once
// Every key of "ArdevalEngine.ini" in reading order, with its kind and
// built-in default: X(kind, member, key, default). The member is m_<member>.
//
// Kinds: Bool, Int, Hex (an int written in hexadecimal), Float, Double,
// Vector3f, Vector3i (three numbers separated by blanks) and String.
//
// Seven key names end with a blank that belongs to the name; the reader also
// finds them written without it.
//
// "DrawTracePolygon" stands in both sections, as two settings.

// The logging switches, read first and by hand: they decide where the lines of the rest of the reading go.
#define QNV_SETTINGS_LOG_SWITCHES(X) \
    X(Bool, ShowDebugMessages, "ShowDebugMessages", false) \
    X(String, SupportLog, "SupportLog", L"") \
    X(String, LogFilesLocation, "LogFilesLocation", ProgramFolderDefault()) \
    X(Bool, VlbLogEnabled, "VlbLogEnabled", false) \
    X(Bool, NCLogEnabled, "NCLogEnabled", false) \
    X(Bool, LogToFile, "LogToFile", false) \
    X(Bool, LogDurations, "LogDurations", false)

// Section "DebugEngine", up to the "Turning" block.
#define QNV_SETTINGS_DEBUGENGINE_HEAD(X) \
    X(Bool, IniWatcher, "IniWatcher", false) \
    X(Bool, HideVlb, "HideVlb", false) \
    X(Bool, LogOnlyCuttingTools, "LogOnlyCuttingTools", false) \
    X(Bool, DontLogReset, "DontLogReset", false) \
    X(String, VlbLogFileNameRoot, "VlbLogFileNameRoot", L"") \
    X(String, ToolLogFileNameRoot, "ToolLogFileNameRoot", L"") \
    X(String, VlbLogReplaceToolFileName, "VlbLogReplaceToolFileName", L"") \
    X(String, VlbReplayOutputFolder, "VlbReplayOutputFolder", L"") \
    X(String, NCLogFileNameRoot, "NCLogFileNameRoot", L"ArdevalLog") \
    X(String, NCLogFileType, "NCLogFileType", L"NC") \
    X(Bool, HideDebugDraw, "HideDebugDraw", false) \
    X(Bool, ShowNormals, "ShowNormals", false) \
    X(Bool, ShowMeshNormals, "ShowMeshNormals", false) \
    X(Bool, NormalizedNormals, "NormalizedNormals", false) \
    X(Bool, MeshStockSmoothing, "MeshStockSmoothing", false) \
    X(Bool, WireFrame, "WireFrame", false) \
    X(Bool, WireFrameNewMesh, "WireFrameNewMesh", false) \
    X(Int, EnableFPE, "EnableFPE", -1) \
    X(Int, FlushVlbLog, "FlushVlbLog", -1) \
    X(Int, SmoothNormalsAlgorithm, "SmoothNormalsAlgorithm", 0) \
    X(Int, DumpNailSegmentsToTriangleLines, "DumpNailSegmentsToTriangleLines ", 0) \
    X(Int, DumpNailSkipStep, "DumpNailSkipStep", 0) \
    X(Double, NormalizedNormalsCoefficient, "NormalizedNormalsCoefficient", 1.0) \
    X(Bool, DebugCollidingChunks, "DebugCollidingChunks", false) \
    X(Bool, DebugChunks, "DebugChunks", false) \
    X(Bool, ChunksNumbersAreAlwaysSequentialAndSorted, "ChunksNumbersAreAlwaysSequentialAndSorted", false) \
    X(Bool, SelectPointReturnsLocalChunkId, "SelectPointReturnsLocalChunkId", false) \
    X(Bool, ShowChunkInfo, "ShowChunkInfo", false) \
    X(Int, ShowPointsColorsByChunkId, "ShowPointsColorsByChunkId", 0) \
    X(Bool, RemoveSplinterChunks, "RemoveSplinterChunks", true) \
    X(Int, ComputeChunkVolumes, "ComputeChunkVolumes", -1) \
    X(Bool, DebugEccentricBuffer, "DebugEccentricBuffer", false) \
    X(Int, EccentricMode, "EccentricMode", -1) \
    X(Vector3f, EccentricPos, "EccentricPos", QNV_V3F(0.0f, 0.0f, 0.0f)) \
    X(Vector3f, EccentricDir, "EccentricDir", QNV_V3F(1.0f, 0.0f, 0.0f)) \
    X(Bool, ThrowGlError, "ThrowGlError", false) \
    X(Bool, DebugTrianglePool, "DebugTrianglePool", false) \
    X(Bool, CheckStock, "CheckStock", false) \
    X(Bool, ExportStockOnReset, "ExportStockOnReset", false) \
    X(Bool, SuppressRefine, "SuppressRefine", false) \
    X(Bool, ParallelTriangulation, "ParallelTriangulation", true) \
    X(Bool, ParallelRefine, "ParallelRefine", true) \
    X(Int, RefineDelay, "RefineDelay", 0) \
    X(Int, NoCutHistory, "NoCutHistory", -1) \
    X(Bool, DebugMoveIntersection, "DebugMoveIntersection", false) \
    X(Bool, DebugIntersectors, "DebugIntersectors", false) \
    X(Bool, DebugVerificationResults, "DebugVerificationResults", false) \
    X(Bool, CollisionTimes, "CollisionTimes ", false) \
    X(Bool, DebugCollisionTimes, "DebugCollisionTimes", false) \
    X(Bool, DebugToolBehavior, "DebugToolBehavior", false) \
    X(Bool, DebugTool, "DebugTool", false) \
    X(Bool, DebugFlushing, "DebugFlushing", false) \
    X(Bool, SelectInternalMove, "SelectInternalMove", false) \
    X(Bool, SafeCollisionChecking, "SafeCollisionChecking", false) \
    X(Bool, DisableExtruders, "DisableExtruders", false) \
    X(Float, CollisionTimesTolerance, "CollisionTimesTolerance", 3e38f) \
    X(Int, DebugGrinding, "DebugGrinding", 0) \
    X(Int, DebugGrindingInterpolation, "DebugGrindingInterpolation", 0) \
    X(Int, DebugMeshTools, "DebugMeshTools", 0) \
    X(Int, DebugIntermediateNailBuffer, "DebugIntermediateNailBuffer", 0) \
    X(Int, DrawMove, "DrawMove", INT_MIN) \
    X(Bool, LogMeshWorkpiece, "LogMeshWorkpiece", false) \
    X(Bool, LogMeshTarget, "LogMeshTarget", false) \
    X(Bool, LogMeshSweeps, "LogMeshSweeps", false) \
    X(String, LogMeshLocation, "LogMeshLocation", L".") \
    X(Float, EdgesThreshold, "EdgesThreshold", 0.1f) \
    X(Bool, PrintMemorySizes, "PrintMemorySizes", false) \
    X(Bool, PrintSolidStampingStats, "PrintSolidStampingStats", false) \
    X(Bool, AlwaysUseSolidStamping, "AlwaysUseSolidStamping", false) \
    X(Bool, UseNew5xSolidsOnly, "UseNew5xSolidsOnly", false) \
    X(Bool, Use5xSolidStamping, "Use5xSolidStamping", true) \
    X(Bool, GroupsEnabled, "GroupsEnabled", true) \
    X(Bool, UseNew5xSolids, "UseNew5xSolids", true) \
    X(Float, 5xSolidStampingMaxAngle, "5xSolidStampingMaxAngle", 3e38f) \
    X(Int, CorrectStampingRotation, "CorrectStampingRotation", -1) \
    X(Int, ForceSimulateHoles, "ForceSimulateHoles", -1) \
    X(Int, GroupSize, "GroupSize", 10) \
    X(Bool, ShowUndercuts, "ShowUndercuts", false) \
    X(Bool, DebugCaps, "DebugCaps", false) \
    X(Bool, DontRepairEllipseScanning, "DontRepairEllipseScanning", false) \
    X(Bool, PrintUndercutDetectionStats, "PrintUndercutDetectionStats", false) \
    X(Bool, PrintSolidNailCuts, "PrintSolidNailCuts", false) \
    X(Float, UndercutSmallSegmentFactor, "UndercutSmallSegmentFactor", 0.1f) \
    X(Int, MaxUndercutSplitting, "MaxUndercutSplitting", 5) \
    X(Bool, OpenCaps, "OpenCaps", true) \
    X(Bool, TurnWorkpieceOff, "TurnWorkpieceOff", false) \
    X(Bool, TurnToolSweepOn, "TurnToolSweepOn", false) \
    X(Bool, RotationalDebugView, "RotationalDebugView", false) \
    X(Bool, RotationalConversionView, "RotationalConversionView", false) \
    X(Bool, DrawTracePolygon, "DrawTracePolygon", false) \
    X(Int, TurningSection, "TurningSection", 0) \
    X(Bool, FullRotationalConversion, "FullRotationalConversion", true) \
    X(Bool, ConvexHullFallback, "ConvexHullFallback", true) \
    X(Int, TurningSpindle, "TurningSpindle", -1) \
    X(Bool, Heal, "Heal", true) \
    X(Bool, HealTurning, "HealTurning", true) \
    X(Bool, HealNew, "HealNew", true) \
    X(Bool, HealSafe, "HealSafe", true) \
    X(Bool, HealParallel, "HealParallel", true) \
    X(Bool, CycleCache, "CycleCache", true) \
    X(Bool, HealAll, "HealAll", false) \
    X(Bool, ShowHealStats, "ShowHealStats", false) \
    X(Bool, DebugHeal, "DebugHeal", false) \
    X(Bool, UseFrustumZoom, "UseFrustumZoom", false) \
    X(Bool, ShowZoomBox, "ShowZoomBox ", false) \
    X(Bool, ShowWorkpieceBox, "ShowWorkpieceBox", false) \
    X(Double, WeakUCDetectionValue, "WeakUCDetectionValue", double(0.94f)) \
    X(Double, ToolContourToleranceMultiplier, "ToolContourToleranceMultiplier", 0.1) \
    X(Double, RevolvedStockArcToleranceMultiplier, "RevolvedStockArcToleranceMultiplier", 0.1) \
    X(Float, CollisionTolerance, "CollisionTolerance", 3e38f) \
    X(Float, FluteCollisionTolerance, "FluteCollisionTolerance", 3e38f) \
    X(Float, ShaftCollisionTolerance, "ShaftCollisionTolerance", 3e38f) \
    X(Float, ArborCollisionTolerance, "ArborCollisionTolerance", 3e38f) \
    X(Float, HolderCollisionTolerance, "HolderCollisionTolerance", 3e38f) \
    X(Float, RapidCollisionTolerance, "RapidCollisionTolerance", 3e38f) \
    X(Float, RapidAccelerationTolerance, "RapidAccelerationTolerance", 3e38f) \
    X(Float, SafetyDistance, "SafetyDistance", 3e38f) \
    X(Float, FluteSafetyDistance, "FluteSafetyDistance", 3e38f) \
    X(Float, ShaftSafetyDistance, "ShaftSafetyDistance", 3e38f) \
    X(Float, ArborSafetyDistance, "ArborSafetyDistance", 3e38f) \
    X(Float, HolderSafetyDistance, "HolderSafetyDistance", 3e38f) \
    X(Bool, CutWithFullCollisionElement, "CutWithFullCollisionElement", true) \
    X(Bool, DelayCollisionCuts, "DelayCollisionCuts", true) \
    X(Bool, UseParallelSolidIntersection, "UseParallelSolidIntersection", true) \
    X(Int, ParallelSolidThreadCount, "ParallelSolidThreadCount", 0) \
    X(Int, ParallelSolidMovePacketSize, "ParallelSolidMovePacketSize", 50000) \
    X(Bool, PrintThreadTimes, "PrintThreadTimes", false) \
    X(Bool, DisableGougeReport, "DisableGougeReport", false) \
    X(Bool, DisableVirtualMemory, "DisableVirtualMemory", false) \
    X(Float, MaxMemoryLoad, "MaxMemoryLoad", 3e38f)

// Section "Turning".
#define QNV_SETTINGS_TURNING(X) \
    X(Bool, LogMesh, "LogMesh", false) \
    X(Bool, LogPoly, "LogPoly", false) \
    X(Bool, FailFast, "FailFast", false) \
    X(Bool, TurnDebugNailsOn, "TurnDebugNailsOn", false) \
    X(Bool, TurnDebugPolyOn, "TurnDebugPolyOn", false) \
    X(Double, MeshTransparency, "MeshTransparency", 0.0) \
    X(Hex, DebugNailsColor, "DebugNailsColor", 0xFF) \
    X(Hex, DebugPolyColor, "DebugPolyColor", 0xFF0000) \
    X(Bool, DrawTracePolygon, "DrawTracePolygon", false)

// Section "DebugEngine", after the "Turning" block.
#define QNV_SETTINGS_DEBUGENGINE_TAIL(X) \
    X(Bool, Use3Ortho, "Use3Ortho", false) \
    X(Bool, ShowPoints, "ShowPoints", false) \
    X(Bool, ShowCrossSections, "ShowCrossSections", false) \
    X(Bool, HideInitialSurface, "HideInitialSurface", false) \
    X(Bool, ShowXNails, "ShowXNails", true) \
    X(Bool, ShowYNails, "ShowYNails", true) \
    X(Bool, ShowZNails, "ShowZNails", true) \
    X(Bool, GenerateTriangles, "GenerateTriangles", true) \
    X(Bool, ShowTriangles, "ShowTriangles", true) \
    X(Int, MeshTools, "MeshTools", -1) \
    X(Int, UseTurningToolOctree, "UseTurningToolOctree", -1) \
    X(Float, GeneralMeshToolTolerance, "GeneralMeshToolTolerance", -1.0f) \
    X(Bool, IgnoreThreadingMeshHolder, "IgnoreThreadingMeshHolder", false) \
    X(Bool, DisableTurningFullMeshes, "DisableTurningFullMeshes", false) \
    X(Bool, UseTurningNailGroups, "UseTurningNailGroups", false) \
    X(Bool, IncrementalMeshToolCheck, "IncrementalMeshToolCheck", false) \
    X(Bool, Disable2dHoleOptimization, "Disable2dHoleOptimization", false) \
    X(Bool, ExportMeshTools, "ExportMeshTools", false) \
    X(Bool, ExportToolProfiles, "ExportToolProfiles", false) \
    X(Bool, PointMatchingDebug, "PointMatchingDebug", false) \
    X(Bool, PrototypeMatching, "PrototypeMatching", true) \
    X(Float, EngagementPrecision, "EngagementPrecision", 0.1f) \
    X(Bool, ShowEngagementMaps, "ShowEngagementMaps", false) \
    X(Bool, DebugCuttingResults, "DebugCuttingResults", false) \
    X(Bool, DebugEngagement, "DebugEngagement", false) \
    X(Bool, ForceHelixThreads, "ForceHelixThreads", false) \
    X(Int, MarkCubeIndexStart, "MarkCubeIndexStart", -1) \
    X(Int, MarkCubeIndexEnd, "MarkCubeIndexEnd", -1) \
    X(Int, MaxRefineFactor, "MaxRefineFactor", 32) \
    X(Bool, IncrementalRefine, "IncrementalRefine", true) \
    X(Int, RefineFactor, "RefineFactor", 0) \
    X(Int, RefineMode, "RefineMode", 0) \
    X(Int, TipRefineFactor, "TipRefineFactor", 1) \
    X(String, RefinedMoves, "RefinedMoves", L"") \
    X(String, RefinedTools, "RefinedTools", L"") \
    X(Int, NailsPerPitch, "NailsPerPitch", 16) \
    X(Int, NailPerDiameter, "NailPerDiameter", 8) \
    X(Vector3i, SelectRefined, "SelectRefined", QNV_V3I(-1, -1, -1)) \
    X(Bool, ExportRefined, "ExportRefined", false) \
    X(Bool, ShowOnlyRefined, "ShowOnlyRefined", false) \
    X(Bool, DebugRefine, "DebugRefine", false) \
    X(Bool, DebugAdaptiveBorders, "DebugAdaptiveBorders", false) \
    X(Bool, ClipDisplay, "ClipDisplay", false) \
    X(Int, SelectClipDisplay, "SelectClipDisplay", 0) \
    X(Float, DisplayMinX, "DisplayMinX", -FLT_MAX) \
    X(Float, DisplayMinY, "DisplayMinY", -FLT_MAX) \
    X(Float, DisplayMinZ, "DisplayMinZ", -FLT_MAX) \
    X(Float, DisplayMaxX, "DisplayMaxX", FLT_MAX) \
    X(Float, DisplayMaxY, "DisplayMaxY", FLT_MAX) \
    X(Float, DisplayMaxZ, "DisplayMaxZ", FLT_MAX) \
    X(Bool, PrintCubePoints, "PrintCubePoints", false) \
    X(Bool, ShowTriangleNumber, "ShowTriangleNumber", false) \
    X(Bool, DrawCubes, "DrawCubes", false) \
    X(Bool, DrawRepairedFan3, "DrawRepairedFan3", false) \
    X(Bool, ShowUpdatedSubVolumes, "ShowUpdatedSubVolumes", false) \
    X(Bool, ShowSubVolumes, "ShowSubVolumes ", false) \
    X(Bool, ShowSubVolumesForTurning, "ShowSubVolumesForTurning ", false) \
    X(Bool, ShowSubVolumesIndices, "ShowSubVolumesIndices ", false) \
    X(Bool, ShowIgnoredSubVolumes, "ShowIgnoredSubVolumes", false) \
    X(Bool, ShowSubVolumesMaterial, "ShowSubVolumesMaterial", false) \
    X(Bool, ShowSubVolumesMaterialValue, "ShowSubVolumesMaterialValue", false) \
    X(Bool, UseQualityDrawForSTL, "UseQualityDrawForSTL", true) \
    X(Int, SmoothAnimation, "SmoothAnimation", -1) \
    X(Int, SmoothAnimationMaxCuts, "SmoothAnimationMaxCuts", 10) \
    X(Int, SubVolumeSize, "SubVolumeSize", INT_MAX) \
    X(Int, SubvolumesUpdated, "SubvolumesUpdated", 0) \
    X(Int, Max3dSubVolumes, "Max3dSubVolumes", 1000) \
    X(Float, WireMaxStepAngle, "WireMaxStepAngle", 0.01f) \
    X(Int, WireMinStep, "WireMinStep", -1) \
    X(Int, WireMaxStep, "WireMaxStep", -1) \
    X(Int, WireMinPartition, "WireMinPartition", -1) \
    X(Int, WireMaxPartition, "WireMaxPartition", -1) \
    X(Int, Discrete5x, "Discrete5x", 0) \
    X(Bool, UseVBOs3Axis, "UseVBOs3Axis", true) \
    X(Bool, UseVBOs5Axis, "UseVBOs5Axis", true) \
    X(Bool, OpenGLCalls, "OpenGLCalls", true) \
    X(Int, GLResourceManagerErrorPolicy, "GLResourceManagerErrorPolicy", 0) \
    X(Int, GLFunctionsErrorPolicy, "GLFunctionsErrorPolicy", 0) \
    X(Int, OpenGLShading, "OpenGLShading", 0) \
    X(Int, DrawScanSegments, "DrawScanSegments", 0) \
    X(Bool, DebugDrawings, "DebugDrawings", false) \
    X(Bool, UseNew5xSubdivideCubeTest, "UseNew5xSubdivideCubeTest", false) \
    X(Bool, OverwriteDecimationSettings5x, "OverwriteDecimationSettings5x", false) \
    X(Bool, SubdivideWithLowerQuality, "SubdivideWithLowerQuality", false) \
    X(Bool, ShowCurrentStockBoundingBox, "ShowCurrentStockBoundingBox", false) \
    X(Bool, EnableDrawDecimation, "EnableDrawDecimation", false) \
    X(Bool, DrawDecimationIgnoreColor, "DrawDecimationIgnoreColor", false) \
    X(Bool, DebugSweepBBoxes, "DebugSweepBBoxes", false) \
    X(Bool, DumpRenderedTriangles3x, "DumpRenderedTriangles3x", false) \
    X(Float, Subdivision5xMaxError, "Subdivision5xMaxError", 0.01f) \
    X(Bool, ColorEdges, "ColorEdges", true) \
    X(Bool, EnableDecimation5x, "EnableDecimation5x", true) \
    X(Int, EliminateTVertices, "EliminateTVertices", INT_MAX) \
    X(Int, SharpenFeaturesFlag5x, "SharpenFeaturesFlag5x", INT_MAX) \
    X(Int, FastMeshDecimation, "FastMeshDecimation", -1) \
    X(Float, DecimationTolerance5x, "DecimationTolerance5x", 0.0f) \
    X(Int, SubdivideCubeTest5x, "SubdivideCubeTest5x", 0) \
    X(Int, TVertexRepairType5x, "TVertexRepairType5x", 0) \
    X(Int, SubdivisionStrategy5x, "SubdivisionStrategy5x", 0) \
    X(Int, DrawDecimationSize, "DrawDecimationSize", 0) \
    X(Int, MeshDecompositionMode, "MeshDecompositionMode", 0) \
    X(Int, TriangulateOpenMPThreads, "TriangulateOpenMPThreads", 0) \
    X(Float, WallToleranceScaling, "WallToleranceScaling", 1.0f) \
    X(Int, DecimationStep3x, "DecimationStep3x", 8) \
    X(Bool, DebugIncrementalChunks, "DebugIncrementalChunks", false) \
    X(Bool, DebugTurningMeshes, "DebugTurningMeshes", false) \
    X(Bool, TurningChunks, "TurningChunks", true) \
    X(Bool, MillingChunks, "MillingChunks", true) \
    X(Bool, UseEdgesDbgColor, "UseEdgesDbgColor", false) \
    X(Bool, UseFlatShading, "UseFlatShading", false) \
    X(Bool, ShowSegments, "ShowSegments", false) \
    X(Bool, ShowDefects, "ShowDefects", false) \
    X(Bool, ShowNailGroups, "ShowNailGroups", false) \
    X(Bool, ShowScanBounding, "ShowScanBounding", false) \
    X(Bool, ShowTargetWorkpiece, "ShowTargetWorkpiece", false) \
    X(Bool, ShowFieldData, "ShowFieldData", false) \
    X(Double, PolygonOffsetFactor, "PolygonOffsetFactor", 1.0) \
    X(Double, PolygonOffsetUnits, "PolygonOffsetUnits", 1.0) \
    X(Bool, ShowFilledTriangles, "ShowFilledTriangles", true) \
    X(Bool, UseMCCollector, "UseMCCollector", true) \
    X(Bool, CutLog, "CutLog", false) \
    X(Bool, ToolLog, "ToolLog", false) \
    X(Int, OrthoChunkNailStep, "OrthoChunkNailStep", 10) \
    X(Bool, ReduceChunks, "ReduceChunks", true) \
    X(Bool, NewChunk, "NewChunk", true) \
    X(Int, ChunkSubVolumeSize, "ChunkSubVolumeSize", 32) \
    X(Bool, NewTurningHolder, "NewTurningHolder", true) \
    X(Bool, ParallelTurning, "ParallelTurning", true) \
    X(Bool, ParallelGrinding, "ParallelGrinding", true) \
    X(Bool, NewTurningFlute, "NewTurningFlute", false) \
    X(Bool, DebugTurningArcs, "DebugTurningArcs", false) \
    X(Float, RotationalFailingNails, "RotationalFailingNails", 0.0001f) \
    X(Int, TurningArcs, "TurningArcs", -1) \
    X(Float, CollisionMeshSafetyDist, "CollisionMeshSafetyDist ", 3e38f) \
    X(Int, CollisionMeshMode, "CollisionMeshMode", 0) \
    X(Int, LogCollisionMeshId, "LogCollisionMeshId", 0) \
    X(Bool, DebugCollisionMesh, "DebugCollisionMesh", false) \
    X(Bool, AlwaysDrawTool, "AlwaysDrawTool", false) \
    X(Bool, DrawCollisionMeshes, "DrawCollisionMeshes", false) \
    X(Bool, DisableMoveSimulation, "DisableMoveSimulation", false) \
    X(Bool, DisableColResult, "DisableColResult", false) \
    X(Bool, LoadPrototypes, "LoadPrototypes", false) \
    X(Bool, ExtendCollisionMeshTriangles, "ExtendCollisionMeshTriangles", true) \
    X(Int, MaxFieldBuffers, "MaxFieldBuffers", 10) \
    X(Bool, DebugFieldBufferPool, "DebugFieldBufferPool", false) \
    X(Bool, TryMeshRepair, "TryMeshRepair", false) \
    X(Int, OrthoUseTriangulatorToRender, "OrthoUseTriangulatorToRender", 1) \
    X(Int, ElementListRepairMode, "ElementListRepairMode", 2) \
    X(Bool, PullDownMeshWriteDebugSTL, "PullDownMeshWriteDebugSTL", false) \
    X(Bool, PullDownMeshRemoveHiddenTriangles, "PullDownMeshRemoveHiddenTriangles", false) \
    X(Bool, PullDownMeshEliminateMatchingCloseParallelCurtains, "PullDownMeshEliminateMatchingCloseParallelCurtains", false) \
    X(Bool, PullDownMeshNonVerticalRegionsEnvelopeVerticals, "PullDownMeshNonVerticalRegionsEnvelopeVerticals", true) \
    X(Float, PullDownMeshNormalZCountAsVerticalThresshold, "PullDownMeshNormalZCountAsVerticalThresshold", 0.015f) \
    X(Int, UseGECalculationMode, "UseGECalculationMode", 5) \
    X(Bool, GEUntouchedAreasAllwaysExcess, "GEUntouchedAreasAllwaysExcess", false) \
    X(Bool, 3xGEShowDebug, "3xGEShowDebug", false) \
    X(Float, GESteepEdgeThresholdGouge, "GESteepEdgeThresholdGouge", 0.8f) \
    X(Float, GESteepEdgeThresholdExcess, "GESteepEdgeThresholdExcess", 3.2f) \
    X(Float, GEMaxSearchArea, "GEMaxSearchArea", 10.0f) \
    X(Float, GEMaxSearchSteps, "GEMaxSearchSteps", 25.0f) \
    X(Int, MaxNumberOfGougesToReport, "MaxNumberOfGougesToReport", 100) \
    X(Bool, ClusterOnlyEqualOperationsInGougeList, "ClusterOnlyEqualOperationsInGougeList", true) \
    X(Float, 3xGESteepEdgesFactorShortDist, "3xGESteepEdgesFactorShortDist", 0.5f) \
    X(Float, 3xGESteepEdgesFactorNormalDiff, "3xGESteepEdgesFactorNormalDiff", 0.1f) \
    X(Float, 3xGESteepEdgesFactorLongDist, "3xGESteepEdgesFactorLongDist", 1.0f) \
    X(Float, 3xGEDistanceRecursionFactor, "3xGEDistanceRecursionFactor", 4.0f) \
    X(Bool, ShowHTDebug, "ShowHTDebug", false) \
    X(Bool, LogMultitool, "LogMultitool", false) \
    X(Bool, NormalOptimization, "NormalOptimization", true) \
    X(Bool, UseThreadedInitialization, "UseThreadedInitialization", true) \
    X(Bool, EnableDSU, "EnableDSU", true) \
    X(Bool, MarkPartsMergeSmall, "MarkPartsMergeSmall", true) \
    X(Bool, EnableZNailSkippingWireEDM, "EnableZNailSkippingWireEDM", true) \
    X(Int, LoggedTool, "LoggedTool", -1) \
    X(Int, StepZNailSkippingWireEDM, "StepZNailSkippingWireEDM", 16) \
    X(Int, SweepDistMoveRange, "SweepDistMoveRange", 1) \
    X(Int, SweepDistInterpolation, "SweepDistInterpolation", 1) \
    X(Int, UseSweepDist, "UseSweepDist", -1) \
    X(Float, SweepDistShrink, "SweepDistShrink", 0.0f) \
    X(Bool, ShowOnlyEnhancedNormals, "ShowOnlyEnhancedNormals", false) \
    X(Bool, SnapToBorder, "SnapToBorder", false) \
    X(Bool, HasCentralNail, "HasCentralNail", false) \
    X(Int, DebugSweepDist, "DebugSweepDist", 0) \
    X(Bool, EnablePunching, "EnablePunching", false) \
    X(Bool, UseNailNeighbourTriangulator, "UseNailNeighbourTriangulator", false) \
    X(Bool, SkipRetractPunching, "SkipRetractPunching", true) \
    X(Bool, VlbDisableLoad, "VlbDisableLoad", false) \
    X(Bool, VlbSuppressSetPrecision, "VlbSuppressSetPrecision", false) \
    X(Bool, VlbLogReplaceTools, "VlbLogReplaceTools", false) \
    X(Bool, VlbConvertToGenericTools, "VlbConvertToGenericTools", false) \
    X(Int, refineFactorParallelNails, "refineFactorParallelNails", -1) \
    X(Bool, ShowCuttingResults, "ShowCuttingResults", false) \
    X(Bool, AbortOperationThrowsException, "AbortOperationThrowsException", false) \
    X(Bool, ChunkDetectionInternalChecks, "ChunkDetectionInternalChecks", false) \
    X(Bool, ThrowOnError, "ThrowOnError", false) \
    X(Bool, ShowAdditiveBoxes, "ShowAdditiveBoxes", false) \
    X(Bool, ProfilingOnConsole, "ProfilingOnConsole", false) \
    X(Float, CoarseFactorTubeWorkpiece, "CoarseFactorTubeWorkpiece", 1.0f) \
    X(Bool, ShowAdditiveNames, "ShowAdditiveNames", true) \
    X(Int, WhenLoadingStockResetVertexData, "WhenLoadingStockResetVertexData", 0) \
    X(Bool, MoveCache, "MoveCache", false) \
    X(Int, MoveCachePageSize, "MoveCachePageSize", 131072) \
    X(String, MoveCacheTempFolder, "MoveCacheTempFolder", L"")

