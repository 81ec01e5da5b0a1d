// Mapped pieces of bytes apart from the heap.

#include "paged_bytes.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace platform {

// Copies are packed one after another, unaligned, into the last mapped piece; when its remainder
// is too short, that tail stays unused and a new piece is mapped. Pieces never move, so returned
// views hold until release() unmaps them.
std::string_view PagedBytes::keep(std::string_view data) {
    if (data.empty()) return {};
    if (pieces_.empty() || pieces_.back().size - used_ < data.size()) {
        // At least 1 MiB; 1,050,000 bytes round up to 257 pages, 1,052,672 bytes.
        size_t size = std::max(PIECE, (data.size() + PAGE - 1) / PAGE * PAGE);
        // Reserving before mmap keeps push_back from throwing and leaking the new mapping.
        pieces_.reserve(pieces_.size() + 1);
        void* at = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (at == MAP_FAILED) throw std::bad_alloc();
        pieces_.push_back({static_cast<char*>(at), size});
        used_ = 0;
    }
    char* out = pieces_.back().at + used_;
    std::memcpy(out, data.data(), data.size());
    used_ += data.size();
    return {out, data.size()};
}

void PagedBytes::release() {
    for (const Piece& p : pieces_) munmap(p.at, p.size);
    pieces_.clear();
    used_ = 0;
}

}  // namespace platform
