/*
 * Reports a failed aligned allocation, then returns so the caller can hand back null.
 */
#include "core/AlignedMemory.h"

#include "core/ErrorReporter.h"
#include "core/ReportLines.h"

namespace core {

void reportAllocationFailure(size_t inBytes)
{
    // The condition is only text here; allocateAligned has already tested the pointer.
    ONDREL_REPORT(kAssertMessageBox, "memory != nullptr", kAllocationFailureLine,
                  "Memory allocation of " << inBytes << " bytes failed.");
}

} // namespace core
