/*
 * Passes the failed byte count to reportError and returns, so the caller still handles the null.
 */
#include "core/AlignedMemory.h"

#include "core/ErrorReporter.h"

namespace core {

void reportAllocationFailure(size_t inBytes)
{
    ONDREL_REPORT(kAssertMessageBox, "memory != nullptr", 12,
                  "Memory allocation of " << inBytes << " bytes failed.");
}

} // namespace core
