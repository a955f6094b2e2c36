/*
 * Expresses the codes as X-macro lists, which produce nothing until a user passes in a macro that
 * is applied to each row; the enum at the end expands both lists into one set of names. Rows with
 * a text take three arguments and rows without one take two, so the two lists need different row
 * macros. A new row in either list therefore reaches the enum without further edits. Each list is
 * a single logical line: every row but the last must end in a backslash with nothing after it, or
 * the list stops there and the remaining rows become stray code.
 */
#pragma once
// The geometry library's error catalogue: X(code, name, text), sorted by
// code, one row per code. qncadcamException turns a code into its text, and
// cadcam::qncadcamCode names every code after its text (a text that stands
// more than once carries its code in the name). Other libraries throw these
// codes, so codes and texts never change. "\n" is a line break inside a text.
#include <misc/qnMessageCatalogue.h>

#include <cstdint>

// clang-format off
#define QN_CADCAM_CATALOGUE(X) \
    X(2019, kQnglBinaryMarkerNotFound, L"QNGL binary marker not found. Cannot process this file.") \
    X(2020, kVisitorsMethodVisitIsNotImplemented2020, L"Visitor's method 'Visit' is not implemented.") \
    X(2021, kErrorCreatingArcStartArcRadiusDoesNotEqualEndArcRadius, L"Error creating arc: start arc radius does not equal end arc radius.") \
    X(2022, kVisitorsMethodVisitIsNotImplemented2022, L"Visitor's method 'Visit' is not implemented.") \
    X(2023, kInvalidBackwardsMoveAtSameYDetectedInToolProfile, L"Invalid backwards move at the same Y detected in tool profile.Consecutive points at the same Y must have increasing X values.") \
    X(2024, kToolProfileIntersectsYAxisDueToDiameterTaperAngleCornerRadius, L"Tool profile intersects Y axis (due to Diameter, Taper Angle, Corner Radius, Flute Length)") \
    X(2030, kCouldntHandleTypedExtrudedSolidDefinition, L"Couldn't handle typed extruded solid definition.") \
    X(2031, kInvalidQnTurningSolidDefinitionParameterMustBeFromAToI, L"Invalid qnTurningSolidDefinition parameter must be from A...I.") \
    X(2036, kInvalidQnTurningSolidDefinitionHeightMustBeGreaterThan0, L"Invalid qnTurningSolidDefinition height must be greater than 0") \
    X(2040, kInvalidQnTurningSolidDefinitionDefaultParameterMustBe0, L"Invalid qnTurningSolidDefinition default parameter must be 0") \
    X(2044, kInvalidQnTurningSolidDefinitionLinearParameterCMustBeGreaterThanF, L"Invalid qnTurningSolidDefinition linear parameter C must be greater than F.") \
    X(2046, kInvalidQnTurningSolidDefinitionLinearParameterDMustBeGreaterThanC, L"Invalid qnTurningSolidDefinition linear parameter D must be greater than C.") \
    X(2047, kInvalidQnTurningSolidDefinitionLinearParameterEMustBeLessThanAMinusB, L"Invalid qnTurningSolidDefinition linear parameter E must be less than (A - B) value.") \
    X(2048, kInvalidQnTurningSolidDefinitionLinearParameterGMustBeLessThanAMinusB, L"Invalid qnTurningSolidDefinition linear parameter G must be less than (A - B) value.") \
    X(2049, kInvalidQnTurningSolidDefinitionLinearParameterFMustBeGreaterThanDAndLess, L"Invalid qnTurningSolidDefinition linear parameter F must be greater than D and less than C.") \
    X(2050, kInvalidQnTurningSolidDefinitionLinearParameterGMustBeLessThanHalfOfInserts, L"Invalid qnTurningSolidDefinition linear parameter G must be less than half of insert's Diameter.") \
    X(2051, kInvalidQnTurningSolidDefinitionLinearParameterHMustBeLessThanHalfOfInserts, L"Invalid qnTurningSolidDefinition linear parameter H must be less than half of insert's Diameter.") \
    X(2052, kIndexOutOfBounds, L"Index out of bounds") \
    X(2054, kInvalidQnTurningSolidDefinitionAngleParameterIMustBeBetween0And90Degrees, L"Invalid qnTurningSolidDefinition angle parameter I must be between 0 and 90 degrees.") \
    X(2055, kInvalidQnTurningSolidDefinitionAngleParameterDMustBeBetween0And360Degrees, L"Invalid qnTurningSolidDefinition angle parameter D must be between 0 and 360 degrees.") \
    X(2056, kInvalidQnTurningSolidDefinitionAngleParameterFMustBeBetween0And360Degrees2056, L"Invalid qnTurningSolidDefinition angle parameter F must be between 0 and 360 degrees.") \
    X(2061, kAngleEMustBeBetween0And90Degrees, L"Angle E must be between 0 and 90 degrees.") \
    X(2063, kParameterAMustBeGreaterThanC, L"Parameter A must be greater than C.") \
    X(2103, kInvalidFluteLength, L"Invalid flute length") \
    X(2105, kInvalidToolDiameter, L"Invalid tool diameter") \
    X(2106, kCouldntConstructQnRevolvedToolObject, L"Couldn't construct a qnRevolvedTool object.") \
    X(2107, kInvalidShoulderLength, L"Invalid shoulder length") \
    X(2109, kUnknownCornerRadiusType, L"Unknown corner radius type") \
    X(2111, kCouldntConstructQnCtrDrillObject, L"Couldn't construct a qnCtrDrill object.") \
    X(2112, kTipAndShoulderDoNotIntersectEachOther, L"Tip and shoulder do not intersect each other.") \
    X(2113, kTipAngleMustBeAtLeast1AndAtMost180, L"Tip angle must be >=1 and <=180.") \
    X(2114, kShoulderAngleMustBeAtLeast1AndAtMost180, L"Shoulder angle must be >=1 and <=180.") \
    X(2115, kCouldntConstructQnDrillObject, L"Couldn't construct a qnDrill object.") \
    X(2116, kCouldntConstructQnBullMillObject, L"Couldn't construct a qnBullMill object.") \
    X(2117, kDiameterMustBeAtLeastTwiceCornerRadiusLength, L"Diameter must be at least twice the corner radius length.") \
    X(2118, kCouldntConstructQnSpotDrillObject, L"Couldn't construct a qnSpotDrill object.") \
    X(2119, kCouldntConstructQnTapLHObject, L"Couldn't construct a qnTapLH object.") \
    X(2120, kCouldntConstructQnTapRHObject, L"Couldn't construct a qnTapRH object.") \
    X(2121, kCouldntConstructQnChamferMillObject, L"Couldn't construct a qnChamferMill object.") \
    X(2122, kTaperAngleMustBeAtLeast0Point1AndAtMost89, L"Taper angle must be >=0.1 and <=89.") \
    X(2123, kTaperAndShoulderDoNotIntersectEachOther, L"Taper and shoulder do not intersect each other.") \
    X(2124, kCouldntConstructQnSlotMillObject, L"Couldn't construct a qnSlotMill object.") \
    X(2125, kFluteLengthMustBeAtLeastTwiceCornerRadiusLength, L"Flute length must be at least twice the corner radius length.") \
    X(2126, kCouldntConstructQnTaperMillObject, L"Couldn't construct a qnTaperMill object.") \
    X(2127, kCouldntConstructQnDoveMillObject, L"Couldn't construct a qnDoveMill object.") \
    X(2131, kCouldntConstructQnBoreBarObject, L"Couldn't construct a qnBoreBar object.") \
    X(2132, kCouldntConstructQnCSinkObject, L"Couldn't construct a qnCSink object.") \
    X(2133, kCouldntConstructQnFaceMillObject, L"Couldn't construct a qnFaceMill object.") \
    X(2134, kInvalidRadiusInHolderProfile, L"Invalid radius in holder profile") \
    X(2135, kInvalidHeightInHolderProfile, L"Invalid height in holder profile") \
    X(2136, kInvalidRadiusInArborProfile, L"Invalid radius in arbor profile") \
    X(2137, kInvalidHeightInArborProfile, L"Invalid height in arbor profile") \
    X(2138, kArborNotDefined, L"Arbor not defined") \
    X(2139, kDefaultUnitsShouldBeDefined, L"Default units should be defined") \
    X(2140, kArborFirstRadiusMustBeAtMostToolRadius, L"Arbor first radius must be <= tool radius") \
    X(2141, kInvalidToolDefinition, L"Invalid tool definition") \
    X(2142, kUnknownAxisType, L"Unknown Axis type") \
    X(2143, kInvalidRadiusInProfile, L"Invalid Radius in profile") \
    X(2144, kInvalidHeightInProfile, L"Invalid Height in profile") \
    X(2146, kPointsMustBeInTrigonometricOrderInToolPartProfile, L"Points must be in trigonometric order in tool part profile") \
    X(2147, kOutsideDiameterMustBeGreaterThan0, L"Outside diameter must be > 0 ") \
    X(2148, kUnexpectedEndOfInputStream, L"Unexpected end of input stream!") \
    X(2151, kOutsideDiameterMustBeAtLeastToolDiameter, L"Outside diameter must be >= tool diameter") \
    X(2152, kCornerRadiusMustBeLessThanFullCornerRadius, L"Corner radius must be < full corner radius") \
    X(2153, kShoulderLengthMustBeGreaterThanCornerRadius1SinTaperAngle, L"Shoulder length must be > cornerRadius*(1-sin(taperAngle))") \
    X(2155, kInvalidOutsideDiameter, L"Invalid Outside Diameter") \
    X(2156, kInvalidNumberOfAxes, L"Invalid number of axes") \
    X(2158, kCouldntConstructQnTypedRevolvedToolObject, L"Couldn't construct a qnTypedRevolvedTool object") \
    X(2159, kCouldntConstructQnGenericRevolvedToolObject, L"Couldn't construct a qnGenericRevolvedTool object") \
    X(2160, kToolPartProfileMustStartAtYLessOrEqualTo0, L"The tool part profile must start at Y less or equal to 0") \
    X(2161, kToolPartProfileMustHaveOnlyPositiveX, L"The tool part profile must have only positive X") \
    X(2163, kInvalidCornerRadiusItMustBeAtLeast0, L"Invalid corner radius, it must be >= 0.") \
    X(2164, kInvalidUpperDiameter, L"Invalid upper diameter") \
    X(2165, kCuttingPartsHeightMustBeGreaterThan0, L"Cutting part's height must be greater than 0") \
    X(2166, kInvalidProfileRadius, L"Invalid profile radius") \
    X(2167, kCouldntConstructQnBarrelMillObject, L"Couldn't construct a qnBarrelMill object") \
    X(2170, kCouldntHandleRevolvedSolidDefinition, L"Couldn't handle revolved solid definition") \
    X(2171, kCouldntHandleExtrudedSolidDefinition, L"Couldn't handle extruded solid definition") \
    X(2172, kCouldntHandleMeshSolidDefinition, L"Couldn't handle mesh solid definition") \
    X(2173, kCouldntHandleWireSolidDefinition, L"Couldn't handle wire solid definition") \
    X(2174, kCouldntHandleInfiniteWireSolidDefinition, L"Couldn't handle infinite wire solid definition") \
    X(2175, kCouldntConstructQnLatheToolObject, L"Couldn't construct a qnLatheTool object") \
    X(2177, kCouldntHandleSolidDefinition, L"Couldn't handle solid definition") \
    X(2179, kCouldNotConnectPassedContours, L"Could not connect passed contours") \
    X(2180, kLineCrossoverHandlingIsNotImplementedYet, L"Line crossover handling is not implemented yet") \
    X(2181, kNegativeOffsetDistanceNotAllowed, L"Negative offset distance not allowed") \
    X(2183, kUnknownSolidDefinition, L"Unknown solid definition.") \
    X(2184, kUnknownToolPartDefinition, L"Unknown tool part definition.") \
    X(2185, kInvalidShoulderDiameter, L"Invalid shoulder diameter") \
    X(2186, kInvalidShoulderBaseLength, L"Invalid shoulder base length") \
    X(2187, kShoulderBaseLengthMustBeAtLeastFluteLengthAndAtMostShoulderLength, L"Shoulder base length must be >= flute length and <= shoulder length") \
    X(2189, kCantNormalizeNullVector, L"Can't normalize null vector.") \
    X(2190, kEmptyContourCantBeCheckedForCloseness, L"Empty contour can't be checked for closeness") \
    X(2191, kOutsideDiameterMustBeSmallerThanToolDiameter, L"Outside diameter must be smaller than the tool diameter") \
    X(2192, kCantCalculateAreaOfUnclosedPolyline, L"Can't calculate area of unclosed polyline") \
    X(2193, kToolProfileContainUnsupportedGraphicPrimitive, L"Tool profile contain unsupported graphic primitive.") \
    X(2194, kToolProfileContainUnsupportedCombinationOfGraphicPrimitive, L"Tool profile contain unsupported combination of graphic primitive.") \
    X(2195, kToolTypeIsUnsupported, L"The tool type is unsupported.") \
    X(2196, kConvertorUnableToIdentifyAppropiateSpecificTool, L"Convertor unable to identify an appropiate specific tool.") \
    X(2197, kNoncuttingPartIsIllDefined, L"The Noncutting part is ill defined.") \
    X(2198, kInvalidRadiusInCuttingPartProfile, L"Invalid radius in cutting part profile") \
    X(2199, kInvalidRadiusInNonCuttingPartProfile, L"Invalid radius in non cutting part profile") \
    X(2200, kInvalidHeightInCuttingPartProfile, L"Invalid height in cutting part profile") \
    X(2201, kInvalidHeightInNonCuttingPartProfile, L"Invalid height in non cutting part profile") \
    X(2202, kCuttingPartProfileMustStartAtY0, L"Cutting part profile must start at Y=0") \
    X(2203, kNonCuttingPartProfileMustStartAtY0, L"Non cutting part profile must start at Y=0") \
    X(2204, kArborProfileMustStartAtY0, L"Arbor profile must start at Y=0") \
    X(2205, kHolderProfileMustStartAtY0, L"Holder profile must start at Y=0") \
    X(2206, kCuttingPartProfileMustHaveOnlyPositiveXValues, L"Cutting part profile must have only positive X values") \
    X(2207, kNonCuttingPartProfileMustHaveOnlyPositiveXValues, L"Non cutting part profile must have only positive X values") \
    X(2208, kArborProfileMustHaveOnlyPositiveXValues, L"Arbor profile must have only positive X values") \
    X(2209, kHolderProfileMustHaveOnlyPositiveXValues, L"Holder profile must have only positive X values") \
    X(2210, kCuttingPartProfileMustHaveDifferentHeightsForLastTwoPoints, L"Cutting part profile must have different heights for the last two points") \
    X(2211, kNonCuttingPartProfileMustHaveDifferentHeightsForLastTwoPoints, L"Non cutting part profile must have different heights for the last two points") \
    X(2212, kArborProfileMustHaveDifferentHeightsForLastTwoPoints, L"Arbor profile must have different heights for the last two points") \
    X(2213, kHolderProfileMustHaveDifferentHeightsForLastTwoPoints, L"Holder profile must have different heights for the last two points") \
    X(2214, kSphericalToolCreatorToolProfileContainsUnsupportedCombinationOfGraphicPrimitives, L"Spherical tool creator: Tool profile contains unsupported combination of graphic primitives") \
    X(2215, kCylindroConicalToolCreatorToolProfileContainsUnsupportedCombinationOfGraphicPrimitives, L"CylindroConical tool creator: Tool profile contains unsupported combination of graphic primitives") \
    X(2216, kCantCloseThisPolyline, L"Can't close this polyline") \
    X(2217, kInvalidQnGenericExtrudedToolCircularToolDiameter, L"Invalid qnGenericExtrudedTool circular tool diameter") \
    X(2218, kInvalidQnGenericExtrudedToolToolPolygonizingTolerance, L"Invalid qnGenericExtrudedTool tool polygonizing tolerance") \
    X(2219, kInvalidQnGenericExtrudedToolDiamondToolNoseRadius, L"Invalid qnGenericExtrudedTool diamond tool nose radius") \
    X(2220, kInvalidQnGenericExtrudedToolDiamondToolDiameter, L"Invalid qnGenericExtrudedTool diamond tool diameter") \
    X(2221, kInvalidQnGenericExtrudedToolDiamondToolNoseAngle, L"Invalid qnGenericExtrudedTool diamond tool nose angle") \
    X(2222, kInvalidQnGenericExtrudedToolDrillToolRadius, L"Invalid qnGenericExtrudedTool drill tool radius") \
    X(2223, kInvalidQnGenericExtrudedToolDrillToolLength, L"Invalid qnGenericExtrudedTool drill tool length") \
    X(2224, kInvalidQnGenericExtrudedToolDrillToolAngle, L"Invalid qnGenericExtrudedTool drill tool angle") \
    X(2225, kInvalidQnGenericExtrudedToolDrillToolParameterCombinationOfAngleRadiusAndLength, L"Invalid qnGenericExtrudedTool drill tool parameter combination of angle, radius and length") \
    X(2226, kPolylineWith2PointsDefinedIsUnsupportedForThisOperation, L"The polyline with 2 points defined is unsupported for this operation") \
    X(2227, kPolylineHasTooManyPolylinesIncludedMaximumInclusionsSupportedIs3, L"The polyline has too many polylines included, the maximum inclusions supported is 3") \
    X(2228, kTipAngleMustBeGreaterThan0AndAtMost180, L"Tip angle must be >0 and <=180") \
    X(2229, kEmptyContourDoesntHaveStartEndPoints, L"Empty contour doesn't have start/end points") \
    X(2231, kInvalidArborDefinitionAsToolShaftPart, L"Invalid arbor definition as tool shaft part") \
    X(2232, kInvalidHolderDefinitionAsToolShaftPart, L"Invalid holder definition as tool shaft part") \
    X(2233, kUnableToCreateArcWithGivenParameters, L"Unable to create arc with given parameters") \
    X(2234, kToolRadiusMinusCornerRadiusMustBeGreaterThanFlatnessRadius, L"Tool radius minus corner radius must be greater than flatness radius for convex tip mill tool") \
    X(2235, kFlatnessRadiusForConvexTipMillMustBeAtLeast0, L"Flatness radius for convex tip mill must be >= 0") \
    X(2236, kCantGenerateTruncatedConesForNonZMonotoneProfiles, L"Can't generate truncated cones for non Z-monotone profiles") \
    X(2240, kInvalidOutsideDiameterOutsideDiameterMustBeSmallerThanShaftDiameter, L"Invalid Outside Diameter : The outside diameter must be smaller than the shaft diameter") \
    X(2241, kInvalidFluteLengthFluteLengthMustBeGreaterThanBallRadius, L"Invalid flute length : The flute length must be greater than the ball radius") \
    X(2242, kInvalidOutsideDiameterOutsideDiameterMustBeGreaterThanZero, L"Invalid Outside Diameter : The outside diameter must be greater than zero") \
    X(2243, kToolPartContourNotValid, L"Tool part contour not valid") \
    X(2244, kToolCuttingPartContourNotValid, L"Tool cutting part contour not valid") \
    X(2245, kToolNonCuttingPartContourNotValid, L"Tool non cutting part contour not valid") \
    X(2246, kUnknownExtendedMoveAttributeType, L"Unknown extended move attribute type") \
    X(2247, kUnexpectedToolpathSectionType, L"Unexpected toolpath section type") \
    X(2248, kOriginalToolpathContainsMarkersCreatedOn64BitVersionCannotReadThem, L"Original toolpath contains markers created on 64-bit version, cannot read them on 32-bit version. Please use a 64-bit version to read data.") \
    X(2249, kErrorOccuredDuringReadingMarkersFromOriginalToolpath, L"Error occured during reading markers from original toolpath") \
    X(2250, kCoordinateIndexIsOutOfBounds, L"Coordinate index is out of bounds") \
    X(2252, kCannotCreate0SizedUvKnotVectors, L"Cannot create 0 sized uv knot vectors") \
    X(2253, kUnknownToolpathSectionType, L"Unknown toolpath section type") \
    X(2254, kErrorUnexpectedQNNullVector, L"Error unexpected QN_NULL vector") \
    X(2255, kFileNotFound, L"File not found!") \
    X(2256, kIncompatibleMatrices, L"Incompatible matrices") \
    X(2257, kParallelVectors, L"Parallel vectors... Can't create the plane.") \
    X(2259, kQnTurningSolidDefinitionSKCylindricalIsReservedAndNotSupported, L"The qnTurningSolidDefinition::SK_CYLINDRICAL is reserved and not supported.") \
    X(2260, kParameterMustBeGreaterThan0, L"Parameter must be greater than 0.") \
    X(2261, kParameterDMustBeGreaterThanB, L"Parameter D must be greater than B.") \
    X(2262, kParameterDMustBeGreaterOrEqualToB, L"Parameter D must be greater or equal to B.") \
    X(2263, kInvalidAngleEWithGivenParameters, L"Invalid angle E with given parameters.") \
    X(2264, kInvalidQnTurningSolidDefinitionInsertType, L"Invalid qnTurningSolidDefinition insert type.") \
    X(2265, kInvalidQnTurningSolidDefinitionShankMustBeRectangularOrCylindrical, L"Invalid qnTurningSolidDefinition shank must be rectangular or cylindrical.") \
    X(2266, kInvalidQnTurningSolidDefinitionHandMustBeLeftOrRight, L"Invalid qnTurningSolidDefinition hand must be left or right.") \
    X(2267, kInvalidQnTurningSolidDefinitionType, L"Invalid qnTurningSolidDefinition type.") \
    X(2268, kInvalidQnTurningSolidDefinitionLinearParameterMustBeGreaterThan0, L"Invalid qnTurningSolidDefinition linear parameter must be greater than 0.") \
    X(2269, kInvalidQnTurningSolidDefinitionAngleParameterEMustBeBetween0And90Degrees, L"Invalid qnTurningSolidDefinition angle parameter E must be between 0 and 90 degrees.") \
    X(2270, kInvalidQnTurningSolidDefinitionAngleParameterFMustBeBetween0And360Degrees2270, L"Invalid qnTurningSolidDefinition angle parameter F must be between 0 and 360 degrees.") \
    X(2271, kInvalidQnTurningSolidDefinitionLinearParameterAMustBeGreaterThanB, L"Invalid qnTurningSolidDefinition linear parameter A must be greater than B.") \
    X(2272, kInvalidQnTurningSolidDefinitionLinearParameterCMustBeGreaterThanD, L"Invalid qnTurningSolidDefinition linear parameter C must be greater than D.") \
    X(2273, kInvalidQnTurningSolidDefinitionLinearParameterAMustBeGreaterThanD, L"Invalid qnTurningSolidDefinition linear parameter A must be greater than D.") \
    X(2274, kInvalidQnTurningSolidDefinitionLinearParameterBMustBeGreaterThanE, L"Invalid qnTurningSolidDefinition linear parameter B must be greater than E.") \
    X(2275, kInvalidQnTurningSolidDefinitionAngleParameterDMustBeBetween0And90Degrees, L"Invalid qnTurningSolidDefinition angle parameter D must be between 0 and 90 degrees.") \
    X(2276, kInvalidGrooveTurningToolType, L"Invalid Groove turning tool type.") \
    X(2277, kParameterBMustBeGreaterThanD, L"Parameter B must be greater than D.") \
    X(2278, kInvalidToolCornerRadiusWithGivenParameters, L"Invalid tool corner radius with given parameters.") \
    X(2280, kReferenceDiameterShouldBeGreaterOrEqual0ForBarrelMill, L"Reference diameter should be greater or equal 0 for barrel mill") \
    X(2281, kMaximumDiameterShouldBeGreaterThanReferenceDiameterForBarrelMill, L"Maximum diameter should be greater than reference diameter for barrel mill") \
    X(2282, kProfileRadiusMustBeGreaterThanRadialDistanceOfProfile, L"Profile radius must be greater than radial distance of profile") \
    X(2283, kUnknownRadialPositionProfileDefinitionTypeForBarrelMill, L"Unknown radial position profile definition type for Barrel mill") \
    X(2284, kProfileRadiusMustBeGreaterThanAxialDistanceOfProfile, L"Profile radius must be greater than axial distance of profile") \
    X(2285, kProfileRadiusMustBeGreaterThanRadialDistanceOfProfilePlusReference, L"Profile radius must be greater than radial distance of profile plus reference radius") \
    X(2286, kUnknownAxialPositionProfileDefinitionTypeForBarrelMill, L"Unknown axial position profile definition type for Barrel mill") \
    X(2287, kProfileRadiusMustBeGreaterThanRadialDistanceOfProfilePlusUpper, L"Profile radius must be greater than radial distance of profile plus upper radius") \
    X(2288, kProfileRadiusMustBeGreaterThanFluteLengthMinusAxialDistance, L"Profile radius must be greater than flute length minus axial distance of profile") \
    X(2289, kUnknownFluteHeightDefinitionTypeForBarrelMill, L"Unknown flute height definition type for Barrel mill") \
    X(2290, kValueInFluteHeightDefinitionMustBeGreater0, L"Value in flute height definition must be greater 0.") \
    X(2291, kValueInAxialPositionOfProfileDefinitionMustBeGreaterOrEqual, L"Value in axial position of profile definition must be greater or equal 0.") \
    X(2292, kValueInRadialPositionOfProfileDefinitionMustBeGreater0, L"Value in radial position of profile definition must be greater 0.") \
    X(2293, kCornerRadiusMustBeLowerThanFullCornerRadius, L"Corner radius must be lower than full corner radius") \
    X(2294, kErrorComputingFilletParametersForQnBarrelMillTool, L"Error computing fillet parameters for a qnBarrelMill tool") \
    X(2295, kErrorComputingFilletParametersForQnBarrelAdvancedMillTool, L"Error computing fillet parameters for a qnBarrelAdvancedMill tool") \
    X(2300, kCouldNotConstructQnSawingToolObject, L"Could not construct qnSawingTool object") \
    X(2301, kQnSawingToolObjectDoesNotContainArbor, L"qnSawingTool object does not contain an arbor") \
    X(2302, kInvalidBladeThicknessForSawingToolMustBeGreaterThan0, L"Invalid blade thickness for Sawing tool, must be greater than 0") \
    X(2303, kInvalidBladeWidthForSawingToolMustBeGreaterThan0, L"Invalid blade width for Sawing tool, must be greater than 0") \
    X(2304, kInvalidBladeLengthForSawingToolMustBeGreaterThan0, L"Invalid blade length for Sawing tool, must be greater than 0") \
    X(2305, kInvalidStraightBladeLengthForSawingToolMustBeGreaterThan0, L"Invalid straight blade length for Sawing tool, must be greater than 0") \
    X(2306, kBladeLengthMustBeAtLeastStraightBladeLengthForSawingTool, L"Blade length must be >= straight blade length for Sawing tool") \
    X(2307, kInvalidBladeUpperWidthForSawingToolMustBeGreaterThan0, L"Invalid blade upper width for Sawing tool, must be greater than 0") \
    X(2308, kBladeWidthMustBeAtLeastBladeUpperWidthForSawingTool, L"Blade width must be >= blade upper width for Sawing tool") \
    X(2309, kUpperDiameterShouldBePositiveValue, L"Upper Diameter should be positive value") \
    X(2310, kFluteLengthShouldBePositiveValue, L"Flute Length should be positive value") \
    X(2311, kShoulderLengthShouldBeGreaterThanFluteLength, L"Shoulder Length should be greater than flute length") \
    X(2312, kMaximumDiameterValueMustBeMaximumDiameterValue, L"Maximum diameter value must be maximum diameter value") \
    X(2313, kProfileRadiusMaximumDiameterAndUpperDiameterValuesDoNotFormValid, L"Profile radius , maximum diameter and upper diameter values do not form a valid barrel mill") \
    X(2314, kCornerRadiusShouldBeSmallerThanProfileRadius, L"Corner radius should be smaller than Profile Radius") \
    X(2315, kCornerRadiusFilletIsNotFittingInsideBarrel, L"Corner radius fillet is not fitting inside barrel") \
    X(2316, kCouldntConstructQnLolMillObject, L"Couldn't construct a qnLolMill object") \
    X(2317, kToolArborContourNotValid, L"Tool arbor contour not valid") \
    X(2318, kToolHolderContourNotValid, L"Tool holder contour not valid") \
    X(2319, kFirstSegmentOfToolPartProfileShouldNotBeParallelWithOx, L"First segment of tool part profile should not be parallel with Ox or at least not going towards decreasing X values") \
    X(2320, kLastSegmentOfToolPartProfileShouldNotBeParallelWithOx, L"Last segment of tool part profile should not be parallel with Ox or at least not going towards increasing X values") \
    X(2321, kHorizontalLinePassingThroughFirstPointOfToolPartContourShouldNot, L"The horizontal line passing through first point of tool part contour should not intersect the contour") \
    X(2322, kHorizontalLinePassingThroughLastPointOfToolPartContourShouldNot, L"The horizontal line passing through last point of tool part contour should not intersect the contour") \
    X(2323, kToolPartProfileIsNotContinuous, L"Tool part profile is not continuous") \
    X(2324, kToolPartProfileShouldNotSelfIntersect, L"Tool part profile should not self intersect") \
    X(2325, kCouldntConstructQnTypedExtrudedToolObject, L"Couldn't construct a qnTypedExtrudedTool object.") \
    X(2326, kCouldntConstructQnTriangleTurningToolObject, L"Couldn't construct a qnTriangleTurningTool object.") \
    X(2327, kCouldntConstructQnDiamondTurningToolObject, L"Couldn't construct a qnDiamondTurningTool object.") \
    X(2328, kCouldntConstructQnParallelogramTurningToolObject, L"Couldn't construct a qnParallelogramTurningTool object.") \
    X(2329, kCouldntConstructQnSquareTurningToolObject, L"Couldn't construct a qnSquareTurningTool object.") \
    X(2330, kCouldntConstructQnPentagonalTurningToolObject, L"Couldn't construct a qnPentagonalTurningTool object.") \
    X(2331, kCouldntConstructQnRoundTurningToolObject, L"Couldn't construct a qnRoundTurningTool object.") \
    X(2332, kCouldntConstructQnOctagonalTurningToolObject, L"Couldn't construct a qnOctagonalTurningTool object.") \
    X(2333, kCouldntConstructQnHexagonalTurningToolObject, L"Couldn't construct a qnHexagonalTurningTool object.") \
    X(2334, kCouldntConstructQnGrooveTurningToolObject, L"Couldn't construct a qnGrooveTurningTool object.") \
    X(2335, kQnglBinaryLogFileVersionDoesntMatchLoggerVersion, L"QNGL binary log file version doesn't match logger version. Cannot process this file.") \
    X(2337, kInvalidHolderDefinition, L"Invalid holder definition.") \
    X(2338, kThicknessMustBeGreaterThan0, L"Thickness must be greater than 0.") \
    X(2339, kUnknownToolType, L"Unknown tool type") \
    X(2340, kInvalidRadiusInToolPartProfile, L"Invalid Radius in tool part profile") \
    X(2341, kCouldntConstructQnGenericExtrudedToolObject, L"Couldn't construct a qnGenericExtrudedTool object") \
    X(2342, kCornerRadiusMustBeGreaterThan0, L"Corner radius must be greater than 0.") \
    X(2343, kInscribedCircleDiameterMustBeGreaterThan0, L"Inscribed circle diameter must be greater than 0.") \
    X(2344, kCornerRadiusMustBeLessThanHalfOfInscribedCircleDiameter, L"Corner radius must be less than half of inscribed circle diameter.") \
    X(2345, kClearanceAngleMustBeBetween0And90Degrees, L"Clearance angle must be between 0 and 90 degrees.") \
    X(2346, kFormAngleMustBeBetween0And90Degrees, L"Form angle must be between 0 and 90 degrees.") \
    X(2347, kWidthMustBeGreaterThan0, L"Width must be greater than 0.") \
    X(2348, kCuttingEdgeDistanceMustBeGreaterThan0, L"Cutting edge distance must be greater than 0.") \
    X(2349, kRoundTurningToolDiameterMustBeGreaterThan0, L"Round turning tool diameter must be greater than 0.") \
    X(2350, kCannotCreate0SizedMatrix, L"Cannot create a 0 sized matrix") \
    X(2421, kCouldntConstructQnConvexTipMillObject, L"Couldn't construct a qnConvexTipMill object") \
    X(2422, kConvexTipRadiusShouldBeAtLeastHalfToolDiameter, L"Convex tip radius should be >= half tool diameter") \
    X(2631, kUnknownCollisionEliminationStrategy, L"Unknown collision elimination strategy") \
    X(2637, kUnknownMoveType, L"Unknown move type") \
    X(2640, kPassedMoveIsNotPartOfLink, L"Passed move is not part of a link") \
    X(2685, kThisFunctionalityIsNotImplementedYet, L"This functionality is not implemented yet") \
    X(2708, kUnknownValueForEnumTypes, L"Unknown value for enum Types") \
    X(3501, kInvalidStlFileFormat, L"Invalid .stl file format!") \
    X(3502, kKeywordFacetWithWrongParametersFound, L"Keyword 'facet' with wrong parameters found") \
    X(3503, kNotDetectedOuterLoopKeyword, L"Not detected 'outer loop' keyword") \
    X(3504, kKeywordVertexWithWrongParametersFound, L"Keyword 'vertex' with wrong parameters found") \
    X(3505, kFoundKeywordEndloopOrEndLoopFollowedByOtherString, L"Found keyword 'endloop' or 'end loop' followed by other string") \
    X(3506, kFoundKeywordEndfacetOrEndFacetFollowedByOtherString, L"Found keyword 'endfacet' or 'end facet' followed by other string") \
    X(3507, kFoundWordEndButNotDetectedAnyOfKeywordsEndSolidEnd, L"Found word 'end' but not detected any of \n keywords' : 'end solid', 'end loop' ,'end facet' ") \
    X(3508, kErrorOpeningInputFile, L"Error opening input file!") \
    X(3509, kErrorReadingTriangleFromFile, L"Error reading triangle from file!") \
    X(3510, kInvalidSyntax, L"Invalid Syntax") \
    X(3511, kInvalidNumberOfTrianglesFoundInStlFile, L"Invalid number of triangles found in .stl file!") \
    X(6250, kParserNotImplemented, L"Parser not implemented!") \
    X(6251, kUnknownKeyword, L"Unknown keyword!") \
    X(7030, kEmptySilhouetteCreated, L"Empty silhouette created") \
    X(7040, kClosedPolylinesShouldBeClosed, L"The closed polylines should be closed") \
    X(7041, kClosedPolylinesShouldNotIntersect, L"The closed polylines should not intersect") \
    X(7052, kDivisionByZeroException, L"Division by zero exception") \
    X(7060, kMeshShouldBeClosedAndEachEdgeShouldBeSharedByExactly, L"The mesh should be closed and each edge should be shared by exactly two different triangles") \
    X(7102, kMatrixNotSquare, L"Matrix not square") \
    X(7106, kMatrixCreationParametersAreInvalid, L"Matrix creation parameters are invalid") \
    X(7107, kVectorCreationParametersAreInvalid, L"Vector creation parameters are invalid") \
    X(7108, kDeterminantIsZeroCannotFindMatrixInverse, L"Determinant is zero, cannot find matrix inverse") \
    X(9000, kTwoPolygonsShouldHaveSameSizeInOrderToWarpThem, L"The two polygons should have the same size in order to warp them") \
    X(9001, kSilhouettesShouldNotBeEmpty, L"The silhouettes should not be empty") \
    X(9999, kMemoryRequirementsExceededAvailableMemory, L"Memory requirements exceeded available memory.")

// Codes thrown that have no row, so that their message is "Unknown error.":
// X(code, name), named after what they report.
#define QN_CADCAM_CODES_WITHOUT_TEXT(X) \
    X(2230, kEmptyPolylineDoesntHaveStartEndPoints) \
    X(2251, kSharpChamferTipWithCornerRadiusType) \
    X(2279, kInvalidPilotDiameter) \
    X(2336, kCornerRadiusAboveHalfToolDiameter)
// clang-format on

namespace cadcam
{
// Unscoped, so the names stand directly in namespace cadcam and convert to std::int32_t without a
// cast; they must not collide with those of qnWMCode, which is unscoped in the same namespace. The
// numbers do overlap: 7052 is kDivisionByZeroException here but
// kDifferentDimmensionsOfInputDataInApprox there, so a bare number identifies an error only
// together with its catalogue. The fixed underlying type lets a variable hold any 32-bit value,
// including one with no enumerator such as 2100, so a switch over codes cannot rely on the named
// cases alone.
enum qncadcamCode : std::int32_t
{
// Takes two arguments because these rows carry no text. X(2230,
// kEmptyPolylineDoesntHaveStartEndPoints) becomes "kEmptyPolylineDoesntHaveStartEndPoints =
// 2230,". The comma belongs to the macro because the rows are joined by white space only, and C++
// accepts the one left over after the last enumerator. The definition has to stay in force until
// the list below has been expanded, since the name is looked up at that point; the #undef
// afterwards keeps the helper from leaking into every file that includes this header.
#define QN_CADCAM_CODE_WITHOUT_TEXT(code, name) name = code,
    // Both lists land in one enum, so a name used in both, or twice in one, fails to compile. A
    // number used twice under different names does not, because C++ allows enumerators of equal
    // value; uniqueness of the codes has to be checked by hand when a row is added. A code that
    // gains a text moves from the second list to the first and must be deleted from the second, or
    // its name is declared twice.
    QN_CADCAM_CATALOGUE(QN_CATALOGUE_ENUMERATOR)
    // and the codes without a text of their own
    QN_CADCAM_CODES_WITHOUT_TEXT(QN_CADCAM_CODE_WITHOUT_TEXT)
#undef QN_CADCAM_CODE_WITHOUT_TEXT
};
} // namespace cadcam
