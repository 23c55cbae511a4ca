/*
 * Expands the exception table into the definitions behind its class declarations.
 */
#include "algorithm/AlgorithmException.h"

#include <typeinfo>

namespace tarvo::algorithm {

TARVO_ALGORITHM_EXCEPTIONS(TARVO_IMPLEMENT_EXCEPTION_ROW)

} // namespace tarvo::algorithm
