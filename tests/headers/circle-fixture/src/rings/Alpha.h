/*
 * Holds a Beta by value, so Beta must be complete first.
 */
#pragma once

#include "rings/Beta.h"

class Alpha
{
    Beta beta;
};
