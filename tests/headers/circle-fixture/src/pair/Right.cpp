/*
 * Takes the Left it is given and returns without using it.
 */
#include "pair/Right.h"
#include "pair/Left.h"

void Right::callBack(Left&)
{
}
