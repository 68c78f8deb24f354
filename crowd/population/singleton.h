#pragma once
// A component of which the process keeps one instance: found in the loaded
// scenes, or created on a scene object of its own that survives scene loads.
// Once any instance has been destroyed (scene unload, quit) none is made again.
// A derived component that defines its own onDestroy must call this one's.
#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <typeinfo>

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/log/log.h"

namespace Crowd {

template <class T>
class Singleton : public engine::Component {
 public:
  static T* Instance() {
    if (applicationIsQuitting) {
      engine::Debug::warning("[Singleton] Instance '" + typeName() +
                             "' already destroyed on application quit. Won't create again - returning null.");
      return nullptr;
    }
    // Recursive: creating the instance runs its creation step, which may ask again.
    std::lock_guard<std::recursive_mutex> guard(_lock);
    if (_instance.exists()) return _instance.get();
    if (!engine::World::hasCurrent()) return nullptr;  // no scene to look in or create on
    engine::World& world = engine::World::current();
    const auto found = world.findObjectsOfType<T>();
    if (!found.empty()) _instance = found.front();
    if (found.size() > 1) {
      engine::Debug::error(
          "[Singleton] Something went really wrong  - there should never be more than 1 singleton! Reopening "
          "the scene might fix it.");
      return _instance.get();
    }
    if (!_instance.exists()) {
      engine::GameObject* holder = world.createObject();
      _instance = holder->addComponent<T>();
      holder->setName("(singleton) " + typeName());
      world.dontDestroyOnLoad(holder);
      engine::Debug::log("[Singleton] An instance of " + typeName() + " is needed in the scene, so '" +
                         holder->name() + "' was created with dontDestroyOnLoad.");
    } else {
      engine::Debug::log("[Singleton] Using instance already created: " + _instance->gameObject().name());
    }
    return _instance.get();
  }

  void onDestroy() override { applicationIsQuitting = true; }

  static inline engine::Ref<T> _instance;
  static inline std::recursive_mutex _lock;
  static inline bool applicationIsQuitting = false;

 protected:
  Singleton() = default;
  Singleton(const Singleton& o) : engine::Component(o) {}

 private:
  // "Crowd::Global": the namespace-qualified name the messages show.
  static std::string typeName() {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(typeid(T).name(), nullptr, nullptr, &status), std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(typeid(T).name());
  }
};

}  // namespace Crowd
