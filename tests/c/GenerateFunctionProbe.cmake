# Writes OUTPUT, a C program that includes every public header in HEADERS and takes the
# address of each function named in FUNCTIONS (one name a line, blank lines ignored). It
# compiles only when the headers declare every listed function, and links only when the
# library exports it.
file(STRINGS ${FUNCTIONS} names REGEX "[^ \t]")
file(GLOB headers RELATIVE ${HEADERS} ${HEADERS}/*.h)
list(SORT headers)

set(text "/* Generated from exported-functions.txt; do not edit. */\n")
foreach(header ${headers})
  string(APPEND text "#include \"${header}\"\n")
endforeach()
string(APPEND text "
#include <stdio.h>

typedef void (*function_t)(void);

static const function_t functions[] = {
")
foreach(name ${names})
  string(STRIP "${name}" name)
  string(APPEND text "    (function_t)&${name},\n")
endforeach()
string(APPEND text "    (function_t)0
};

int main(void)
{
    const size_t count = sizeof functions / sizeof functions[0] - 1;
    size_t i;
    for (i = 0; i < count; ++i)
    {
        if (functions[i] == (function_t)0)
        {
            printf(\"function %u has no address\\n\", (unsigned)i);
            return 1;
        }
    }
    printf(\"%u exported functions found\\n\", (unsigned)count);
    return 0;
}
")
file(WRITE ${OUTPUT}.tmp "${text}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
