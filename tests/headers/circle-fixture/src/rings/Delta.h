/*
 * Defines an empty class whose include leads back to Alpha.h.
 */
#pragma once

#include "Alpha.h"

class Delta
{
};
