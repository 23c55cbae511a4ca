/*
 * Declares Right by name alone, since call takes it by reference.
 */
#pragma once

class Right;

class Left
{
public:
    void call(Right& right);
};
