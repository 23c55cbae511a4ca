#pragma once

#include <Poco/Exception.h>

// The one mechanism behind the library's exception families. A family is a table macro
// whose rows read X(class, base, code, name text); expanding the table with these row
// macros declares every class (in the header) and implements it (in one source file).
#define TARVO_DECLARE_EXCEPTION_ROW(CLS, BASE, CODE, NAME) POCO_DECLARE_EXCEPTION_CODE(, CLS, BASE, CODE)
#define TARVO_IMPLEMENT_EXCEPTION_ROW(CLS, BASE, CODE, NAME) POCO_IMPLEMENT_EXCEPTION(CLS, BASE, NAME)
