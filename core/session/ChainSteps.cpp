/*
 * Decides leaving and joining independently, one from each target.
 */
#include "core/session/ChainSteps.h"

ChainSteps ChainStepsFor(std::optional<CaptureTarget> from, std::optional<CaptureTarget> to) {
  // An empty optional compares unequal to Clipboard, giving false.
  return {from == CaptureTarget::Clipboard, to == CaptureTarget::Clipboard};
}
