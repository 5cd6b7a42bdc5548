#pragma once
// The session's step on every decoded batch, on the owner thread before the
// next runtime call: the route stack of the top route, the current facts of
// native controls that changed, and the re-read of the split list a
// navigation host asked about.

#include "front/core/runtime.h"
#include "front/kit/presentation_preparation.h"

namespace front::kit::batch_preparation {

// The presentation rewrites (with `presentation`), then the three reads.
void prepare(core::Runtime& runtime, core::Batch& batch, const presentation_preparation::Hooks& presentation = {});
void read_route_stack(core::Runtime& runtime, core::Batch& batch);
void read_controls(core::Runtime& runtime, core::Batch& batch);
void read_split(core::Runtime& runtime, core::Batch& batch);

// The hooks a session installs: the decoder and this preparation.
core::RuntimeHooks hooks(core::ColorChannels colors, presentation_preparation::Hooks presentation = {});

}  // namespace front::kit::batch_preparation
