/*
 * Declares Left by name alone, since callBack takes it by reference.
 */
#pragma once

class Left;

class Right
{
public:
    void callBack(Left& left);
};
