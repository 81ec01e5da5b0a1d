#pragma once
// Objects of the world: scripted entities and players, reached through checked handles.

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/item.hpp"
#include "platform/vec.hpp"

namespace platform {

class EntityScript;
class Inventory;

struct ObjectProperties {
    double hp_max = 10;
    bool physical = false;
    bool collide_with_objects = true;
    std::array<double, 6> collisionbox{-0.5, -0.5, -0.5, 0.5, 0.5, 0.5};
    std::array<double, 6> selectionbox{-0.5, -0.5, -0.5, 0.5, 0.5, 0.5};
    bool pointable = true;
    std::string visual = "cube";
    std::string mesh;
    std::vector<std::string> textures;
    Vec3 visual_size{1, 1, 1};
    std::array<int, 2> spritediv{1, 1};
    std::array<int, 2> initial_sprite_basepos{0, 0};
    bool is_visible = true;
    bool makes_footstep_sound = false;
    double automatic_rotate = 0;  // radians per second
    double stepheight = 0;
    // Yaw follows the planar movement direction, with this offset in degrees.
    std::optional<double> automatic_face_movement_dir;
    bool static_save = true;
    Groups groups;  // the entity type's groups
    std::string infotext;
    std::string nametag;
};

struct PlayerControls {
    bool up = false, down = false, left = false, right = false;
    bool jump = false, aux1 = false, sneak = false, dig = false, place = false;
    bool operator==(const PlayerControls&) const = default;
};

struct Animation {
    int start_frame = 0, end_frame = 0;
    double speed = 15, blend = 0;
    bool loop = true;
    double basevelocity = 0;  // recorded; nothing acts on it
    bool operator==(const Animation&) const = default;
};

struct Attachment {
    uint64_t parent_serial = 0;
    std::string bone;
    Vec3 position;  // tenths of a node relative to the parent
    Vec3 rotation;  // degrees
};

// A handle to an object. Every call on a stale handle (removed object, player gone)
// is a safe no-op returning a neutral value.
class ObjectRef {
public:
    ObjectRef() = default;
    ObjectRef(uint32_t slot, uint32_t gen) : slot_(slot), gen_(gen) {}

    bool valid() const;
    explicit operator bool() const { return valid(); }
    bool operator==(const ObjectRef& o) const { return slot_ == o.slot_ && gen_ == o.gen_; }
    uint32_t slot() const { return slot_; }
    uint32_t generation() const { return gen_; }
    // Creation serial (creation order, never reused); 0 for a stale handle.
    uint64_t serial() const;

    std::optional<Vec3> get_pos() const;
    void set_pos(const Vec3& p);
    void move_to(const Vec3& p, bool continuous = false);
    Vec3 get_velocity() const;
    void set_velocity(const Vec3& v);
    void add_velocity(const Vec3& v);
    Vec3 get_acceleration() const;
    void set_acceleration(const Vec3& a);
    double get_yaw() const;
    void set_yaw(double yaw);  // kept in [0, 2*pi)

    double get_hp() const;
    void set_hp(double hp);
    Groups get_armor_groups() const;
    void set_armor_groups(const Groups& g);

    // Punches the object: damage from the capabilities and the armour groups is applied
    // first (never below 0 hit points), then the entity's punch handler runs. Returns the
    // hit points really lost: the damage, less what the handler gave back. A player without
    // "interact" punches nothing.
    double punch(ObjectRef puncher, double time_from_last_punch, const ToolCapabilities& caps,
                 std::optional<Vec3> dir = std::nullopt);
    void right_click(ObjectRef clicker);
    // Deferred to the end of the current top-level callback (outside any callback: to the
    // start of the next server step).
    void remove();
    bool removal_pending() const;

    void set_attach(ObjectRef parent, std::string bone = {}, Vec3 position = {}, Vec3 rotation = {});
    void set_detach();
    ObjectRef get_attach_parent() const;
    std::optional<Attachment> get_attach() const;
    std::vector<ObjectRef> get_children() const;

    const ObjectProperties* properties() const;
    void set_properties(const std::function<void(ObjectProperties&)>& change);
    void set_animation(const Animation& a);
    std::optional<Animation> get_animation() const;
    void set_sprite(std::array<int, 2> start, int num_frames = 1, double framelength = 0.2,
                    bool select_by_horizontal_angle = false);
    std::array<int, 2> get_sprite() const;
    void set_texture_mod(std::string mod);
    std::string get_texture_mod() const;
    bool on_ground() const;

    // Scripted entities.
    bool is_entity() const;
    EntityScript* entity() const;
    template <class T>
    T* entity_as() const { return dynamic_cast<T*>(entity()); }
    // The entity type name ("" for players and stale handles).
    std::string entity_name() const;

    // Players.
    bool is_player() const;
    std::string player_name() const;  // "" when not a player
    Inventory* inventory() const;
    ItemStack get_wielded_item() const;
    void set_wielded_item(ItemStack s);
    int wield_index() const;  // 1-based
    void set_wield_index(int i);
    PlayerControls get_player_control() const;
    void set_player_control(const PlayerControls& c);
    double get_look_horizontal() const;
    double get_look_vertical() const;
    void set_look_horizontal(double yaw);
    void set_look_vertical(double pitch);
    Vec3 get_look_dir() const;

private:
    uint32_t slot_ = UINT32_MAX;
    uint32_t gen_ = 0;
};

struct PunchInfo {
    ObjectRef puncher;
    double time_from_last_punch = 1e6;
    ToolCapabilities caps;
    std::optional<Vec3> dir;
    double damage = 0;  // the hit points the platform already subtracted
};

// An entity type's name, read as a std::string. Each text is kept once for the whole process
// (names are few), so the objects of a type hold one pointer to the same text.
class TypeName {
public:
    TypeName() = default;
    explicit TypeName(std::string_view text) : text_(intern(text)) {}
    TypeName& operator=(std::string_view text) {
        text_ = intern(text);
        return *this;
    }
    TypeName& operator=(const std::string& text) { return *this = std::string_view(text); }
    TypeName& operator=(const char* text) { return *this = std::string_view(text); }

    const std::string& str() const { return *text_; }
    operator const std::string&() const { return *text_; }
    operator std::string_view() const { return *text_; }
    const char* c_str() const { return text_->c_str(); }
    bool empty() const { return text_->empty(); }
    size_t size() const { return text_->size(); }

    friend bool operator==(const TypeName& a, const TypeName& b) { return a.text_ == b.text_; }
    friend bool operator==(const TypeName& a, std::string_view b) { return *a.text_ == b; }
    friend bool operator==(const TypeName& a, const std::string& b) { return *a.text_ == b; }
    friend bool operator==(const TypeName& a, const char* b) { return *a.text_ == b; }
    friend std::string operator+(const TypeName& a, std::string_view b) { return std::string(*a.text_).append(b); }
    friend std::string operator+(const TypeName& a, const char* b) { return std::string(*a.text_).append(b); }
    friend std::string operator+(const TypeName& a, char b) { return std::string(*a.text_) + b; }
    friend std::string operator+(std::string_view a, const TypeName& b) { return std::string(a).append(*b.text_); }
    friend std::string operator+(const char* a, const TypeName& b) { return std::string(a).append(*b.text_); }
    friend std::ostream& operator<<(std::ostream& out, const TypeName& n);

private:
    static const std::string* intern(std::string_view text);
    static inline const std::string none_;
    const std::string* text_ = &none_;
};

// The behaviour of a scripted entity type. One instance per active object.
class EntityScript {
public:
    virtual ~EntityScript() = default;
    // Runs inside add_entity / block activation. dtime_s: seconds the object was stored.
    virtual void on_activate(std::string_view staticdata, double dtime_s) { (void)staticdata; (void)dtime_s; }
    virtual void on_step(double dtime) { (void)dtime; }
    virtual void on_punch(const PunchInfo& info) { (void)info; }
    virtual void on_rightclick(ObjectRef clicker) { (void)clicker; }
    // The text stored when the object is unloaded or saved.
    virtual std::string get_staticdata() { return {}; }
    // Called once when the object leaves the world (removed or unloaded).
    virtual void on_deactivate(bool removed) { (void)removed; }
    // The key under which keyed radius counts find the object, asked once, when it enters the
    // world (after its name is set, before its activation). Empty: found by none.
    virtual std::string search_key() const { return {}; }

    ObjectRef object;   // the entity's own object
    TypeName name;      // its entity type name
};

struct EntityDef {
    std::string name;
    ObjectProperties initial_properties;
    std::function<std::unique_ptr<EntityScript>()> factory;
};

}  // namespace platform
