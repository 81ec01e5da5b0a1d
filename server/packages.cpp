/*
 * Gathers the addresses of the modules' package objects into one list for the server to load. Each
 * module header brings a package() function in its own namespace, and all_packages takes the
 * address of what that function returns. A new module therefore needs two entries here, its
 * include and its line in the list, and its code must be linked into the server.
 */
#include "packages.hpp"

#include "animal_chicken/animal_chicken.hpp"
#include "animal_clownfish/animal_clownfish.hpp"
#include "animal_cow/animal_cow.hpp"
#include "animal_deer/animal_deer.hpp"
#include "animal_fish_blue_white/animal_fish_blue_white.hpp"
#include "animal_rat/animal_rat.hpp"
#include "animal_sheep/animal_sheep.hpp"
#include "animal_wolf/animal_wolf.hpp"
#include "barn/barn.hpp"
#include "base/base.hpp"
#include "bucket/bucket.hpp"
#include "doors/doors.hpp"
#include "dye/dye.hpp"
#include "factions/factions.hpp"
#include "faunex/faunex.hpp"
#include "faunex_settings/faunex_settings.hpp"
#include "farming/farming.hpp"
#include "ferns/ferns.hpp"
#include "fire/fire.hpp"
#include "flower_textures/flower_textures.hpp"
#include "flowers_plus/flowers_plus.hpp"
#include "gates/gates.hpp"
#include "gates_wooden/gates_wooden.hpp"
#include "growing_trees/growing_trees.hpp"
#include "junglegrass/junglegrass.hpp"
#include "mob_archer/mob_archer.hpp"
#include "mob_guard/mob_guard.hpp"
#include "mob_npc/mob_npc.hpp"
#include "mob_shark/mob_shark.hpp"
#include "nature_classic/nature_classic.hpp"
#include "plantlib/plantlib.hpp"
#include "projectiles/projectiles.hpp"
#include "stairs/stairs.hpp"
#include "trap/trap.hpp"
#include "trees/trees.hpp"
#include "vessels/vessels.hpp"
#include "windmill/windmill.hpp"
#include "wool/wool.hpp"
#include "youngtrees/youngtrees.hpp"
#include "zivovozivezidaz/zivovozivezidaz.hpp"

namespace faunex_server {

// Builds a new vector on each call, but the pointers in it refer to objects that the modules hold.
// Taking the address needs package() to return a reference, so a module that returned its package
// by value would not compile here. The entries are not null, and the caller must not delete them.
// A module missing from the list is not handed to the caller, even if its header is included
// above.
std::vector<const platform::Package*> all_packages() {
    return {
        &animal_chicken::package(),
        &animal_clownfish::package(),
        &animal_cow::package(),
        &animal_deer::package(),
        &animal_fish_blue_white::package(),
        &animal_rat::package(),
        &animal_sheep::package(),
        &animal_wolf::package(),
        &barn::package(),
        &base::package(),
        &bucket::package(),
        &doors::package(),
        &dye::package(),
        &factions::package(),
        &faunex::package(),
        &faunex_settings::package(),
        &farming::package(),
        &ferns::package(),
        &fire::package(),
        &flower_textures::package(),
        &flowers_plus::package(),
        &gates::package(),
        &gates_wooden::package(),
        &growing_trees::package(),
        &junglegrass::package(),
        &mob_archer::package(),
        &mob_guard::package(),
        &mob_npc::package(),
        &mob_shark::package(),
        &nature_classic::package(),
        &plantlib::package(),
        &projectiles::package(),
        &stairs::package(),
        &trap::package(),
        &trees::package(),
        &vessels::package(),
        &windmill::package(),
        &wool::package(),
        &youngtrees::package(),
        &zivovozivezidaz::package(),
    };
}

}  // namespace faunex_server
