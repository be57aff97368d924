// Handing freed heap back to the system while a long statement is parsed.
#pragma once

namespace quorvel::freed_memory {

// glibc keeps what a thread frees in that thread's arena, resident, for reuse: the spans and lines the page
// workers built stay in memory while the rows grow beside them. This returns the whole free pages of every arena
// to the system (malloc_trim), at the cost of a walk over all free chunks with a madvise for each, and of
// faulting in again what is allocated there later. Freed memory that lies in pieces smaller than a page between
// live blocks stays resident whatever this does.
void give_back();

}  // namespace quorvel::freed_memory
