/*
 * Finds a pose by name and lists the wheels a drive layout uses.
 */
#include "sim/physics/DriveConfig.hpp"

namespace tessik::sim {

const SimPose* findPose(const std::vector<NamedPose>& poses, std::string_view name) {
    for (const NamedPose& entry : poses) {
        if (entry.name == name) {
            // Points into `poses`, so it lasts only while that vector is unchanged.
            return &entry.pose;
        }
    }
    return nullptr;
}

DrivenWheels drivenWheels(const DriveConfig& config) {
    if (config.layout == DriveLayout::FourWheel) {
        return {4, config.wheelPorts, config.wheelReversed};
    }
    // The last two entries are filler beyond the count.
    return {2, {config.leftPort, config.rightPort, 0, 0}, {config.leftReversed, config.rightReversed, false, false}};
}

}  // namespace tessik::sim
