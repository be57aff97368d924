// Freed heap back to the system through glibc's malloc_trim.
#include "support/freed_memory.h"

#include <malloc.h>

namespace quorvel::freed_memory {

void give_back() { (void)::malloc_trim(0); }

}  // namespace quorvel::freed_memory
