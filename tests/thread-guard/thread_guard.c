/* Linked into every test program that tests/CMakeLists.txt does not mark as threaded
 * (TARVO_THREADED_TEST_DIRS): a thread such a program starts ends it with a message that names the
 * program and its folder (TARVO_THREAD_GUARD_FOLDER, given where the guard is compiled for the
 * program). This pthread_create is the program's own, exported from it: the dynamic linker binds
 * every call to it, those of the shared libraries (the C++ library's std::thread, POCO's threads)
 * as well, ahead of the C library's and of a shared sanitizer runtime's. A sanitizer runtime
 * linked into the program defines its pthread_create as a weak alias, which this one replaces.
 * Nothing of it is in the environment, so the programs a test starts (the frame tests'
 * dissectors, which start threads of their own) run without it. */
#define _GNU_SOURCE
#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>

#ifndef TARVO_THREAD_GUARD_FOLDER
#error "TARVO_THREAD_GUARD_FOLDER names the folder of the program the guard is compiled for"
#endif

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*), void* argument)
{
    (void)thread;
    (void)attributes;
    (void)start;
    (void)argument;
    fprintf(stderr,
            "%s started a thread; its folder %s belongs in TARVO_THREADED_TEST_DIRS in tests/CMakeLists.txt\n",
            program_invocation_short_name, TARVO_THREAD_GUARD_FOLDER);
    abort();
}
