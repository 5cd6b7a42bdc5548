#include "motion/keyframes.h"

namespace motion {

const std::shared_ptr<const KeyframeList>& empty_keyframe_list() {
  static const std::shared_ptr<const KeyframeList> empty = std::make_shared<const KeyframeList>();
  return empty;
}

}  // namespace motion
