#pragma once

// The driver's player operations over the real Flash player component.

#include <memory>

#include "app/collaborators.h"

namespace app {

// A new Flash player component with no owner and no window, behind the
// driver's player interface. Errors of the component pass through.
std::unique_ptr<MoviePlayer> CreateFlashPlayer();

}  // namespace app
