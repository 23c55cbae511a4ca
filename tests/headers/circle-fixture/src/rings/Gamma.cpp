#include "Gamma.h"
#include "rings/Alpha.h"
