// The test binary's operator new counts its calls (AllocationCounting.h).
#include <testsupport/AllocationCounting.h>

QN_COUNTING_OPERATOR_NEW
