// How the designers report: a failed check becomes a "Serious error" report whose
// condition is the checked expression as written, and the design goes on with the
// values as computed. Nothing is formatted unless the check has failed.
#pragma once

#include "core/ErrorReporter.h"

#include <array>
#include <cstddef>
#include <string>

// Reports `condition` (its source text) at level 3 when it is false; `message` is a
// stream insertion chain as in ONDREL_REPORT.
#define ONDREL_DESIGN_CHECK(condition, message)                                                                        \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            ONDREL_REPORT(::core::kAssertMessageBox, #condition, __LINE__, message);                                   \
    } while (false)

namespace dsp::detail {

// "{v0, v1, …}" with 17 significant digits, for the message of a failed check.
std::string describeCoefficients(const double* inValues, size_t inCount);

template <size_t N> std::string describeCoefficients(const std::array<double, N>& inValues)
{
    return describeCoefficients(inValues.data(), N);
}

} // namespace dsp::detail
