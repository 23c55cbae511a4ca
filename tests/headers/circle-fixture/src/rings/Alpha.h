#pragma once

class Alpha
{
};
