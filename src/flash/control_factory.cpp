/*
 * Keeps a process-wide map from upper-cased class ids to creator functions, seeded with the engine
 * control for the Flash class id on first use. CreateControl copies the creator under the mutex
 * and calls it after releasing the mutex, so a creator may itself register classes. Any exception
 * the creator raises becomes a null result.
 */
#include "flash/control_factory.h"

#include <cctype>
#include <map>
#include <mutex>

#include "flash/engine_control.h"

namespace flash {
namespace {

// Class ids compare without regard to the case of their hex digits.
std::string Normalised(const std::string& classId) {
  std::string key = classId;
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

struct Registry {
  std::mutex mutex;
  std::map<std::string, ControlCreator> creators;

  Registry() { creators[Normalised(kFlashClassId)] = [] { return CreateEngineFlashControl(); }; }
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

std::shared_ptr<FlashControl> CreateControl(const std::string& classId) {
  ControlCreator creator;
  {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    const auto found = registry.creators.find(Normalised(classId));
    if (found == registry.creators.end()) return nullptr;
    creator = found->second;
  }
  try {
    return creator ? creator() : nullptr;
  } catch (...) {
    return nullptr;
  }
}

ControlCreator RegisterControlClass(const std::string& classId, ControlCreator creator) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  // operator[] inserts an empty slot for an id never seen, and the erase below removes it again
  // when the new creator is empty; such a call leaves the map unchanged and answers an empty
  // creator.
  ControlCreator& slot = registry.creators[Normalised(classId)];
  ControlCreator previous = std::move(slot);
  slot = std::move(creator);
  if (!slot) registry.creators.erase(Normalised(classId));
  return previous;
}

}  // namespace flash
