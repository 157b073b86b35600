#pragma once

// Creates controls by class id. The Flash class id makes our engine's
// control; tests register their own creators (also to make creation fail).

#include <functional>
#include <memory>
#include <string>

#include "flash/control.h"

namespace flash {

using ControlCreator = std::function<std::shared_ptr<FlashControl>()>;

// The control of that class, or null when no class of that id is known or
// its creator fails (by returning null or raising).
std::shared_ptr<FlashControl> CreateControl(const std::string& classId);

// Makes `creator` answer for the class id from now on (an empty creator
// removes the class). Answers the creator it replaced.
ControlCreator RegisterControlClass(const std::string& classId, ControlCreator creator);

// Registers a creator for the life of the object, restoring the previous
// one afterwards.
class ScopedControlClass {
 public:
  ScopedControlClass(std::string classId, ControlCreator creator)
      : classId_(std::move(classId)), previous_(RegisterControlClass(classId_, std::move(creator))) {}
  ~ScopedControlClass() { RegisterControlClass(classId_, std::move(previous_)); }
  ScopedControlClass(const ScopedControlClass&) = delete;
  ScopedControlClass& operator=(const ScopedControlClass&) = delete;

 private:
  std::string classId_;
  ControlCreator previous_;
};

}  // namespace flash
