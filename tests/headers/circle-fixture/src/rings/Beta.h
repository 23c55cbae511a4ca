#pragma once

class Beta
{
};
