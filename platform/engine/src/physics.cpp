// Movement of entities: integration, collision with nodes (y first), step height,
// on-ground state and automatic facing.

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <type_traits>

#include "impl.hpp"
#include "node_pos_pair.hpp"

namespace platform {

namespace {

// Slack for box comparisons: faces that merely touch do not count as overlapping, and a face that
// rounding has pushed up to 1e-6 past another still stops a move in clip.
constexpr double EPS = 1e-6;
constexpr double MAX_STEP_MOVE = 64;
constexpr double TWO_PI = 6.283185307179586;

// Turns two opposite corners and then sorts x and z again, since a turn can swap which corner is
// the smaller. Only the low two bits of facedir count. With facedir 1, a box of x 0..0.5 and z
// -0.5..0.5 becomes x -0.5..0.5 and z -0.5..0.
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

// The intervals must share more than EPS: 0..1 and 1..2 do not overlap, so a body can slide along
// a surface it rests on.
bool overlaps(double amin, double amax, double bmin, double bmax) { return amin < bmax - EPS && amax > bmin + EPS; }

}  // namespace

namespace {

// The first match decides: not walkable gives none, then the node's own collision box, then its
// node box if it is drawn as one; otherwise the shape keeps its initial kind. The list is a
// pointer into the definition, not a copy, so a shape must not outlive the definitions it was made
// from.
CollisionShape shape_of(content_t id) {
    const NodeDef& d = node_def(id);
    CollisionShape shape;
    // CONTENT_IGNORE does not leave here even when it is registered as not walkable.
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

// Rebuilds the table only when the node definitions have a new version, with the content id as
// index. The version stored here is also the stamp that blocks compare their collision rows with,
// so a rebuild makes those rows stale too.
const std::vector<CollisionShape>& shapes_of(ServerImpl& s) {
    if (s.collision_shapes_version != s.reg.node_defs_version) {
        s.collision_shapes.clear();
        for (size_t id = 0; id < s.reg.nodes_by_id.size(); ++id) s.collision_shapes.push_back(shape_of(content_t(id)));
        s.collision_shapes_version = s.reg.node_defs_version;
    }
    return s.collision_shapes;
}

// Collision boxes gathered into a buffer that only grows, kept from body to body.
struct Obstacles {
    std::vector<Aabb>& buf;
    // Boxes found for the current body. Entries from n on are left over from earlier bodies, so a
    // reader must stop at n and not at buf.size().
    size_t n = 0;
    Aabb* at = buf.data();
    size_t room = buf.size();
    void add(const Vec3& min, const Vec3& max) {
        // An empty buffer starts at 64 entries and then doubles, 64 to 128 and so on. Resizing can
        // move the storage, so at and room have to be read again.
        if (n == room) {
            buf.resize(std::max<size_t>(64, 2 * n));
            at = buf.data();
            room = buf.size();
        }
        at[n++] = {min, max};
    }
};

// Nodes are centred on whole coordinates: a cube at x = 3 spans 2.5 to 3.5. The boxes of a list
// are relative to that centre, and param2 matters only for shapes that turn with facedir.
void add_collision_boxes(const std::vector<CollisionShape>& shapes, int x, int y, int z, MapNode n, Obstacles& out) {
    // Content ids past the table collide as unknown nodes do.
    const CollisionShape& shape = shapes[n.content < shapes.size() ? n.content : 2];
    if (shape.kind == CollisionShape::none) return;
    Vec3 c{double(x), double(y), double(z)};
    if (shape.kind == CollisionShape::cube) {
        out.add(c - Vec3{0.5, 0.5, 0.5}, c + Vec3{0.5, 0.5, 0.5});
        return;
    }
    for (const Box& b0 : *shape.list) {
        Box b = shape.facedir ? rotate_facedir(b0, n.param2) : b0;
        out.add(c + Vec3{b[0], b[1], b[2]}, c + Vec3{b[3], b[4], b[5]});
    }
}

// Uses the same fallback entry as add_collision_boxes, so a block's rows and the boxes made from
// them agree on ids past the table.
const CollisionShape& shape_for(const std::vector<CollisionShape>& shapes, content_t c) {
    return shapes[c < shapes.size() ? c : 2];
}

// A row packs 16 nodes into 32 bits: the low half marks full cubes, the high half nodes with box
// lists. At x = 3 a cube sets bit 3 and a box list bit 19; a node that does not collide sets
// neither.
uint32_t collision_bits(const CollisionShape& shape, int x) {
    return shape.kind == CollisionShape::none ? 0 : uint32_t(1) << (shape.kind == CollisionShape::cube ? x : 16 + x);
}

// Walks the nodes in storage order, x fastest, so row z * 16 + y receives the 16 nodes of that y
// and z. The stamp records which shape table the rows were made from.
void make_collision_rows(Block& b, const std::vector<CollisionShape>& shapes, uint64_t version) {
    const MapNode* n = b.nodes.data();
    for (uint32_t& row : b.collision_rows) {
        row = 0;
        for (int x = 0; x < BLOCK_SIZE; ++x, ++n) row |= collision_bits(shape_for(shapes, n->content), x);
    }
    b.collision_version = version;
}

// Whether the blocks at block coordinate b along an axis lie wholly inside the world.
bool block_in_world(int32_t b) {
    // The first and the last node must both lie strictly inside the limit. A block that crosses
    // the border fails, and its nodes are then read one by one through the map.
    const int32_t origin = b * BLOCK_SIZE;
    return origin > -WORLD_LIMIT && origin + BLOCK_SIZE - 1 < WORLD_LIMIT;
}

// The collision boxes of the nodes of the box n0..n1, x fastest, then y, then z. A block's row
// of nodes is read from its collision rows, and only nodes of boxes are read themselves.
void gather_obstacles(Map& map, const std::vector<CollisionShape>& shapes, uint64_t version, V3i n0, V3i n1,
                      Obstacles& out) {
    // The box's x span cut at block borders, each piece with its mask of a row's nodes and its
    // block, looked up for each z and block along y.
    struct Run {
        int32_t bx, origin_x;
        int first, last;  // nodes
        uint32_t span;
        bool in_world;
        Block* block;
    };
    // Six runs hold any span of up to 81 nodes: one node at the end of a block plus five whole
    // blocks of 16. Wider boxes take the node by node path.
    constexpr int MAX_RUNS = 6;
    std::array<Run, MAX_RUNS> runs;
    const int32_t bx0 = n0.x >> 4;
    // The shift rounds down for negative coordinates as well, so node -1 belongs to block -1. An
    // empty range fails the first tests and gathers nothing in the loops further down.
    if (n0.x <= n1.x && n0.y <= n1.y && n0.z <= n1.z && V3i{n0.x >> 4, n0.y >> 4, n0.z >> 4} == V3i{n1.x >> 4, n1.y >> 4, n1.z >> 4} &&
        block_in_world(bx0) && block_in_world(n0.y >> 4) && block_in_world(n0.z >> 4)) {
        // The box inside one block: its rows read straight, a cube per node at most.
        Block* b = map.get({bx0, n0.y >> 4, n0.z >> 4});
        // Without a block in the map, control falls through to the general path, which asks
        // map.get_node for each node.
        if (b) {
            if (b->collision_version != version) make_collision_rows(*b, shapes, version);
            const int x0 = n0.x & (BLOCK_SIZE - 1), x1 = n1.x & (BLOCK_SIZE - 1);
            // Sets the bits x0 to x1. For 3 to 5 this is 63 with the low three bits cleared, which
            // leaves 56, binary 111000.
            const uint32_t span = ((uint32_t(2) << x1) - 1) & ~((uint32_t(1) << x0) - 1);
            const int origin_x = bx0 * BLOCK_SIZE;
            for (int z = n0.z; z <= n1.z; ++z) {
                const uint32_t* rows = &b->collision_rows[size_t((z & (BLOCK_SIZE - 1)) * BLOCK_SIZE)];
                for (int y = n0.y; y <= n1.y; ++y) {
                    const uint32_t row = rows[y & (BLOCK_SIZE - 1)];
                    const uint32_t cubes = row & span;
                    // Visits only the colliding nodes, lowest x first; left &= left - 1 clears the
                    // bit just handled. Cubes need no node read, while the others need param2 and
                    // their box list.
                    for (uint32_t left = (cubes | row >> 16) & span; left != 0; left &= left - 1) {
                        const int i = std::countr_zero(left);
                        const int nx = origin_x + i;
                        if (cubes >> i & 1) {
                            Vec3 c{double(nx), double(y), double(z)};
                            out.add(c - Vec3{0.5, 0.5, 0.5}, c + Vec3{0.5, 0.5, 0.5});
                        } else {
                            add_collision_boxes(shapes, nx, y, z, b->nodes[size_t(block_index({nx, y, z}))], out);
                        }
                    }
                }
            }
            return;
        }
    }
    const int nruns = n0.x <= n1.x ? (n1.x >> 4) - bx0 + 1 : 0;
    if (nruns > MAX_RUNS) {  // a wide box: node by node, block by block
        for (int z = n0.z; z <= n1.z; ++z)
            for (int y = n0.y; y <= n1.y; ++y)
                for (int x = n0.x; x <= n1.x; ++x) add_collision_boxes(shapes, x, y, z, map.get_node({x, y, z}), out);
        return;
    }
    for (int k = 0; k < nruns; ++k) {
        Run& r = runs[size_t(k)];
        r.bx = bx0 + k;
        r.origin_x = r.bx * BLOCK_SIZE;
        // Cuts the span to this block. For x 14 to 18 the first run covers 14 to 15 with mask
        // 0xC000, the second 16 to 18 with mask 7.
        r.first = std::max(n0.x, r.origin_x);
        r.last = std::min(n1.x, r.origin_x + BLOCK_SIZE - 1);
        r.span = ((uint32_t(2) << (r.last - r.origin_x)) - 1) & ~((uint32_t(1) << (r.first - r.origin_x)) - 1);
        r.in_world = block_in_world(r.bx);
    }
    for (int z = n0.z; z <= n1.z; ++z) {
        const int32_t bz = z >> 4;
        // y advances in the inner loop below, so one pass here handles all rows of one block and
        // the map is asked once per run, not once per row.
        for (int y = n0.y; y <= n1.y;) {
            // The rows of this z inside one block along y share their blocks.
            const int32_t by = y >> 4;
            const int y_last = std::min(n1.y, by * BLOCK_SIZE + BLOCK_SIZE - 1);
            const bool zy_in = block_in_world(bz) && block_in_world(by);
            for (int k = 0; k < nruns; ++k) {
                Run& r = runs[size_t(k)];
                r.block = zy_in && r.in_world ? map.get({r.bx, by, bz}) : nullptr;
                // Stale rows must be remade before the loop below reads them; otherwise they would
                // describe an older shape table.
                if (r.block && r.block->collision_version != version) make_collision_rows(*r.block, shapes, version);
            }
            for (; y <= y_last; ++y) {
                const size_t row_index = size_t((z & (BLOCK_SIZE - 1)) * BLOCK_SIZE + (y & (BLOCK_SIZE - 1)));
                for (int k = 0; k < nruns; ++k) {
                    const Run& r = runs[size_t(k)];
                    if (!r.block) {
                        for (int x = r.first; x <= r.last; ++x)
                            add_collision_boxes(shapes, x, y, z, map.get_node({x, y, z}), out);
                        continue;
                    }
                    const uint32_t row = r.block->collision_rows[row_index];
                    const uint32_t cubes = row & r.span, boxes = (row >> 16) & r.span;
                    for (uint32_t left = cubes | boxes; left != 0; left &= left - 1) {
                        const int i = std::countr_zero(left);
                        const int nx = r.origin_x + i;
                        if (cubes >> i & 1) {
                            Vec3 c{double(nx), double(y), double(z)};
                            out.add(c - Vec3{0.5, 0.5, 0.5}, c + Vec3{0.5, 0.5, 0.5});
                        } else {
                            add_collision_boxes(shapes, nx, y, z, r.block->nodes[size_t(block_index({nx, y, z}))], out);
                        }
                    }
                }
            }
        }
    }
}

// How far a box can move by d along an axis before it meets one of the obstacles.
template <int axis>
double clip(const Aabb* obs, const Aabb* end, double d, const Aabb& b) {
    // The other axes, y first where it is one of them (most boxes near a body lie under it).
    constexpr int a1 = axis == 1 ? 0 : 1, a2 = axis == 2 ? 0 : 2;
    auto c = [](const Vec3& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; };
    const double bmin = c(b.min, axis), bmax = c(b.max, axis);
    const double b1min = c(b.min, a1), b1max = c(b.max, a1), b2min = c(b.min, a2), b2max = c(b.max, a2);
    // Each obstacle can only shorten the move, and only one that overlaps the body on both other
    // axes is in its way.
    for (; obs != end; ++obs) {
        const Aabb& ob = *obs;
        if (!overlaps(b1min, b1max, c(ob.min, a1), c(ob.max, a1)) || !overlaps(b2min, b2max, c(ob.min, a2), c(ob.max, a2)))
            continue;
        const double omin = c(ob.min, axis), omax = c(ob.max, axis);
        if (d > 0) {
            // Only obstacles ahead count. One that the body is already inside by more than EPS is
            // passed over, so a stuck body can still move out. With bmax 1, omin 1.25 and d 0.5,
            // the move is cut to 0.25.
            if (omin >= bmax - EPS) d = std::min(d, omin - bmax);
        } else if (d < 0) {
            if (omax <= bmin + EPS) d = std::max(d, omax - bmin);
        } else {
            break;  // at 0 (or NaN) no obstacle changes it any more
        }
    }
    return d;
}

// Two boxes meet only if they overlap on all three axes, so a gap or mere contact on one axis is
// enough to count as free.
bool free_at(const Aabb* obs, const Aabb* end, const Aabb& b) {
    for (; obs != end; ++obs)
        if (overlaps(b.min.x, b.max.x, obs->min.x, obs->max.x) && overlaps(b.min.y, b.max.y, obs->min.y, obs->max.y) &&
            overlaps(b.min.z, b.max.z, obs->min.z, obs->max.z))
            return false;
    return true;
}

template <int axis>
Aabb shift(Aabb b, double d) {
    if constexpr (axis == 0) { b.min.x += d; b.max.x += d; }
    else if constexpr (axis == 1) { b.min.y += d; b.max.y += d; }
    else { b.min.z += d; b.max.z += d; }
    return b;
}

// Carries the axis as a type, so that the generic lambdas in physics_step can hand it on as a
// template argument.
template <int axis>
using AxisTag = std::integral_constant<int, axis>;

}  // namespace

// Only warms the cache, so leaving out a body changes no result. Neighbouring z layers are clamped
// to the same block; at its edge a hint simply repeats.
void ServerImpl::prefetch_physics(const ServerObject& o) {
    if (o.is_player || !o.props->physical) return;
    // The collision rows of the body's block around it: one cache line per z.
    const V3i n = node_pos(o.pos);
    const Block* b = map.get(block_of(n));
    if (!b) return;
    const int z = n.z & (BLOCK_SIZE - 1);
    __builtin_prefetch(&b->collision_rows[size_t(std::max(z - 1, 0) * BLOCK_SIZE)]);
    __builtin_prefetch(&b->collision_rows[size_t(z * BLOCK_SIZE)]);
    __builtin_prefetch(&b->collision_rows[size_t(std::min(z + 1, BLOCK_SIZE - 1) * BLOCK_SIZE)]);
}

// Must run after the node is written, since it reads the new content from the block. It mends one
// row in place: i = 35 is row 2, x 3. Rows with another stamp are left alone, because
// gather_obstacles remakes them before use.
void ServerImpl::collision_node_changed(Block& b, size_t i) {
    if (collision_shapes_version == UINT64_MAX || b.collision_version != collision_shapes_version) return;
    const int x = int(i % BLOCK_SIZE);
    uint32_t& row = b.collision_rows[i / BLOCK_SIZE];
    // Both halves are cleared because the old node may have been a cube and the new one a box
    // list, or the reverse.
    row &= ~((uint32_t(1) << x) | (uint32_t(1) << (16 + x)));
    row |= collision_bits(shape_for(collision_shapes, b.nodes[i].content), x);
}

void ServerImpl::physics_step(uint32_t slot, ServerObject& o, double dtime) {
    Vec3 v0 = o.vel;
    o.vel += o.acc * dtime;
    // The mean of old and new velocity is exact for constant acceleration: from rest with -10 over
    // 0.1 s, the velocity becomes -1 and the move -0.05.
    Vec3 delta = (v0 + o.vel) * (0.5 * dtime);
    // Has to come before the clamp, which would let NaN through into the position.
    if (!std::isfinite(delta.x) || !std::isfinite(delta.y) || !std::isfinite(delta.z)) {
        o.vel = {};
        delta = {};
    }
    // A body moves at most MAX_STEP_MOVE nodes per axis in one step.
    delta = {std::clamp(delta.x, -MAX_STEP_MOVE, MAX_STEP_MOVE), std::clamp(delta.y, -MAX_STEP_MOVE, MAX_STEP_MOVE),
             std::clamp(delta.z, -MAX_STEP_MOVE, MAX_STEP_MOVE)};

    const ObjectProperties& props = *o.props;
    if (props.automatic_rotate != 0 && std::isfinite(props.automatic_rotate)) {
        double yaw = std::fmod(o.yaw() + props.automatic_rotate * dtime, TWO_PI);
        // fmod keeps the sign of its first argument, so turning backwards gives a negative angle
        // that is brought back into one full turn.
        if (yaw < 0) yaw += TWO_PI;
        o.set_yaw(yaw);
    }

    // Such bodies pass through nodes, and their on_ground is left as it was.
    if (!props.physical) {
        if (delta.x != 0 || delta.y != 0 || delta.z != 0) move_object(slot, o, o.pos + delta);
    } else {
        const auto& cb = props.collisionbox;
        Aabb box{o.pos + Vec3{cb[0], cb[1], cb[2]}, o.pos + Vec3{cb[3], cb[4], cb[5]}};

        // Every node box the movement could touch, including the layer below for ground contact.
        Vec3 lo{std::min(box.min.x, box.min.x + delta.x), std::min(box.min.y, box.min.y + delta.y),
                std::min(box.min.z, box.min.z + delta.z)};
        // The step height is added on top because stepping up lifts the body before it moves
        // sideways, and the boxes up there must have been gathered too.
        Vec3 hi{std::max(box.max.x, box.max.x + delta.x), std::max(box.max.y, box.max.y + delta.y) + props.stepheight,
                std::max(box.max.z, box.max.z + delta.z)};
        V3i n0, n1;
        node_pos_pair(lo - Vec3{0.01, 0.51, 0.01}, hi + Vec3{0.01, 0.01, 0.01}, n0, n1);
        // Must come before gather_obstacles is called: it may change collision_shapes_version,
        // which is passed on as the stamp for the rows.
        const std::vector<CollisionShape>& shapes = shapes_of(*this);
        Obstacles found{physics_scratch_};
        gather_obstacles(map, shapes, collision_shapes_version, n0, n1, found);
        // Taken only after gathering, since a growing buffer may have moved.
        const Aabb* obstacles = physics_scratch_.data();
        const Aabb* obstacles_end = obstacles + found.n;
        auto free_at = [&](const Aabb& b) { return platform::free_at(obstacles, obstacles_end, b); };
        auto clip = [&](auto axis, double d, const Aabb& b) {
            return platform::clip<decltype(axis)::value>(obstacles, obstacles_end, d, b);
        };

        // y first.
        double dy = clip(AxisTag<1>{}, delta.y, box);
        // Landed means a downward move was cut short: wanting -0.5 and getting -0.2 counts.
        // Hitting a ceiling also clears the vertical velocity below, but does not ground the body.
        bool landed = delta.y < 0 && dy > delta.y + EPS;
        if (dy != delta.y) o.vel.y = 0;
        box = shift<1>(box, dy);
        bool grounded = landed;
        // A body that was not stopped while falling, such as one with no vertical move, is
        // grounded if shifting it down by 0.01 hits something.
        if (!grounded) {
            Aabb probe = shift<1>(box, -0.01);
            grounded = !free_at(probe);
        }

        auto move_along = [&](auto axis_tag) {
            constexpr int axis = decltype(axis_tag)::value;
            double want = axis == 0 ? delta.x : delta.z;
            if (want == 0) return;
            double d = clip(axis_tag, want, box);
            if (std::abs(d - want) > EPS && props.stepheight > 0 && grounded) {
                // Step up onto an obstacle no higher than the step height.
                double lift = clip(AxisTag<1>{}, props.stepheight, box);
                Aabb raised = shift<1>(box, lift);
                double d2 = clip(axis_tag, want, raised);
                // The step is taken only if the whole sideways move is clear from the raised
                // height; otherwise the body stays down and is clipped as usual. With step height
                // 0.6 and a ledge of 0.5, it rises 0.6, moves, and settles by 0.1. Returning early
                // keeps its sideways velocity.
                if (std::abs(d2 - want) <= EPS) {
                    Aabb moved = shift<axis>(raised, want);
                    // Settle onto the step's top.
                    double down = clip(AxisTag<1>{}, -lift, moved);
                    box = shift<1>(moved, down);
                    return;
                }
            }
            if (std::abs(d - want) > EPS) {
                if (axis == 0) o.vel.x = 0;
                else o.vel.z = 0;
            }
            box = shift<axis>(box, d);
        };
        // z is clipped against the box already moved along x, so a diagonal move cannot cut
        // through a corner and a body slides along a wall that blocks one axis.
        move_along(AxisTag<0>{});
        move_along(AxisTag<2>{});
        // Decided before the sideways moves, so a body that walks off an edge still counts as on
        // the ground until its next step.
        o.on_ground = grounded;
        Vec3 np = box.min - Vec3{cb[0], cb[1], cb[2]};
        if (np.x != o.pos.x || np.y != o.pos.y || np.z != o.pos.z) move_object(slot, o, np);
    }

    if (props.automatic_face_movement_dir) {
        double speed2 = o.vel.x * o.vel.x + o.vel.z * o.vel.z;
        // Below a speed of 0.001 the direction means little, so the old facing stays. The velocity
        // is the one left after collisions: a body sliding along a wall faces along it.
        if (speed2 > 1e-6) {
            // Made when read (most steps nobody asks), unless the offset is not finite.
            const double offset = *props.automatic_face_movement_dir;
            if (std::isfinite(offset * TWO_PI / 360.0)) o.face(o.vel.x, o.vel.z);
            else o.set_yaw(ServerObject::facing_yaw(o.vel.x, o.vel.z, offset));
        }
    }
}

}  // namespace platform
