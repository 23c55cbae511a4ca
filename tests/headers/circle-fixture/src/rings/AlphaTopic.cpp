#include "Alpha.h"
#include "rings/Beta.h"
