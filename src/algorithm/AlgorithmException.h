#pragma once

#include "utility/ExceptionTable.h"

namespace tarvo::algorithm {

// The algorithm exception family. One row per class: class, base, code it is raised with,
// name() text; every base precedes the classes derived from it. The base is never raised
// and keeps code 0. Every raise passes the code alone, so the display text is the name.
#define TARVO_ALGORITHM_EXCEPTIONS(X)                                                                                \
    X(AlgorithmException, Poco::Exception, 0, "tarvoAlgorithm exception")                                          \
    X(InvalidBase32CharacterException, AlgorithmException, 0x100001, "Base32 exception")

TARVO_ALGORITHM_EXCEPTIONS(TARVO_DECLARE_EXCEPTION_ROW)

} // namespace tarvo::algorithm
