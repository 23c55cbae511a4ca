/* Preloaded into the tests of the test programs that tests/CMakeLists.txt does not mark as
 * threaded (TARVO_THREADED_TEST_DIRS): a thread such a program starts ends it with a message that
 * names the program and its folder (TARVO_THREAD_GUARD_FOLDER). Preloaded, this pthread_create
 * comes right after the program's own: a sanitizer runtime linked into the program hands its
 * calls on to it. The guard leaves the environment at once, so that the programs a test starts
 * (the frame tests' dissectors, which start threads of their own) run without it. */
#define _GNU_SOURCE
#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>

static const char* guardedFolder = "?";

__attribute__((constructor)) static void leaveEnvironment(void)
{
    static char folder[256];
    const char* value = getenv("TARVO_THREAD_GUARD_FOLDER");
    if (value != NULL)
    {
        snprintf(folder, sizeof folder, "%s", value);
        guardedFolder = folder;
    }
    unsetenv("LD_PRELOAD");
    unsetenv("TARVO_THREAD_GUARD_FOLDER");
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*), void* argument)
{
    (void)thread;
    (void)attributes;
    (void)start;
    (void)argument;
    fprintf(stderr,
            "%s started a thread; its folder %s belongs in TARVO_THREADED_TEST_DIRS in tests/CMakeLists.txt\n",
            program_invocation_short_name, guardedFolder);
    abort();
}
