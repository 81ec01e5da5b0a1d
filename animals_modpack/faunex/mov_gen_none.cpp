// The generator of standing states: the mob comes to rest and stays where it is.

#include <memory>

#include "faunex/environment.hpp"
#include "faunex/movement.hpp"

namespace faunex {

void register_none_movement_generator() {
    movement_generator none;
    none.name = "none";
    none.callback = [](mob_entity& entity, double) {
        bool fly = entity.data->movement.canfly.value_or(false);
        double g = environment::get_default_gravity(
                       entity.object.get_pos(),
                       entity.environment ? entity.environment->media : environment::no_media_list(), fly)
                       .value_or(-9.81);
        // Planar motion stops; a swimmer inside its media stops altogether, anything else falls.
        platform::Vec3 v = entity.object.get_velocity();
        entity.object.set_velocity({0, g == 0 ? 0 : v.y, 0});
        entity.object.set_acceleration({0, g, 0});
    };
    none.init_dynamic_data = [](mob_entity& entity, double, const permanent_data*) {
        entity.dynamic_data->movement = std::make_shared<movement_record>();
    };
    none.set_target = [](mob_entity&, const movement_target&) { return true; };
    registerMovementGen("none", std::move(none));
}

}  // namespace faunex
