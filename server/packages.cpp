#include "packages.hpp"

#include "base/base.hpp"
#include "bucket/bucket.hpp"
#include "doors/doors.hpp"
#include "dye/dye.hpp"
#include "factions/factions.hpp"
#include "faunex/faunex.hpp"
#include "faunex_settings/faunex_settings.hpp"
#include "farming/farming.hpp"
#include "fire/fire.hpp"
#include "plantlib/plantlib.hpp"
#include "projectiles/projectiles.hpp"
#include "stairs/stairs.hpp"
#include "trap/trap.hpp"
#include "vessels/vessels.hpp"
#include "wool/wool.hpp"
#include "zivovozivezidaz/zivovozivezidaz.hpp"

namespace faunex_server {

std::vector<const platform::Package*> all_packages() {
    return {
        &base::package(),
        &bucket::package(),
        &doors::package(),
        &dye::package(),
        &factions::package(),
        &faunex::package(),
        &faunex_settings::package(),
        &farming::package(),
        &fire::package(),
        &plantlib::package(),
        &projectiles::package(),
        &stairs::package(),
        &trap::package(),
        &vessels::package(),
        &wool::package(),
        &zivovozivezidaz::package(),
    };
}

}  // namespace faunex_server
