#pragma once

class Delta
{
};
