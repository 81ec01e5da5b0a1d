/*
 * Supplies the server tests with items, an entity and callbacks whose effects can be read back,
 * and with simple mob types. load() registers everything; the callbacks then write into the Record
 * kept in the current server's state, so each test world has its own. A test triggers an action,
 * lets the server dispatch it and looks at record(). standing_mob builds the prototype that
 * mob_package registers with the framework. The package functions return function-local statics,
 * so pointers to them may be kept in a world spec.
 */
#include "test_package.hpp"

#include <stdexcept>

#include "faunex/api.hpp"
#include "packages.hpp"
#include "platform/log.hpp"
#include "platform/registry.hpp"
#include "platform/text.hpp"

namespace faunex_server::testing {

namespace {

// Clicks and punches overwrite the record, so it shows the latest one on whichever dummy was hit,
// not a history per entity.
class Dummy : public platform::EntityScript {
public:
    void on_activate(std::string_view, double) override { object.set_armor_groups({{"fleshy", 100}}); }
    void on_rightclick(platform::ObjectRef clicker) override { record().right_clicked = clicker.player_name(); }
    void on_punch(const platform::PunchInfo& info) override { record().punch_damage = info.damage; }
};

// Runs when a world loads the package. record() is reached just from inside the callbacks, at the
// time they fire.
void load() {
    platform::ItemDef wand;
    wand.name = WAND;
    wand.type = platform::ItemType::craft;
    // Handing back the same stack means that a use does not consume the wand.
    wand.on_use = [](platform::ItemStack s, platform::ObjectRef, const platform::PointedThing& pt)
        -> std::optional<platform::ItemStack> {
        record().used_on = pt.is_node() ? "node " + platform::printpos(pt.under.to_vec())
                                        : "object " + std::to_string(pt.ref.serial());
        return s;
    };
    platform::register_craftitem(wand);

    platform::ItemDef broken;
    broken.name = BROKEN_WAND;
    broken.type = platform::ItemType::craft;
    // The return type is spelled out because the body has no return statement to deduce it from.
    broken.on_use = [](platform::ItemStack, platform::ObjectRef,
                       const platform::PointedThing&) -> std::optional<platform::ItemStack> {
        throw std::runtime_error("the wand broke");
    };
    platform::register_craftitem(broken);

    platform::EntityDef dummy;
    dummy.name = DUMMY;
    dummy.initial_properties.hp_max = 10;
    dummy.factory = [] { return std::make_unique<Dummy>(); };
    platform::register_entity(dummy);

    platform::register_on_player_receive_fields(
        [](platform::ObjectRef, std::string_view formname, const platform::Fields& fields) {
            // Other forms are reported as not handled and leave the record untouched, so fields
            // stays empty until FORM is submitted.
            if (formname != FORM) return false;
            record().fields = fields;
            return true;
        });
    // An area that only the admin may change.
    platform::register_protection([](platform::V3i p, std::string_view who) {
        // True means protected: at x = 99 anybody may build, from x = 100 on the name has to be
        // "admin".
        return p.x >= PROTECTED_FROM_X && who != "admin";
    });
    platform::register_on_joinplayer([](platform::ObjectRef p) { record().joined.push_back(p.player_name()); });
    platform::register_on_leaveplayer([](platform::ObjectRef p) { record().left.push_back(p.player_name()); });
    platform::register_globalstep([](double) {
        // The flag is read anew each step, so a test can switch the error lines on or off while
        // its world runs.
        if (record().log_errors) platform::log_error("test error line");
    });
}

}  // namespace

// The mob gets a single state named "default" with the movement generator "none", so there is no
// other state to change to.
mob_prototype standing_mob(std::string modname, std::string name, std::string envid, double half_width) {
    mob_prototype p;
    // Copied, not moved like the other two strings, because the mesh and texture names are built
    // from it below: "calf" gives calf.b3d and calf.png.
    p.name = name;
    p.modname = std::move(modname);
    p.generic.base_health = 5;
    p.generic.envid = std::move(envid);
    state_definition standing;
    standing.name = "default";
    standing.movgen = "none";
    standing.typical_state_time = 30;
    standing.chance = 0.0;
    graphics_3d_info look;
    look.mesh = name + ".b3d";
    look.textures = {name + ".png"};
    // One node high and centred on the position. A half width of 0.4 gives a box 0.8 wide whose
    // underside is 0.5 below the position.
    look.collisionbox = {-half_width, -0.5, -half_width, half_width, 0.5, half_width};
    standing.graphics_3d = look;
    p.states = {standing};
    return p;
}

std::vector<const platform::Package*> packages_without_farm_animals() {
    std::vector<const platform::Package*> out;
    // Filters by name prefix and keeps the order of all_packages().
    for (const platform::Package* p : all_packages())
        if (!p->name.starts_with("animal_")) out.push_back(p);
    return out;
}

const platform::Package& mob_package() {
    // The framework is a dependency because load hands the prototype to faunex_add_mob.
    static const platform::Package pkg{.name = "testmobs", .depends = {"faunex"}, .optional_depends = {}, .load = [] {
        mob_prototype p = standing_mob("testmobs", "calf", "meadow", 0.4);
        p.spawning.density = 40;
        faunex_add_mob(p);
    }};
    return pkg;
}

const platform::Package& test_package() {
    static const platform::Package pkg{.name = "testpkg", .depends = {"base"}, .optional_depends = {}, .load = load};
    return pkg;
}

}  // namespace faunex_server::testing
