#pragma once
// Test support: writes batches as the runtime does, as a JSON envelope or as
// a binary batch frame, so that decoding can be checked by round trips. The
// frame writer uses the compact record of every kind that has one and the
// JSON op record for the rest.

#include <cstdint>
#include <string>
#include <vector>

#include "front/core/batch.h"

namespace front::testing {

using core::Batch;
using core::BatchOp;
using core::BatchValue;
using Bytes = std::vector<std::uint8_t>;

// JSON text of a value (calculations in their object form, profiles as keys).
std::string value_json(const BatchValue& v);
// One operation object, "op" first.
std::string op_json(const BatchOp& op);
// The envelope: every field that differs from its default.
std::string envelope_json(const Batch& batch);

struct FrameOptions {
  // Write every op as a JSON op record instead of its compact record.
  bool json_ops = false;
};
Bytes frame(const Batch& batch, FrameOptions options = {});

// Low-level pieces for hand-made frames and records.
class ByteWriter {
 public:
  Bytes bytes;
  ByteWriter& u8(std::uint8_t v);
  ByteWriter& u32(std::uint32_t v);
  ByteWriter& u64(std::uint64_t v);
  ByteWriter& f32(float v);
  ByteWriter& f64(double v);
  ByteWriter& varint(std::uint64_t v);
  ByteWriter& text(std::string_view s);
  ByteWriter& raw(std::string_view s);
  ByteWriter& raw(const Bytes& b);
  ByteWriter& json_section(std::string_view json) { return varint(json.size()).raw(json); }
};

// A frame around hand-written pieces: header, sections, style table, ops.
Bytes frame_of(std::uint32_t flags, std::uint32_t mask, const Bytes& sections,
               const std::vector<std::string>& styles, const std::vector<Bytes>& op_records);

}  // namespace front::testing
