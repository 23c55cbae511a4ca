#include "Beta.h"
#include "rings/Delta.h"
