#include "camera/family_facts.h"

#include "families/registry.h"

namespace burnbox::camera {

// Each family keeps its row in its own folder.
const FamilyFacts& facts_of(FamilyCode family) { return families::handler_for(family).facts; }

}  // namespace burnbox::camera
