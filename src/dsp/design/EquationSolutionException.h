// Thrown by the matching solvers when their equations have no real, non-negative
// solution. Every designer catches it and goes on with its fallback.
#pragma once

#include "core/Exception.h"

namespace dsp {

class EquationSolutionException : public core::Exception {
  public:
    EquationSolutionException() : core::Exception(std::string()) {}
    ~EquationSolutionException() override;
};

} // namespace dsp
