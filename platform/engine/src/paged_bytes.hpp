#pragma once
// Bytes kept apart from the heap, in large mapped pieces that go back to the system whole when
// their owner goes. A save's serialized blocks live from its gathering to its commit: on the
// heap they would leave that much freed but resident memory behind them.

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

class PagedBytes {
public:
    PagedBytes() = default;
    PagedBytes(const PagedBytes&) = delete;
    PagedBytes& operator=(const PagedBytes&) = delete;
    PagedBytes(PagedBytes&& o) noexcept : pieces_(std::move(o.pieces_)), used_(o.used_) {
        o.pieces_.clear();
        o.used_ = 0;
    }
    PagedBytes& operator=(PagedBytes&& o) noexcept {
        if (this != &o) {
            release();
            pieces_ = std::move(o.pieces_);
            used_ = o.used_;
            o.pieces_.clear();
            o.used_ = 0;
        }
        return *this;
    }
    ~PagedBytes() { release(); }

    // A copy of data, valid while this lives.
    std::string_view keep(std::string_view data);

private:
    static constexpr size_t PAGE = 4096;
    static constexpr size_t PIECE = size_t(1) << 20;
    struct Piece {
        char* at;
        size_t size;
    };
    void release();
    std::vector<Piece> pieces_;
    size_t used_ = 0;  // of the last piece
};

}  // namespace platform
