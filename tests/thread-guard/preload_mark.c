/* The library that the thread guard's tests preload, as a developer's own LD_PRELOAD would: the
 * probe (thread_probe.cpp) looks this function up to see that it is loaded. */
int tarvo_preload_mark(void);

int tarvo_preload_mark(void)
{
    return 1;
}
