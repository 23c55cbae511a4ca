// The first source of a batch: its include and its using-declaration reach the sources after it.
#include <string>

using std::string;

string lentName()
{
    return "lends";
}
