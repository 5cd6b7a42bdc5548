#pragma once
// The cursor over a binary batch frame or a slice of one. Every read checks
// that enough bytes remain before it reads; every failed check is the reader
// error of the JSON reader (`BatchReader::Invalid`).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "front/core/batch.h"
#include "front/core/simple_svg.h"

namespace front::core {

class BinaryBatchReader {
 public:
  static constexpr std::uint16_t kMagic = 0x01EB;
  static constexpr std::size_t kHeaderSize = 14;

  BinaryBatchReader(std::span<const std::uint8_t> bytes, const ColorChannels* colors = nullptr,
                    AssetSource* profiles = nullptr)
      : data_(bytes.data()), count_(bytes.size()), colors_(colors), profiles_(profiles) {}

  std::size_t offset() const { return offset_; }
  std::size_t remaining() const { return count_ - offset_; }
  std::size_t count() const { return count_; }

  std::uint8_t read_byte();
  bool read_bool() { return read_byte() != 0; }
  std::uint32_t read_u32();
  std::uint64_t read_u64();
  double read_f32();
  double read_f64();
  double read_finite_f32();
  double read_finite_f64();
  std::uint32_t read_varint32();
  std::uint64_t read_varint64();
  // Continues a varint whose first byte had its high bit set.
  std::uint32_t varint32(std::uint32_t low7);
  std::uint64_t varint64(std::uint64_t low7);
  std::string read_string();        // interned
  std::string read_plain_text();    // not interned
  std::vector<std::uint32_t> read_ids();
  std::vector<std::string> read_strings();
  Rect read_rect();
  BatchReader json_reader(std::size_t n);
  // A JSON section: varint32 length, then the JSON text, read by `read`; only
  // whitespace may follow the value.
  template <typename Read>
  auto json_section(Read&& read) {
    BatchReader r = json_reader(read_varint32());
    auto v = read(r);
    r.expect_end();
    return v;
  }

  Batch read_batch();
  BatchOp read_op(const std::vector<SharedMap>& styles);
  // The same, filling a default op in place.
  void read_op_into(const std::vector<SharedMap>& styles, BatchOp& op);
  std::optional<std::vector<CollectionSnapshot>> read_collections();
  SimpleSvgScene read_simple_svg_scene(Bytes record);

 private:
  void need(std::size_t n) const {
    if (count_ - offset_ < n) BatchReader::fail();
  }
  std::string text(bool intern);
  BinaryBatchReader slice(std::size_t n);

  const std::uint8_t* data_;
  std::size_t count_;
  std::size_t offset_ = 0;
  const ColorChannels* colors_;
  AssetSource* profiles_;
};

// One paint of a simple vector shape: tag 0 none, 1 one colour, 2 a light
// and a dark colour (four bytes each, red first); any other tag is refused.
SimpleSvgPaint read_simple_svg_paint(BinaryBatchReader& reader);

// The record types, the present-property and node-kind tables of op records.
inline constexpr std::uint8_t kJsonOpRecord = 0xFE;
inline constexpr std::uint8_t kNameEscape = 0xFF;
inline constexpr std::array<std::string_view, 10> kPresentProperties{
    "translate", "scale", "rotate", "layout", "height", "opacity", "flight", "clip", "filter", "backdrop"};
inline constexpr std::array<std::string_view, 12> kCreateKindNames{
    "view", "text", "image", "scroll", "input", "button", "canvas", "canvas2d", "video", "svg", "list", "symbol"};

// The 23 Boolean fields of the flags word, by bit.
using BatchFlag = bool Batch::*;
inline constexpr std::array<BatchFlag, 23> kBatchFlagBits{
    &Batch::timers,        &Batch::motion,
    &Batch::canvas,        &Batch::spatial,
    &Batch::frames,        &Batch::presentOnly,
    &Batch::canvasOwed,    &Batch::replacesTree,
    &Batch::layoutProvisional, &Batch::refused,
    &Batch::controls,      &Batch::facts,
    &Batch::landing,       &Batch::stored,
    &Batch::unchanged,     &Batch::storeReadPending,
    &Batch::storeActivationPending, &Batch::pending,
    &Batch::requests,      &Batch::busy,
    &Batch::unsupported,   &Batch::waitContinue,
    &Batch::needsApply,
};

// Record type → the kind it makes and whether a node id follows the type.
struct OpRecordType {
  OpKind kind;
  bool node;
};
inline constexpr std::array<OpRecordType, 23> kOpRecordTypes{{
    {OpKind::unknown, false},  // 0 is refused
    {OpKind::frame, true},       {OpKind::present, true},  {OpKind::present, true},
    {OpKind::create, true},      {OpKind::style, true},    {OpKind::props, true},
    {OpKind::children, true},    {OpKind::destroy, true},  {OpKind::renew, true},
    {OpKind::roots, false},      {OpKind::rank, true},     {OpKind::content, true},
    {OpKind::fieldContent, true}, {OpKind::layoutPromote, true}, {OpKind::layoutHits, true},
    {OpKind::layoutHitsWithdrawn, true}, {OpKind::paragraph, true}, {OpKind::collections, false},
    {OpKind::title, false},      {OpKind::roles, false},   {OpKind::collections, false},
    {OpKind::svg, true},
}};

}  // namespace front::core
