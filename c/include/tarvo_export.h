#ifndef TARVO_EXPORT_H
#define TARVO_EXPORT_H

/*
 * Export and linkage macros of the public headers.
 *
 * The library is built with hidden visibility; TARVO_EXPORT marks what a host may link
 * against: every function of the C interface, and the few C++ classes that are part of the
 * interface. Declarations of C functions stand between TARVO_C_BEGIN and TARVO_C_END, so
 * that C++ hosts see them with C linkage.
 */

#if defined(__GNUC__) || defined(__clang__)
#define TARVO_EXPORT __attribute__((visibility("default")))
#else
#define TARVO_EXPORT
#endif

#ifdef __cplusplus
#define TARVO_C_BEGIN extern "C" {
#define TARVO_C_END }
#else
#define TARVO_C_BEGIN
#define TARVO_C_END
#endif

#endif /* TARVO_EXPORT_H */
