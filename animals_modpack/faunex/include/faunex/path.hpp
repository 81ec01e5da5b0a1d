#pragma once
// Player-drawn paths: the store kept per owner and name in the world setting
// "faunex_path_data", the marker tool and its marker entity, patrols along stored paths,
// and the three path forms.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "faunex/entity.hpp"
#include "platform/form.hpp"

struct stored_path {
    bool locked = false;
    // Shared with every mob walking the path.
    std::shared_ptr<std::vector<platform::Vec3>> points = std::make_shared<std::vector<platform::Vec3>>();
};

struct path_user {
    std::map<std::string, stored_path, std::less<>> paths;
};

struct path_data_t {
    std::map<std::string, path_user, std::less<>> users;
};

namespace faunex_path {

inline constexpr const char* SETTING = "faunex_path_data";
inline constexpr const char* BROKEN_SETTING = "faunex_path_data_broken";
inline constexpr const char* MARKER_TOOL = "faunex:path_marker";
inline constexpr const char* MARKER_ENTITY = "faunex:path_marker_entity";
inline constexpr const char* ADD_POINT_FORM = "faunex:path:path_name_menu";
inline constexpr const char* ASSIGN_FORM = "faunex:path:add_path_to_entity";
inline constexpr const char* MANAGE_FORM = "faunex:path:management_menu";
inline constexpr double MARKER_LIFETIME_S = 30;
// Bounds of what players may add.
inline constexpr size_t MAX_NAME_BYTES = 64;
inline constexpr size_t MAX_POINTS = 1000;
inline constexpr size_t MAX_PATHS = 100;

// Loads the store and registers the marker entity and tool, the form handler and the chat
// command; once, at start-up.
void init();
path_data_t& path_data();
void save();
void load();
// Makes the user and the (unlocked) path when missing and appends the point; no save.
void add_point(std::string_view playername, std::string_view pathname, const platform::Vec3& point);
// The stored path's own point list, or nothing.
std::shared_ptr<std::vector<platform::Vec3>> getpoints(std::string_view owner, std::string_view name);
// The names of the player's unlocked paths, or nothing when there are none.
std::optional<std::vector<std::string>> get_editable_path_names(std::string_view playername);
void handle_path_marker_place(platform::ObjectRef placer, const platform::Vec3& pos);
// With an owner and a name: patrol that stored path; without: end the patrol.
void switch_patrol(mob_entity& entity, std::optional<std::string> pathowner, std::optional<std::string> pathname);

// A marker at every loaded point that has none within half a node.
void mark_points(const std::vector<platform::Vec3>& points);

// Holds faunexw_admin, or plays a single-player game.
bool is_admin(std::string_view player);

// The forms.
struct manage_menu_data {
    std::optional<std::string> buttonid;
    std::optional<std::string> pathname;
    std::optional<std::string> ownername;
    std::optional<int> selected_path;  // 1-based row of the path list
};

struct pathlist_entry {
    std::string ownername;
    std::string pathname;
};
std::vector<pathlist_entry> get_pathlist(std::string_view playername, bool isadmin);

void show_add_point_menu(std::string_view playername, const std::optional<std::vector<std::string>>& pathnames,
                         const platform::Vec3& point);
void show_manage_menu(std::string_view playername, std::optional<manage_menu_data> data);
bool button_handler(platform::ObjectRef player, std::string_view formname, const platform::Fields& fields);

// The right-click entry "pathcallback".
std::string buttontext(mob_entity& entity);
void mob_rightclick_callback(mob_entity& entity, platform::ObjectRef player);
bool config_check(mob_entity& entity);

}  // namespace faunex_path
