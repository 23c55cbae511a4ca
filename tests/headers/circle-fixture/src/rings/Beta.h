/*
 * Holds a Delta by value, so Delta must be complete first.
 */
#pragma once

#include "Delta.h"

class Beta
{
    Delta delta;
};
