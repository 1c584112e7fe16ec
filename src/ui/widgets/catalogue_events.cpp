/*
 * A single lazily built instance carries the tables-changed signal for every listener.
 */
#include "ui/widgets/catalogue_events.h"

namespace lorvane {

CatalogueEvents& CatalogueEvents::Instance() {
    static CatalogueEvents events;
    return events;
}

} // namespace lorvane
