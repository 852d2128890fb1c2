/*
 * Hands the heap's free memory back on glibc; elsewhere does nothing.
 */
#include "platform/free_heap.h"

#include <malloc.h>

void GiveFreeHeapBack() {
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
}
