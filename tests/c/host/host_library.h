#ifndef HOST_LIBRARY_H
#define HOST_LIBRARY_H

/*
 * What the host programs that load the library themselves (dlopen) need of it: its functions by
 * name. They link ${CMAKE_DL_LIBS} (tests/c/CMakeLists.txt, TARVO_HOST_LOADS_LIBRARY).
 */

#include <dlfcn.h>
#include <string.h>

/** Stores the address of the library's symbol name in the function pointer at function, of size
    bytes (ISO C has no cast from an object pointer to a function pointer); whether it was found. */
static inline int host_find_function(void* library, const char* name, void* function, size_t size)
{
    void* symbol = dlsym(library, name);
    if (symbol == NULL)
        return 0;
    memcpy(function, &symbol, size);
    return 1;
}

#endif /* HOST_LIBRARY_H */
