/*
 * Defines the exception's destructor out of line, in one translation unit.
 */
#include "dsp/design/EquationSolutionException.h"

namespace dsp {

EquationSolutionException::~EquationSolutionException() = default;

} // namespace dsp
