/*
 * Holds the registry's single map, created on first use, and empties it.
 */
#include "utils/service_registry.h"

std::unordered_map<std::type_index, ServiceRegistry::Entry>& ServiceRegistry::entries() {
    static std::unordered_map<std::type_index, Entry> map;
    return map;
}

void ServiceRegistry::clear() {
    // Moved out first, so a destructor that looks up a service finds an empty registry.
    auto taken = std::move(entries());
    entries().clear();
    taken.clear();
}
