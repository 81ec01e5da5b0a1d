#pragma once
// Nodes of two points at once.

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/vec.hpp"

namespace platform {

// node_pos of a and of b, two coordinates at a time where SSE2 is at hand (node_coord's steps
// in each lane).
inline void node_pos_pair(const Vec3& a, const Vec3& b, V3i& na, V3i& nb) {
#if defined(__SSE2__)
    auto two = [](double c0, double c1, int32_t& n0, int32_t& n1) {
        const __m128d t = _mm_add_pd(_mm_set_pd(c1, c0), _mm_set1_pd(0.5));
        const __m128d in = _mm_and_pd(_mm_cmpge_pd(t, _mm_set1_pd(-1e9)), _mm_cmplt_pd(t, _mm_set1_pd(1e9)));
        if (_mm_movemask_pd(in) != 3) {
            n0 = node_coord(c0);
            n1 = node_coord(c1);
            return;
        }
        const __m128i i = _mm_cvttpd_epi32(t);  // toward zero
        const __m128i above = _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmpgt_pd(_mm_cvtepi32_pd(i), t)), 8);
        const __m128i f = _mm_add_epi32(i, above);  // floor
        n0 = _mm_cvtsi128_si32(f);
        n1 = _mm_cvtsi128_si32(_mm_srli_si128(f, 4));
    };
    two(a.x, a.y, na.x, na.y);
    two(a.z, b.x, na.z, nb.x);
    two(b.y, b.z, nb.y, nb.z);
#else
    na = node_pos(a);
    nb = node_pos(b);
#endif
}

}  // namespace platform
