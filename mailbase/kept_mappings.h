// Anonymous page mappings that the mail model's large buffers (the stored
// lines' blocks, the decode work area) give back are kept, a few per thread
// and none too large, for the next buffer on the same thread: a fresh page
// costs a fault and a clearing, which a stream of mails would otherwise pay
// again for every one of them, and every unmapping a flush of the address
// translations. Pages taken back may hold what their last user wrote.
// Pieces of one mapping that come back apart (a trimmed buffer's slack,
// then the buffer) are kept as one again.
//
// Trade-off: each thread keeps up to kKeptMappings × kMaxKeptMappingBytes
// of freed pages until it ends.
#pragma once

#include <cstddef>

constexpr int kKeptMappings = 4;
constexpr size_t kMaxKeptMappingBytes = size_t{8} << 20;

// A readable and writable private mapping of at least length and at most
// maxLength bytes (*pLength: how many; a kept one may be larger than asked),
// or MAP_FAILED with errno set. length and maxLength are whole pages.
void* TakeKeptMapping(size_t length, size_t maxLength, size_t* pLength);
// Gives back a mapping that TakeKeptMapping (or mmap) made, whole.
void GiveKeptMapping(void* data, size_t length) noexcept;

// Asks for large pages for the small pages that hold [data, data + length)
// of a buffer of our own (a whole mapping, which stays one mapping, or a
// large heap block): under a hypervisor that shadows the page tables,
// every small page a buffer writes for the first time costs a fault and
// another trap (the trap even where the page was made ahead), which for a
// buffer of megabytes costs several times what writing it does. A large
// page costs that once per 2 MiB. Only whole 2 MiB pages inside the range
// can become large ones, so a buffer written from its start holds at most
// one large page more than it wrote; where the system offers no large
// pages nothing changes at all. Buffers under 2 MiB are left as they are.
void AdviseLargePages(void* data, size_t length) noexcept;
