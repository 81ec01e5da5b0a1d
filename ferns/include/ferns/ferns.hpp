#pragma once
// The fern package's table and its settings: fifteen switches that decide which ferns and
// horsetails the fern package places and where.

#include <optional>

#include "platform/package.hpp"

namespace ferns {

const platform::Package& package();

inline constexpr const char* PACKAGE = "ferns";

struct fern_config {
    bool enable_lady_fern = false;
    bool enable_horsetails = false;
    bool enable_treefern = false;
    bool enable_giant_treefern = false;
    bool lady_ferns_near_tree = false;
    bool lady_ferns_near_rock = false;
    bool lady_ferns_near_ores = false;
    bool lady_ferns_in_groups = false;
    bool enable_horsetails_spawning = false;
    bool enable_horsetails_on_grass = false;
    bool enable_horsetails_on_stones = false;
    bool enable_treeferns_in_jungle = false;
    bool enable_treeferns_in_oases = false;
    bool enable_giant_treeferns_in_jungle = false;
    bool enable_giant_treeferns_in_oases = false;
    bool operator==(const fern_config&) const = default;
};

// The table the fern package makes before its settings are applied; it reads config after.
struct abstract_ferns_table {
    std::optional<fern_config> config;
};

}  // namespace ferns

ferns::abstract_ferns_table& abstract_ferns();
