// Movement of entities: integration, collision with nodes (y first), step height,
// on-ground state and automatic facing.

#include <algorithm>
#include <cmath>

#include "impl.hpp"

namespace platform {

namespace {

constexpr double EPS = 1e-6;
constexpr double MAX_STEP_MOVE = 64;
constexpr double TWO_PI = 6.283185307179586;

Box rotate_facedir(const Box& b, int facedir) {
    // Rotation about y in quarter turns.
    auto rot = [&](double x, double z, double& ox, double& oz) {
        switch (facedir & 3) {
            case 0: ox = x; oz = z; break;
            case 1: ox = z; oz = -x; break;
            case 2: ox = -x; oz = -z; break;
            default: ox = -z; oz = x; break;
        }
    };
    double x0, z0, x1, z1;
    rot(b[0], b[2], x0, z0);
    rot(b[3], b[5], x1, z1);
    return {std::min(x0, x1), b[1], std::min(z0, z1), std::max(x0, x1), b[4], std::max(z0, z1)};
}

bool overlaps(double amin, double amax, double bmin, double bmax) { return amin < bmax - EPS && amax > bmin + EPS; }

}  // namespace

namespace {

CollisionShape shape_of(content_t id) {
    const NodeDef& d = node_def(id);
    CollisionShape shape;
    if (d.registered && !d.walkable && id != CONTENT_IGNORE) {
        shape.kind = CollisionShape::none;
        return shape;
    }
    if (d.registered && !d.collision_box.empty()) shape.list = &d.collision_box;
    else if (d.registered && d.drawtype == "nodebox" && !d.node_box.empty()) shape.list = &d.node_box;
    if (shape.list) {
        shape.kind = CollisionShape::boxes;
        shape.facedir = d.paramtype2 == "facedir";
    }
    return shape;
}

const std::vector<CollisionShape>& shapes_of(ServerImpl& s) {
    if (s.collision_shapes_version != s.reg.node_defs_version) {
        s.collision_shapes.clear();
        for (size_t id = 0; id < s.reg.nodes_by_id.size(); ++id) s.collision_shapes.push_back(shape_of(content_t(id)));
        s.collision_shapes_version = s.reg.node_defs_version;
    }
    return s.collision_shapes;
}

void add_collision_boxes(const std::vector<CollisionShape>& shapes, V3i p, MapNode n, std::vector<Aabb>& out) {
    // Content ids past the table collide as unknown nodes do.
    const CollisionShape& shape = shapes[n.content < shapes.size() ? n.content : 2];
    if (shape.kind == CollisionShape::none) return;
    Vec3 c = p.to_vec();
    if (shape.kind == CollisionShape::cube) {
        out.push_back({c - Vec3{0.5, 0.5, 0.5}, c + Vec3{0.5, 0.5, 0.5}});
        return;
    }
    for (const Box& b0 : *shape.list) {
        Box b = shape.facedir ? rotate_facedir(b0, n.param2) : b0;
        out.push_back({c + Vec3{b[0], b[1], b[2]}, c + Vec3{b[3], b[4], b[5]}});
    }
}

// The content ids of the nodes of the box n0..n1 into out, x fastest, then y, then z: the
// nodes of one block's row are read in one go, so that the loads of a body's nodes go out
// together instead of one after another.
void read_box_contents(Map& map, V3i n0, V3i n1, std::vector<content_t>& out) {
    out.clear();
    if (n1.x < n0.x || n1.y < n0.y || n1.z < n0.z) return;
    out.resize(size_t(n1.x - n0.x + 1) * size_t(n1.y - n0.y + 1) * size_t(n1.z - n0.z + 1));
    content_t* to = out.data();
    for (int z = n0.z; z <= n1.z; ++z)
        for (int y = n0.y; y <= n1.y; ++y)
            for (int x = n0.x; x <= n1.x;) {
                V3i p{x, y, z};
                V3i bp = block_of(p);
                V3i origin = block_origin(bp);
                int last = std::min(n1.x, origin.x + BLOCK_SIZE - 1);
                Block* b = in_world(origin) && in_world(origin + V3i{BLOCK_SIZE - 1, BLOCK_SIZE - 1, BLOCK_SIZE - 1})
                               ? map.get(bp)
                               : nullptr;
                if (b) {
                    const MapNode* row = &b->nodes[size_t(block_index(p))];
                    for (int i = 0; i <= last - x; ++i) *to++ = row[i].content;
                } else {
                    for (int i = x; i <= last; ++i) *to++ = map.get_node({i, y, z}).content;
                }
                x = last + 1;
            }
}

}  // namespace

void ServerImpl::physics_step(uint32_t slot, ServerObject& o, double dtime) {
    Vec3 v0 = o.vel;
    o.vel += o.acc * dtime;
    Vec3 delta = (v0 + o.vel) * (0.5 * dtime);
    if (!std::isfinite(delta.x) || !std::isfinite(delta.y) || !std::isfinite(delta.z)) {
        o.vel = {};
        delta = {};
    }
    // A body moves at most MAX_STEP_MOVE nodes per axis in one step.
    for (double* d : {&delta.x, &delta.y, &delta.z}) *d = std::clamp(*d, -MAX_STEP_MOVE, MAX_STEP_MOVE);

    const ObjectProperties& props = *o.props;
    if (props.automatic_rotate != 0 && std::isfinite(props.automatic_rotate)) {
        o.yaw = std::fmod(o.yaw + props.automatic_rotate * dtime, TWO_PI);
        if (o.yaw < 0) o.yaw += TWO_PI;
    }

    if (!props.physical) {
        if (delta.x != 0 || delta.y != 0 || delta.z != 0) move_object(slot, o, o.pos + delta);
    } else {
        const auto& cb = props.collisionbox;
        Aabb box{o.pos + Vec3{cb[0], cb[1], cb[2]}, o.pos + Vec3{cb[3], cb[4], cb[5]}};

        // Every node box the movement could touch, including the layer below for ground contact.
        std::vector<Aabb>& obstacles = physics_scratch_;
        obstacles.clear();
        Vec3 lo{std::min(box.min.x, box.min.x + delta.x), std::min(box.min.y, box.min.y + delta.y),
                std::min(box.min.z, box.min.z + delta.z)};
        Vec3 hi{std::max(box.max.x, box.max.x + delta.x), std::max(box.max.y, box.max.y + delta.y) + props.stepheight,
                std::max(box.max.z, box.max.z + delta.z)};
        V3i n0 = node_pos(lo - Vec3{0.01, 0.51, 0.01});
        V3i n1 = node_pos(hi + Vec3{0.01, 0.01, 0.01});
        const std::vector<CollisionShape>& shapes = shapes_of(*this);
        read_box_contents(map, n0, n1, physics_contents_);
        const content_t* content = physics_contents_.data();
        for (int z = n0.z; z <= n1.z; ++z)
            for (int y = n0.y; y <= n1.y; ++y)
                for (int x = n0.x; x <= n1.x; ++x, ++content) {
                    // Most nodes a body meets are air or full cubes.
                    const CollisionShape& shape = shapes[*content < shapes.size() ? *content : 2];
                    if (shape.kind == CollisionShape::none) continue;
                    if (shape.kind == CollisionShape::cube) {
                        Vec3 c{double(x), double(y), double(z)};
                        obstacles.push_back({c - Vec3{0.5, 0.5, 0.5}, c + Vec3{0.5, 0.5, 0.5}});
                        continue;
                    }
                    add_collision_boxes(shapes, {x, y, z}, map.get_node({x, y, z}), obstacles);
                }

        auto clip = [&](int axis, double d, const Aabb& b) {
            for (const Aabb& ob : obstacles) {
                bool other_axes;
                double bmin, bmax, omin, omax;
                if (axis == 0) {
                    other_axes = overlaps(b.min.y, b.max.y, ob.min.y, ob.max.y) && overlaps(b.min.z, b.max.z, ob.min.z, ob.max.z);
                    bmin = b.min.x; bmax = b.max.x; omin = ob.min.x; omax = ob.max.x;
                } else if (axis == 1) {
                    other_axes = overlaps(b.min.x, b.max.x, ob.min.x, ob.max.x) && overlaps(b.min.z, b.max.z, ob.min.z, ob.max.z);
                    bmin = b.min.y; bmax = b.max.y; omin = ob.min.y; omax = ob.max.y;
                } else {
                    other_axes = overlaps(b.min.x, b.max.x, ob.min.x, ob.max.x) && overlaps(b.min.y, b.max.y, ob.min.y, ob.max.y);
                    bmin = b.min.z; bmax = b.max.z; omin = ob.min.z; omax = ob.max.z;
                }
                if (!other_axes) continue;
                if (d > 0 && omin >= bmax - EPS) d = std::min(d, omin - bmax);
                else if (d < 0 && omax <= bmin + EPS) d = std::max(d, omax - bmin);
            }
            return d;
        };
        auto shift = [](Aabb b, int axis, double d) {
            if (axis == 0) { b.min.x += d; b.max.x += d; }
            else if (axis == 1) { b.min.y += d; b.max.y += d; }
            else { b.min.z += d; b.max.z += d; }
            return b;
        };
        auto free_at = [&](const Aabb& b) {
            for (const Aabb& ob : obstacles)
                if (overlaps(b.min.x, b.max.x, ob.min.x, ob.max.x) && overlaps(b.min.y, b.max.y, ob.min.y, ob.max.y) &&
                    overlaps(b.min.z, b.max.z, ob.min.z, ob.max.z))
                    return false;
            return true;
        };

        // y first.
        double dy = clip(1, delta.y, box);
        bool landed = delta.y < 0 && dy > delta.y + EPS;
        if (dy != delta.y) o.vel.y = 0;
        box = shift(box, 1, dy);
        bool grounded = landed;
        if (!grounded) {
            Aabb probe = shift(box, 1, -0.01);
            grounded = !free_at(probe);
        }

        for (int axis : {0, 2}) {
            double want = axis == 0 ? delta.x : delta.z;
            if (want == 0) continue;
            double d = clip(axis, want, box);
            if (std::abs(d - want) > EPS && props.stepheight > 0 && grounded) {
                // Step up onto an obstacle no higher than the step height.
                double lift = clip(1, props.stepheight, box);
                Aabb raised = shift(box, 1, lift);
                double d2 = clip(axis, want, raised);
                if (std::abs(d2 - want) <= EPS) {
                    Aabb moved = shift(raised, axis, want);
                    // Settle onto the step's top.
                    double down = clip(1, -lift, moved);
                    box = shift(moved, 1, down);
                    continue;
                }
            }
            if (std::abs(d - want) > EPS) {
                if (axis == 0) o.vel.x = 0;
                else o.vel.z = 0;
            }
            box = shift(box, axis, d);
        }
        o.on_ground = grounded;
        Vec3 np = box.min - Vec3{cb[0], cb[1], cb[2]};
        if (np.x != o.pos.x || np.y != o.pos.y || np.z != o.pos.z) move_object(slot, o, np);
    }

    if (props.automatic_face_movement_dir) {
        double speed2 = o.vel.x * o.vel.x + o.vel.z * o.vel.z;
        if (speed2 > 1e-6) {
            double yaw = std::atan2(-o.vel.x, o.vel.z) + *props.automatic_face_movement_dir * TWO_PI / 360.0;
            yaw = std::fmod(yaw, TWO_PI);
            if (yaw < 0) yaw += TWO_PI;
            o.yaw = yaw;
        }
    }
}

}  // namespace platform
