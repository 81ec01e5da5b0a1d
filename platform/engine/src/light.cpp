// TEMPORARY: replaced by the light module.
#include "impl.hpp"
namespace platform {
void light_block_changed(ServerImpl&, V3i) {}
void light_chunk_generated(ServerImpl&, V3i, V3i) {}
std::optional<int> get_node_light(V3i, std::optional<double>) { return std::nullopt; }
bool line_of_sight(const Vec3&, const Vec3&) { return true; }
}  // namespace platform
