/*
 * Maps behaviour names to factories in one table shared by the whole process; create runs the
 * factory found there and passes ownership of the result to the caller.
 */
#include "platform/animation/state_machine_behaviour.h"

#include <map>

namespace engine {
namespace {
// Built on first use, so registering from another file's static initialiser works.
std::map<std::string, StateMachineBehaviourFactory, std::less<>>& registry() {
  static std::map<std::string, StateMachineBehaviourFactory, std::less<>> r;
  return r;
}
}  // namespace

void StateMachineBehaviours::registerFactory(std::string name, StateMachineBehaviourFactory factory) {
  registry()[std::move(name)] = std::move(factory);
}

void StateMachineBehaviours::unregister(std::string_view name) {
  auto it = registry().find(name);
  if (it != registry().end()) registry().erase(it);
}

bool StateMachineBehaviours::isRegistered(std::string_view name) { return registry().contains(name); }

std::unique_ptr<StateMachineBehaviour> StateMachineBehaviours::create(std::string_view name) {
  auto it = registry().find(name);
  // Calling an empty std::function would throw, so it is treated like a missing name here.
  if (it == registry().end() || !it->second) return nullptr;
  return it->second();
}

}  // namespace engine
