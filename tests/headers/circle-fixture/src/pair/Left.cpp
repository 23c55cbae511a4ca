/*
 * Hands the calling Left to the given Right, whose callBack receives it.
 */
#include "pair/Left.h"
#include "pair/Right.h"

void Left::call(Right& right)
{
    right.callBack(*this);
}
