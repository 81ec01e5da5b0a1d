/*
 * Keeps the fern settings in a table that belongs to the running server and fills it when the
 * package loads. Loading first resets the table and then writes a complete set of switches, so
 * readers find an empty config before the load and a full one after it.
 */
#include "ferns/ferns.hpp"

#include "platform/server.hpp"

ferns::abstract_ferns_table& abstract_ferns() { return platform::server().state<ferns::abstract_ferns_table>(); }

namespace ferns {

namespace {

// The settings, written into the table.
void apply_settings(abstract_ferns_table& t) {
    // Designated initializers must follow the order in which the struct declares its fields, so a
    // new switch has to take the same place in both.
    t.config = fern_config{
        .enable_lady_fern = true,
        .enable_horsetails = true,
        .enable_treefern = true,
        .enable_giant_treefern = true,
        .lady_ferns_near_tree = true,
        .lady_ferns_near_rock = true,
        .lady_ferns_near_ores = true,
        .lady_ferns_in_groups = false,
        .enable_horsetails_spawning = false,
        .enable_horsetails_on_grass = true,
        .enable_horsetails_on_stones = true,
        .enable_treeferns_in_jungle = true,
        .enable_treeferns_in_oases = true,
        .enable_giant_treeferns_in_jungle = true,
        .enable_giant_treeferns_in_oases = true,
    };
}

void load() {
    abstract_ferns_table& table = abstract_ferns();
    // Drops whatever the table held, so a repeated load starts from an empty config.
    table = {};
    apply_settings(table);
}

}  // namespace

const platform::Package& package() {
    static const platform::Package pkg{
        .name = PACKAGE, .depends = {}, .optional_depends = {}, .load = load, .needs_enable = false};
    return pkg;
}

}  // namespace ferns
