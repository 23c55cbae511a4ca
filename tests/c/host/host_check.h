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

#define CHECK(condition) host_check((condition) != 0, __FILE__, __LINE__, #condition)
#define CHECK_INT(actual, expected)                                                                                \
    host_check((long long)(actual) == (long long)(expected), __FILE__, __LINE__, #actual " == " #expected)
#define CHECK_STR(actual, expected) host_check(strcmp((actual), (expected)) == 0, __FILE__, __LINE__, #actual " is " #expected)

#endif /* HOST_CHECK_H */
