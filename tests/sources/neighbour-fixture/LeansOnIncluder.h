#pragma once

// Names std::string without an include: compiles after an include of <string>, not alone.
std::string leaningName();
