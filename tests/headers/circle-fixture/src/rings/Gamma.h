#pragma once

// Depends on the ring without being part of it.
#include "rings/Alpha.h"

class Gamma
{
    Alpha alpha;
};
