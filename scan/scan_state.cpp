/*
 * Hands out one function-local static ScanValues, built on the first call.
 */
#include "scan/scan_state.h"

ScanValues& ScanState() {
    static ScanValues values;
    return values;
}
