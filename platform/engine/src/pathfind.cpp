// TEMPORARY: replaced by the path search module.
#include "impl.hpp"
namespace platform {
std::optional<std::vector<V3i>> find_path(V3i, V3i, int, int, int, std::string_view) { return std::nullopt; }
}  // namespace platform
