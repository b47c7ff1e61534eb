/*
 * Returns a function-local TestHooks object, built on the first call.
 */
#include "platform/ui/test_hooks.h"

namespace qv::ui {

TestHooks& Hooks() {
  static TestHooks hooks;
  return hooks;
}

}  // namespace qv::ui
