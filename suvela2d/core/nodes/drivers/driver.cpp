/*
 * Tells whether a driver writes a given parameter, by looking through the list the driver itself
 * reports.
 */
#include "suvela2d/core/nodes/drivers/driver.hpp"

#include "suvela2d/core/param/parameter.hpp"

namespace sv {

bool Driver::affectsParameter(const Parameter& parameter) const {
    // Compares uuids, not addresses, and skips null entries.
    for (const Parameter* p : getAffectedParameters())
        if (p && p->uuid == parameter.uuid) return true;
    return false;
}

}  // namespace sv
