// Breeding barns: items, recipes, the empty and filled barn entities and breeding.

#include <cmath>
#include <memory>
#include <optional>

#include "barn/barn.hpp"
#include "base/base.hpp"
#include "faunex/entity.hpp"
#include "platform/log.hpp"
#include "platform/registry.hpp"
#include "platform/server.hpp"
#include "platform/text.hpp"
#include "platform/world.hpp"

namespace barn {

namespace {

constexpr double DISPLAY_SCALE = 0.666;
constexpr platform::Box BIG_BOX{-0.5, -0.5, -0.5, 0.5, 0.5, 0.5};
// The top at -0.2 leaves room for the small tray, whose rim ends at grid height -120, which is
// (-120 + 80) / 160 = -0.25.
constexpr platform::Box SMALL_BOX{-0.5, -0.5, -0.5, 0.5, -0.2, 0.5};

// The item and entity callbacks below keep references to BIG and SMALL, so both must stay objects
// of static lifetime.
constexpr barn_size BIG{BARN_EMPTY, BARN_EMPTY_ENT, BARN_ENT, barn_breedpairs_big};
constexpr barn_size SMALL{BARN_SMALL_EMPTY, BARN_SMALL_EMPTY_ENT, BARN_SMALL_ENT, barn_breedpairs_small};

std::string player_of(platform::ObjectRef o) { return o.is_player() ? o.player_name() : std::string(); }

// Adds the stack to the player's "main" list; what does not fit is dropped at the position.
void give_or_drop(platform::ObjectRef player, const platform::ItemStack& stack, const platform::Vec3& at) {
    // A player without an inventory leaves the whole stack over, so it is dropped instead of lost.
    platform::ItemStack left = player.inventory() ? player.inventory()->add_item("main", stack) : stack;
    if (!left.empty()) platform::add_item(at, left);
}

// The seconds of a save string; nothing for text that is no number a clock can hold.
std::optional<int64_t> saved_seconds(std::string_view text) {
    auto v = platform::parse_number(text);
    // The bound keeps the cast below inside int64_t, and up to it a double still holds each whole
    // second exactly.
    if (!v || std::abs(*v) > 9.0e15) return std::nullopt;
    return int64_t(std::floor(*v));
}

class empty_barn : public barn_entity {
public:
    using barn_entity::barn_entity;

protected:
    // Food turns this entity into a filled one; anything else, an empty hand included, gives the
    // barn item back. size_ and last_breed_time are still read after object.remove(), so this
    // relies on removal not destroying the entity at once.
    void punched(platform::ObjectRef player, const platform::Vec3& pos) override {
        std::string food = player.get_wielded_item().name();
        if (!is_food(food)) return take_back(player, pos);
        object.remove();
        platform::ObjectRef filled = platform::add_entity(pos, size_.filled_entity);
        // Carrying the time over replaces the activation second, so filling does not restart the
        // pause. A barn emptied by breeding at second 1000 and filled at 1020 can breed again
        // after 1030, not after 1050.
        if (auto* f = filled.entity_as<filled_barn>()) f->last_breed_time = last_breed_time;
        player.inventory()->remove_item("main", platform::ItemStack(food + " 1"));
    }
};

// Marks a young as bred by a barn: player-spawned, without an owner. A young whose activation
// waits gets the mark when it activates.
void mark_bred(platform::ObjectRef young) {
    mob_entity* m = faunex_mob(young);
    if (!m || !m->dynamic_data) return;
    // Spawning data exists once the young is activated, so it is changed directly; before that the
    // mark has to travel in the delayed placement record.
    if (m->dynamic_data->spawning) {
        m->dynamic_data->spawning->player_spawned = true;
        return;
    }
    delayed_placement_record rec;
    rec.player_spawned = true;
    m->dynamic_data->delayed_placement = std::move(rec);
}

// Returns the reduced stack, or nothing when the placing is refused. The item is taken last, so a
// refusal costs the player nothing. Protection is tested at pt.above, the node the barn will stand
// in.
std::optional<platform::ItemStack> place_barn(const barn_size& size, platform::ItemStack stack,
                                              platform::ObjectRef placer, const platform::PointedThing& pt) {
    if (!pt.is_node()) return std::nullopt;
    if (platform::is_protected(pt.above, player_of(placer))) return std::nullopt;
    if (!platform::add_entity(pt.above.to_vec(), size.empty_entity).valid()) return std::nullopt;
    stack.take(1);  // in every game mode
    return stack;
}

void register_item(const barn_size& size, const char* description, std::string image) {
    platform::ItemDef item;
    item.name = size.item;
    item.type = platform::ItemType::craft;
    item.description = description;
    item.inventory_image = std::move(image);
    item.on_place = [&size](platform::ItemStack stack, platform::ObjectRef placer, const platform::PointedThing& pt) {
        return place_barn(size, std::move(stack), placer, pt);
    };
    platform::register_craftitem(std::move(item));
}

// The class decides the behaviour and the size the names and pairs, so two classes serve four
// entities. The factory keeps a reference to size, which must outlive the registration.
template <class Barn>
void register_barn_entity(const char* name, const barn_size& size, const char* display, const platform::Box& box) {
    platform::EntityDef def;
    def.name = name;
    auto& p = def.initial_properties;
    p.physical = true;
    p.collisionbox = box;
    p.selectionbox = box;
    p.visual = "wielditem";
    p.textures = {display};
    p.visual_size = {DISPLAY_SCALE, DISPLAY_SCALE, DISPLAY_SCALE};
    def.factory = [&size] { return std::make_unique<Barn>(size); };
    platform::register_entity(std::move(def));
}

void load() {
    platform::log_action("MOD: barn mod loading ...");
    // The results are dropped: these calls build the static tables while loading instead of in the
    // first breeding check.
    barn_breedpairs_big();
    barn_breedpairs_small();
    register_display_models();
    register_item(BIG, "Barn to breed animals",
                  "[inventorycube{barn_3d_empty_top.png{barn_3d_empty_side.png{barn_3d_empty_side.png");
    register_item(SMALL, "Barn to breed small animals", "barn_small.png");
    const std::string s = base::STICK, w = base::WOOD;
    platform::register_craft({.output = BARN_EMPTY, .grid = {{s, s, s}, {w, w, w}}});
    platform::register_craft({.output = BARN_SMALL_EMPTY, .grid = {{s, s}, {w, w}}});
    register_barn_entity<empty_barn>(BARN_EMPTY_ENT, BIG, BOX_EMPTY, BIG_BOX);
    register_barn_entity<filled_barn>(BARN_ENT, BIG, BOX_FILLED, BIG_BOX);
    register_barn_entity<empty_barn>(BARN_SMALL_EMPTY_ENT, SMALL, BOX_SMALL_EMPTY, SMALL_BOX);
    register_barn_entity<filled_barn>(BARN_SMALL_ENT, SMALL, BOX_SMALL_FILLED, SMALL_BOX);
    platform::log_action(std::string("MOD: barn mod version ") + VERSION + " loaded");
}

}  // namespace

// The immortal group keeps punches from wearing the barn down. Setting last_check_time to now
// means the activation second gets no breeding check.
void barn_entity::on_activate(std::string_view, double) {
    object.set_armor_groups({{"immortal", 1}});
    int64_t now = platform::get_wall_seconds();
    last_breed_time = now;
    last_check_time = now;
}

void barn_entity::on_punch(const platform::PunchInfo& info) {
    platform::ObjectRef puncher = info.puncher;
    // A barn already being removed ignores further punches, so a second one in the same step
    // cannot hand out another item or use up more food.
    if (!puncher.is_player() || object.removal_pending()) return;
    auto pos = object.get_pos();
    if (!pos || platform::is_protected(platform::node_pos(*pos), player_of(puncher))) return;
    punched(puncher, *pos);
}

void barn_entity::take_back(platform::ObjectRef player, const platform::Vec3& pos) {
    give_or_drop(player, platform::ItemStack(std::string(size_.item) + " 1"), pos);
    object.remove();
}

// The base call comes first because it sets last_breed_time to now; the saved time then replaces
// it. Text that yields no number leaves the activation second in place.
void filled_barn::on_activate(std::string_view staticdata, double dtime_s) {
    barn_entity::on_activate(staticdata, dtime_s);
    if (auto saved = saved_seconds(staticdata)) last_breed_time = *saved;
}

std::string filled_barn::get_staticdata() { return std::to_string(last_breed_time); }

// Runs at most one breeding check per wall second, however many steps fall into it. One row is
// drawn for each check, so with two rows a given pair is tried in about half of the seconds. The
// table must not be empty, or the draw would have the range 0 to -1.
void filled_barn::on_step(double) {
    int64_t now = platform::get_wall_seconds();
    if (now == last_check_time || object.removal_pending()) return;
    const std::vector<pair_row>& rows = size_.pairs();
    int64_t i = platform::server().random().integer(0, int64_t(rows.size()) - 1);
    if (breed(rows[size_t(i)], *this, now)) {
        // The position is read before the removal, since the empty barn has to appear in the same
        // place.
        auto pos = object.get_pos();
        object.remove();
        if (pos) {
            platform::ObjectRef empty = platform::add_entity(*pos, size_.empty_entity);
            if (auto* e = empty.entity_as<barn_entity>()) e->last_breed_time = now;
        }
    }
    // Set after failed checks too; otherwise the next step of the same second would draw again.
    last_check_time = now;
}

// A filled barn gives back the empty barn's item; its food is lost.
void filled_barn::punched(platform::ObjectRef player, const platform::Vec3& pos) { take_back(player, pos); }

// Each row holds the first parent, the second parent and the two possible young. The order of the
// parents matters: the young takes its height from the second.
const std::vector<pair_row>& barn_breedpairs_big() {
    static const std::vector<pair_row> rows{
        {"animal_sheep:sheep", "animal_sheep:sheep", "animal_sheep:lamb", "animal_sheep:lamb"},
        {"animal_cow:cow", "animal_cow:steer", "animal_cow:baby_calf_m", "animal_cow:baby_calf_f"},
    };
    return rows;
}

const std::vector<pair_row>& barn_breedpairs_small() {
    static const std::vector<pair_row> rows{
        {"animal_chicken:chicken", "animal_chicken:rooster", "animal_chicken:chick_m", "animal_chicken:chick_f"},
    };
    return rows;
}

bool is_food(std::string_view item) { return item == base::LEAVES || item == base::JUNGLEGRASS; }

// Returns true once a young stands in the world; the caller then swaps the barn. On false the barn
// and its breeding time are unchanged, so a later second can try again.
bool breed(const pair_row& row, filled_barn& barn, int64_t now) {
    auto pos = barn.object.get_pos();
    if (!pos) return false;
    platform::ObjectRef first, second;
    for (platform::ObjectRef o : platform::get_objects_inside_radius(*pos, BREED_RADIUS)) {
        const mob_entity* m = faunex_mob(o);
        if (!m || m->removed || !m->data || m->data->name.empty() || m->data->modname.empty()) continue;
        if (m->data->is_named(row.first) && !first.valid() && !(o == second)) first = o;
        // Without a first parent yet, a later match replaces the second: steer A, steer B, cow
        // gives the cow and steer B. In a row with equal types, the test against first keeps one
        // sheep from being both parents.
        if (m->data->is_named(row.second) && !(o == first)) second = o;
        if (first.valid() && second.valid()) break;
    }
    // Drawn before the conditions are tested, so a check uses this draw whether or not parents are
    // near.
    double r = platform::server().random().uniform();
    // During the pause the chance is zero or negative, so no draw passes. After 31 s it is 0.0001
    // * (31 - 30) = 0.0001, and from 10030 s on it reaches 1.
    double chance = BREED_CHANCE_PER_S * double(now - (barn.last_breed_time + BREED_PAUSE_S));
    if (!(r < chance) || barn.last_breed_time <= 0 || !first.valid() || !second.valid()) return false;
    auto p1 = first.get_pos(), p2 = second.get_pos();
    if (!p1 || !p2) return false;
    // Midway between the parents, at the second one's height: a cow at (-1, 0, 1) and a steer at
    // (1, 1, 0) give (0, 1, 0.5).
    platform::Vec3 at{(p1->x + p2->x) / 2, p2->y, (p1->z + p2->z) / 2};
    const std::string& type = platform::server().random().uniform() < 0.5 ? row.young_1 : row.young_2;
    platform::ObjectRef young = platform::add_entity(at, type);
    // Activation can remove the young at once, for example where it would stand on the barn; that
    // counts as no breeding.
    if (!young.valid() || young.removal_pending()) return false;
    mark_bred(young);
    return true;
}

const platform::Package& package() {
    static const platform::Package pkg{
        .name = PACKAGE,
        .depends = {"faunex", base::PACKAGE},
        .optional_depends = {"animal_chicken", "animal_cow", "animal_sheep"},
        .load = load,
        .needs_enable = false,
    };
    return pkg;
}

}  // namespace barn
