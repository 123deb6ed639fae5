#include "camera/family_facts.h"

#include "families/facts_registry.h"

namespace burnbox::camera {

// Each family keeps its row in its own folder.
const FamilyFacts& facts_of(FamilyCode family) { return families::facts_for(family); }

}  // namespace burnbox::camera
