/*
 * Formats a coefficient set as a braced, comma-separated list; 17 significant digits let each
 * finite double be read back exactly.
 */
#include "dsp/design/DesignCheck.h"

#include <sstream>

namespace dsp::detail {

std::string describeCoefficients(const double* inValues, size_t inCount)
{
    std::ostringstream out;
    out.precision(17);
    out << '{';
    for (size_t i = 0; i < inCount; ++i)
        out << (i ? ", " : "") << inValues[i];
    out << '}';
    return out.str();
}

} // namespace dsp::detail
