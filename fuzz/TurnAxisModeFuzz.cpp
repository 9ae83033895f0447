// The turn-axis mode text of IMU.set_yaw_rate_axis_mode: any bytes a script may pass.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Require.hpp"
#include "tessik/devio/imu/TurnAxis.hpp"

using namespace tessik::devio::imu;
using tessik::fuzz::require;

// Each input is either accepted, and then checked through two further parses, or refused with
// std::invalid_argument, whose message is checked; any other exception escapes and counts as a
// crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const TurnAxisMode mode = parseTurnAxisMode(text);
        // The signed cast lets the lower bound catch a negative value as well.
        require(static_cast<std::int32_t>(mode.axis) >= 0 && static_cast<std::int32_t>(mode.axis) <= 3,
                "an accepted mode names one of the four axes");
        require(mode.sign == (text.starts_with('-') ? -1.0f : 1.0f), "the sign comes from one leading '-'");
        const TurnAxisMode canonical = parseTurnAxisMode(turnAxisModeName(mode.axis));
        require(canonical.axis == mode.axis && canonical.sign == 1.0f, "the canonical name reads back as the same axis");
        if (!text.starts_with('-')) {
            // The guard avoids building a double '-'. If "body_x" were accepted but "-body_x"
            // refused, the handler below would still abort, since the message would quote
            // "-body_x" and not the input.
            const TurnAxisMode negated = parseTurnAxisMode("-" + std::string(text));
            require(negated.axis == mode.axis && negated.sign == -1.0f, "a leading '-' only flips the sign");
        }
    } catch (const std::invalid_argument& error) {
        // what() is a C string, so a text with a NUL is quoted up to the NUL only.
        const std::string_view message = error.what();
        // Without a NUL, find gives npos and substr keeps the whole text; "ab\0c" gives "ab" and
        // makes whole false.
        const std::string_view quoted = text.substr(0, text.find('\0'));
        const bool whole = quoted.size() == text.size();
        // A NUL also cuts off the closing quote and the list of modes, so the ending is required
        // only of whole texts.
        require(message.starts_with("Invalid turn axis mode '" + std::string(quoted)) &&
                    (!whole || message.ends_with("'. Expected one of: [-]world_z, [-]body_x, [-]body_y, [-]body_z")),
                "a refused mode is quoted as given");
    }
    return 0;
}
