#include "sim/physics/RigidWorld.hpp"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

namespace tessik::sim {

namespace {

static_assert(kSkin == b2_polygonRadius, "the skin is the engine's own polygon radius, in cm");

// Velocity iterations as the engine suggests; position iterations more than it does,
// so a body pushed hard into a wall is back to within its skin by the step's end (the
// engine stops iterating as soon as it is).
constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 10;
// The least half-extent of a box, so the engine never sees a box of no area.
constexpr float kMinCore = 0.001f;
// Below this length a segment is a point, which the engine takes as a small disc.
constexpr float kMinSegment = 1e-4f;

// A contact's friction is the lower of its two shapes' (the engine's own rule, the
// square root of their product, would let a slippery wall grip).
class LowerFriction : public b2ContactListener {
public:
    void PreSolve(b2Contact* contact, const b2Manifold*) override {
        contact->SetFriction(std::min(contact->GetFixtureA()->GetFriction(), contact->GetFixtureB()->GetFriction()));
    }
};

b2BodyType engineKind(BodyKind kind) {
    switch (kind) {
    case BodyKind::Kinematic: return b2_kinematicBody;
    case BodyKind::Dynamic: return b2_dynamicBody;
    default: return b2_staticBody;
    }
}

}  // namespace

struct RigidWorld::Engine {
    Engine() : world(b2Vec2(0.0f, 0.0f)) {
        world.SetAllowSleeping(false);  // a robot at rest against a wall wakes at the next command anyway
        world.SetContactListener(&friction);
        // Nothing applies a force (drives and floor friction are joints), so the engine
        // need not clear every body's after each step.
        world.SetAutoClearForces(false);
    }

    b2Body* body(BodyId id) const { return id < bodies.size() ? bodies[id] : nullptr; }

    void addShape(BodyId id, const b2Shape& shape, const Material& material, std::int32_t tag) {
        b2Body* target = body(id);
        if (target == nullptr) {
            return;
        }
        b2FixtureDef fixture;
        fixture.shape = &shape;
        fixture.friction = std::max(material.friction, 0.0f);
        fixture.density = std::max(material.density, 0.0f);
        fixture.restitution = 0.0f;
        fixture.userData.pointer = static_cast<std::uint32_t>(tag);
        target->CreateFixture(&fixture);
    }

    // A driven body's wheels: a friction joint at the anchor to a bodiless guide that
    // moves at the target velocity, put back on the anchor before every step. It takes
    // the anchor's velocity relative to the guide's toward none, within its force limits.
    struct Drive {
        BodyId body = 0;
        b2Body* guide = nullptr;
        b2FrictionJoint* joint = nullptr;
        BodyVelocity target;
        b2Vec2 anchor{0.0f, 0.0f};  // in the body's frame
    };

    Drive* drive(BodyId id) {
        const auto found = std::find_if(drives.begin(), drives.end(), [id](const Drive& d) { return d.body == id; });
        return found == drives.end() ? nullptr : &*found;
    }

    void stopDrive(BodyId id) {
        if (Drive* found = drive(id)) {
            world.DestroyBody(found->guide);  // and the joint with it
            drives.erase(drives.begin() + (found - drives.data()));
        }
    }

    LowerFriction friction;
    b2World world;
    b2Body* floor = nullptr;  // what floor friction holds bodies to, made when first needed
    std::vector<b2FrictionJoint*> floorJoints;  // by body id, null where none
    int velocityPasses = kVelocityIterations;
    int positionPasses = kPositionIterations;

    std::vector<b2Body*> bodies;  // by id; null once removed
    std::vector<Drive> drives;
};

RigidWorld::RigidWorld() : engine(std::make_unique<Engine>()) {}
RigidWorld::~RigidWorld() = default;
RigidWorld::RigidWorld(RigidWorld&&) noexcept = default;
RigidWorld& RigidWorld::operator=(RigidWorld&&) noexcept = default;

BodyId RigidWorld::addBody(BodyKind kind, const BodyPose& at) {
    b2BodyDef def;
    def.type = engineKind(kind);
    def.position.Set(at.x, at.y);
    def.angle = at.angle;
    const auto id = static_cast<BodyId>(engine->bodies.size());
    def.userData.pointer = id;
    engine->bodies.push_back(engine->world.CreateBody(&def));
    return id;
}

void RigidWorld::addBox(BodyId body, float cx, float cy, float angle, float halfLength, float halfWidth, Edge edge,
                        const Material& material, std::int32_t tag) {
    // An exact box's skin, half the engine's usual, lies within its outline: with a
    // padded wall's full one that leaves the two kSkin / 2 apart at rest, and lets the
    // engine's stop before an impact keep the box's sharp corners out of the wall.
    const float skin = edge == Edge::Exact ? kSkin / 2.0f : kSkin;
    const float inset = edge == Edge::Exact ? skin : 0.0f;
    b2PolygonShape box;
    box.SetAsBox(std::max(halfLength - inset, kMinCore), std::max(halfWidth - inset, kMinCore), b2Vec2(cx, cy),
                 angle);
    box.m_radius = skin;
    engine->addShape(body, box, material, tag);
}

void RigidWorld::addCircle(BodyId body, float cx, float cy, float radius, const Material& material,
                           std::int32_t tag) {
    b2CircleShape circle;
    circle.m_p.Set(cx, cy);
    circle.m_radius = std::max(radius, kSkin);
    engine->addShape(body, circle, material, tag);
}

void RigidWorld::addSegment(BodyId body, float x1, float y1, float x2, float y2, const Material& material,
                            std::int32_t tag) {
    if (std::hypot(x2 - x1, y2 - y1) < kMinSegment) {
        addCircle(body, x1, y1, kSkin, material, tag);
        return;
    }
    b2EdgeShape segment;
    segment.SetTwoSided(b2Vec2(x1, y1), b2Vec2(x2, y2));
    engine->addShape(body, segment, material, tag);
}

void RigidWorld::addBoundary(BodyId body, const std::vector<BodyPose>& corners, const Material& material,
                             std::int32_t firstTag) {
    const std::size_t n = corners.size();
    auto at = [&](std::size_t i) { return b2Vec2(corners[i % n].x, corners[i % n].y); };
    for (std::size_t i = 0; n >= 3 && i < n; ++i) {
        // The engine's one-sided edge collides on its right, looking from its first point
        // to its second: each side runs backwards, its neighbours' far ends beside it.
        b2EdgeShape side;
        side.SetOneSided(at(i + 2), at(i + 1), at(i), at(i + n - 1));
        engine->addShape(body, side, material, firstTag + static_cast<std::int32_t>(i));
    }
}

void RigidWorld::clearShapes(BodyId body) {
    if (b2Body* target = engine->body(body)) {
        while (b2Fixture* fixture = target->GetFixtureList()) {
            target->DestroyFixture(fixture);
        }
    }
}

void RigidWorld::removeBody(BodyId body) {
    engine->stopDrive(body);
    if (b2Body* target = engine->body(body)) {
        engine->world.DestroyBody(target);  // and its joints
        engine->bodies[body] = nullptr;
        if (body < engine->floorJoints.size()) {
            engine->floorJoints[body] = nullptr;
        }
    }
}

bool RigidWorld::has(BodyId body) const { return engine->body(body) != nullptr; }

void RigidWorld::setPose(BodyId body, const BodyPose& pose) {
    if (b2Body* target = engine->body(body)) {
        target->SetTransform(b2Vec2(pose.x, pose.y), pose.angle);
    }
}

BodyPose RigidWorld::pose(BodyId body) const {
    const b2Body* target = engine->body(body);
    if (target == nullptr) {
        return {};
    }
    const b2Vec2& at = target->GetPosition();
    return {at.x, at.y, target->GetAngle()};
}

void RigidWorld::setVelocity(BodyId body, const BodyVelocity& velocity) {
    b2Body* target = engine->body(body);
    if (target == nullptr) {
        return;
    }
    // The engine moves the centre of mass; the origin's velocity plus the turn about it.
    const b2Vec2 arm = target->GetWorldCenter() - target->GetPosition();
    target->SetLinearVelocity(
        b2Vec2(velocity.x - velocity.angular * arm.y, velocity.y + velocity.angular * arm.x));
    target->SetAngularVelocity(velocity.angular);
}

BodyVelocity RigidWorld::velocity(BodyId body) const {
    const b2Body* target = engine->body(body);
    if (target == nullptr) {
        return {};
    }
    const b2Vec2 arm = target->GetPosition() - target->GetWorldCenter();
    const b2Vec2& centre = target->GetLinearVelocity();
    const float turn = target->GetAngularVelocity();
    return {centre.x - turn * arm.y, centre.y + turn * arm.x, turn};
}

void RigidWorld::setFriction(BodyId body, float friction) {
    if (b2Body* target = engine->body(body)) {
        for (b2Fixture* fixture = target->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext()) {
            fixture->SetFriction(std::max(friction, 0.0f));
        }
    }
}

void RigidWorld::setFloorFriction(BodyId body, float force, float torque) {
    b2Body* target = engine->body(body);
    if (target == nullptr) {
        return;
    }
    if (body < engine->floorJoints.size() && engine->floorJoints[body] != nullptr) {
        engine->floorJoints[body]->SetMaxForce(std::max(force, 0.0f));
        engine->floorJoints[body]->SetMaxTorque(std::max(torque, 0.0f));
        return;
    }
    if (engine->floor == nullptr) {
        b2BodyDef def;
        engine->floor = engine->world.CreateBody(&def);
    }
    b2FrictionJointDef joint;
    joint.Initialize(engine->floor, target, target->GetWorldCenter());
    joint.maxForce = std::max(force, 0.0f);
    joint.maxTorque = std::max(torque, 0.0f);
    engine->floorJoints.resize(std::max<std::size_t>(engine->floorJoints.size(), body + 1), nullptr);
    engine->floorJoints[body] = static_cast<b2FrictionJoint*>(engine->world.CreateJoint(&joint));
}

void RigidWorld::setSweptAgainstMoving(BodyId body, bool swept) {
    if (b2Body* target = engine->body(body)) {
        target->SetBullet(swept);
    }
}

void RigidWorld::allowSleeping(bool allow) { engine->world.SetAllowSleeping(allow); }

void RigidWorld::setSolverPasses(int velocity, int position) {
    engine->velocityPasses = std::max(velocity, 1);
    engine->positionPasses = std::max(position, 1);
}

bool RigidWorld::awake(BodyId body) const {
    const b2Body* target = engine->body(body);
    return target != nullptr && target->IsAwake();
}

void RigidWorld::awakeAmong(const std::vector<BodyId>& among, std::vector<std::size_t>& awake) const {
    awake.clear();
    for (std::size_t i = 0; i < among.size(); ++i) {
        const b2Body* target = engine->body(among[i]);
        if (target != nullptr && target->IsAwake()) {
            awake.push_back(i);
        }
    }
}

void RigidWorld::setDrive(BodyId body, const BodyVelocity& target, float force, float torque,
                          const BodyPose& anchor) {
    b2Body* driven = engine->body(body);
    if (driven == nullptr) {
        return;
    }
    Engine::Drive* drive = engine->drive(body);
    const b2Vec2 at(anchor.x, anchor.y);
    if (drive == nullptr || drive->anchor != at) {
        engine->stopDrive(body);
        b2BodyDef def;
        def.type = b2_kinematicBody;
        def.position = driven->GetWorldPoint(at);
        def.angle = driven->GetAngle();
        b2Body* guide = engine->world.CreateBody(&def);
        b2FrictionJointDef wheels;  // the anchor held to the guide's origin, within the grip
        wheels.bodyA = guide;
        wheels.bodyB = driven;
        wheels.localAnchorA.SetZero();
        wheels.localAnchorB = at;
        auto* joint = static_cast<b2FrictionJoint*>(engine->world.CreateJoint(&wheels));
        engine->drives.push_back({body, guide, joint, target, at});
        drive = &engine->drives.back();
    }
    drive->target = target;
    drive->joint->SetMaxForce(std::max(force, 0.0f));
    drive->joint->SetMaxTorque(std::max(torque, 0.0f));
}

void RigidWorld::clearDrive(BodyId body) { engine->stopDrive(body); }

float RigidWorld::mass(BodyId body) const {
    const b2Body* target = engine->body(body);
    return target == nullptr ? 0.0f : target->GetMass();
}

void RigidWorld::step(float seconds) {
    for (const Engine::Drive& drive : engine->drives) {
        const b2Body* driven = engine->bodies[drive.body];
        drive.guide->SetTransform(driven->GetWorldPoint(drive.anchor), driven->GetAngle());
        drive.guide->SetLinearVelocity(b2Vec2(drive.target.x, drive.target.y));
        drive.guide->SetAngularVelocity(drive.target.angular);
    }
    if (seconds > 0.0f) {
        engine->world.Step(seconds, engine->velocityPasses, engine->positionPasses);
    }
}

void RigidWorld::touches(BodyId body, std::vector<Touch>& touches) const {
    touches.clear();
    b2Body* target = engine->body(body);
    if (target == nullptr) {
        return;
    }
    for (b2ContactEdge* edge = target->GetContactList(); edge != nullptr; edge = edge->next) {
        b2Contact* contact = edge->contact;
        const int points = contact->GetManifold()->pointCount;
        if (!contact->IsTouching() || points == 0) {
            continue;
        }
        b2WorldManifold manifold;
        contact->GetWorldManifold(&manifold);
        b2Vec2 middle(0.0f, 0.0f);
        for (int i = 0; i < points; ++i) {
            middle += manifold.points[i];
        }
        middle *= 1.0f / static_cast<float>(points);
        // The manifold's normal runs from the contact's first body to its second.
        const bool first = contact->GetFixtureA()->GetBody() == target;
        b2Fixture* other = first ? contact->GetFixtureB() : contact->GetFixtureA();
        const float side = first ? -1.0f : 1.0f;
        touches.push_back({static_cast<BodyId>(edge->other->GetUserData().pointer),
                           static_cast<std::int32_t>(static_cast<std::uint32_t>(other->GetUserData().pointer)),
                           middle.x, middle.y, side * manifold.normal.x, side * manifold.normal.y});
    }
}

}  // namespace tessik::sim
