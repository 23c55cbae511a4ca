#include "Delta.h"
#include "Alpha.h"
