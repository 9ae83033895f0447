#include "tessik/odometry/IOdometry.hpp"

#include <cstddef>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace {

using tessik::odometry::IOdometry;

// Implementations built apart from this header call through fixed vtable slots, so the
// slots must follow the declaration. On x86-64 (Itanium C++ ABI) a pointer to a virtual
// member function holds 1 + the slot's byte offset in the vtable.
template <class Method>
std::ptrdiff_t slotOffset(Method method) {
    std::ptrdiff_t encoded = 0;
    std::memcpy(&encoded, &method, sizeof encoded);
    return encoded - 1;
}

TEST(IOdometrySlotOrderTest, OperationsFollowTheTwoDestructorSlotsInDeclaredOrder) {
#if defined(__x86_64__) && defined(__GXX_ABI_VERSION)
    const std::vector<std::ptrdiff_t> offsets{
        slotOffset(&IOdometry::update),
        slotOffset(&IOdometry::get_pose),
        slotOffset(&IOdometry::set_pose),
        slotOffset(&IOdometry::get_linear_velocity),
        slotOffset(&IOdometry::get_angular_velocity),
        slotOffset(&IOdometry::get_absolute_heading),
        slotOffset(&IOdometry::get_path_length),
        slotOffset(&IOdometry::reset),
    };
    constexpr auto kSlot = static_cast<std::ptrdiff_t>(sizeof(void*));
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        EXPECT_EQ(offsets[i], static_cast<std::ptrdiff_t>(2 + i) * kSlot) << "operation " << i;
    }
#else
    GTEST_SKIP() << "vtable slots are read through the x86-64 Itanium ABI only";
#endif
}

}  // namespace
