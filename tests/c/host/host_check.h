#ifndef HOST_CHECK_H
#define HOST_CHECK_H

/*
 * Checks of the host programs. A failed check prints its place and goes on; the program
 * ends with host_check_result(), which prints the tally and gives the exit status.
 */

#include <stdio.h>
#include <string.h>

static int host_checks_passed;
static int host_checks_failed;

static inline int host_check(int ok, const char* file, int line, const char* what)
{
    if (ok)
        ++host_checks_passed;
    else
    {
        ++host_checks_failed;
        fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    }
    return ok;
}

/** Nonzero when none of the n bytes at p differs from value. */
static inline int host_bytes_all(const void* p, size_t n, unsigned char value)
{
    const unsigned char* bytes = (const unsigned char*)p;
    size_t i;
    for (i = 0; i < n; ++i)
        if (bytes[i] != value)
            return 0;
    return 1;
}

static inline int host_check_result(void)
{
    printf("%d passed, %d failed\n", host_checks_passed, host_checks_failed);
    return host_checks_failed == 0 ? 0 : 1;
}

/* 1 in a program built with ThreadSanitizer (gcc's macro, clang's feature), 0 otherwise. */
#if defined(__SANITIZE_THREAD__)
#define HOST_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define HOST_THREAD_SANITIZER 1
#endif
#endif
#ifndef HOST_THREAD_SANITIZER
#define HOST_THREAD_SANITIZER 0
#endif

/* Under ThreadSanitizer, a case of a process that ends while a thread of it logs is left out:
   POCO keeps the locks of its logger registry and of its time zone in static objects that the
   runtime destroys at exit, a line logged then takes them, and the race checker reports that.
   Says so on stderr for the case named; whether the case is left out. */
static inline int host_left_out_under_thread_sanitizer(const char* what)
{
    if (HOST_THREAD_SANITIZER)
        fprintf(stderr, "  left out under ThreadSanitizer (POCO's locks go at exit): %s\n", what);
    return HOST_THREAD_SANITIZER;
}

#define CHECK(condition) host_check((condition) != 0, __FILE__, __LINE__, #condition)
#define CHECK_INT(actual, expected)                                                                                \
    host_check((long long)(actual) == (long long)(expected), __FILE__, __LINE__, #actual " == " #expected)
#define CHECK_STR(actual, expected) host_check(strcmp((actual), (expected)) == 0, __FILE__, __LINE__, #actual " is " #expected)

#endif /* HOST_CHECK_H */
