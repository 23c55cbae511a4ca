#pragma once

class Gamma
{
};
