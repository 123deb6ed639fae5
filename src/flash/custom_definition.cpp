#include "flash/custom_definition.h"

namespace burnbox::flash {

const CustomDefinition* find_custom_definition(const FlashId& id, const DefinitionList& list) {
  for (const CustomDefinition& definition : list) {
    if (definition.id == id) return &definition;
  }
  return nullptr;
}

}  // namespace burnbox::flash
