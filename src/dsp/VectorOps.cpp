#include "dsp/VectorOps.h"

namespace dsp {

void initVectorDispatch()
{
    // The plain loops of this layer run the same code on every processor.
}

} // namespace dsp
