#include "front/inline/residency.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "base/fault.h"

namespace front::inline_text {
namespace {

// The slab's lists are threaded through its links: `Back` names a slot's
// neighbour towards `head`, `Ahead` its neighbour towards `tail`, -1 none.
template <auto Back, auto Ahead, class Links>
void unlink_slot(std::vector<Links>& links, std::int32_t slot, std::int32_t& head, std::int32_t& tail) {
  Links& l = links[static_cast<std::size_t>(slot)];
  if (l.*Back >= 0) links[static_cast<std::size_t>(l.*Back)].*Ahead = l.*Ahead;
  else head = l.*Ahead;
  if (l.*Ahead >= 0) links[static_cast<std::size_t>(l.*Ahead)].*Back = l.*Back;
  else tail = l.*Back;
  l.*Back = l.*Ahead = -1;
}

template <auto Back, auto Ahead, class Links>
void append_slot(std::vector<Links>& links, std::int32_t slot, std::int32_t& head, std::int32_t& tail) {
  Links& l = links[static_cast<std::size_t>(slot)];
  l.*Back = tail;
  l.*Ahead = -1;
  if (tail >= 0) links[static_cast<std::size_t>(tail)].*Ahead = slot;
  else head = slot;
  tail = slot;
}

const TextShape* shape_held(const TextValue& v) {
  if (const auto* s = std::get_if<std::shared_ptr<TextShape>>(&v)) return s->get();
  if (const auto* p = std::get_if<std::shared_ptr<TextParagraph>>(&v)) return (*p)->shape.get();
  return nullptr;
}

bool is_scalar(const TextValue& v) { return std::holds_alternative<std::shared_ptr<TextScalar>>(v); }

const TextIdentity* identity_of(const TextValue& v) {
  if (const auto* s = std::get_if<std::shared_ptr<TextScalar>>(&v)) return (*s)->identity.get();
  const TextShape* shape = shape_held(v);
  return shape ? shape->identity.get() : nullptr;
}

std::int64_t key_bytes_of(const TextEntryKey& key) {
  constexpr std::int64_t kFixed = 64;
  if (const auto* p = std::get_if<TextParagraphKey>(&key)) return kFixed + p->shape.paint->key_bytes();
  if (const auto* s = std::get_if<TextShapeKey>(&key)) return kFixed + s->paint->key_bytes();
  return kFixed;
}

// The bytes a scalar answer keeps: its record and, when it has them, its line
// ranges and baselines (16 and 8 bytes a line).
std::int64_t scalar_bytes(const TextScalar& s) {
  std::int64_t bytes = 28;
  if (s.lines)
    bytes += 16 * static_cast<std::int64_t>(s.lines->ranges.size()) +
             8 * static_cast<std::int64_t>(s.lines->baselines.size());
  return bytes;
}

LoramMetrics metrics_of(const TextParagraph& p) {
  return {static_cast<float>(p.width), static_cast<float>(p.height),
          p.baselines.empty() ? -1.0f : static_cast<float>(p.baselines.front())};
}

template <class Map>
void shrink(Map& map) {
  if (map.bucket_count() > 2 * std::max<std::size_t>(map.size(), 256)) {
    Map fresh(map.begin(), map.end(), map.size());
    map.swap(fresh);
  }
}

}  // namespace

TextResidency::TextResidency(std::int64_t soft_target_bytes)
    : soft_target_(std::max<std::int64_t>(soft_target_bytes, 0)),
      catalog_(std::make_shared<const TextCatalogIdentity>()) {}

std::optional<std::int32_t> TextResidency::slot_of(const TextEntryKey& key) const {
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

bool TextResidency::is_cold(std::int32_t slot) const {
  const auto& e = slab_.at(static_cast<std::size_t>(slot));
  return e && e->cold;
}

std::optional<TextValue> TextResidency::value_of(const Entry& e) const {
  if (e.cold) return e.cold;
  return std::visit([](const auto& weak) -> std::optional<TextValue> {
    if (auto strong = weak.lock()) return TextValue(std::move(strong));
    return std::nullopt;
  }, e.object);
}

// ---- Lists --------------------------------------------------------------------

void TextResidency::unlink_recency(std::int32_t slot) {
  unlink_slot<&Links::previous, &Links::next>(links_, slot, first_, last_);
}

void TextResidency::touch(std::int32_t slot) {
  if (last_ != slot) {
    unlink_recency(slot);
    append_slot<&Links::previous, &Links::next>(links_, slot, first_, last_);
  }
  const Entry& e = *slab_[static_cast<std::size_t>(slot)];
  if (!e.cold) return;
  bool answer = is_scalar(*e.cold);
  if ((answer ? answer_last_ : cold_last_) == slot) return;
  unlink_cold(slot);
  append_cold(slot, answer);
}

void TextResidency::append_cold(std::int32_t slot, bool answer) {
  std::int32_t& head = answer ? answer_first_ : cold_first_;
  std::int32_t& tail = answer ? answer_last_ : cold_last_;
  links_[static_cast<std::size_t>(slot)].stamp = ++clock_;
  append_slot<&Links::colder, &Links::warmer>(links_, slot, head, tail);
}

void TextResidency::unlink_cold(std::int32_t slot) {
  const Entry& e = *slab_[static_cast<std::size_t>(slot)];
  bool answer = is_scalar(*e.cold);
  std::int32_t& head = answer ? answer_first_ : cold_first_;
  std::int32_t& tail = answer ? answer_last_ : cold_last_;
  unlink_slot<&Links::colder, &Links::warmer>(links_, slot, head, tail);
}

// ---- Charges ------------------------------------------------------------------

void TextResidency::charge_identity(const TextIdentity& identity, int sign) {
  const TextIdentityToken* token = identity.token.get();
  if (sign > 0) {
    auto [it, made] = cold_sources_.try_emplace(token);
    if (made) {
      it->second.owned = 656 * static_cast<std::int64_t>(identity.run_count()) + identity.utf8_bytes +
                         8 * static_cast<std::int64_t>(identity.run_ends.size());
      owned_budget_ += it->second.owned;
    }
    ++it->second.count;
    return;
  }
  auto it = cold_sources_.find(token);
  base::check(it != cold_sources_.end(), "text residency: discharging an identity that has no charge");
  if (--it->second.count == 0) {
    owned_budget_ -= it->second.owned;
    cold_sources_.erase(it);
  }
}

void TextResidency::charge_shape(const TextShape& shape, int sign) {
  if (sign > 0) {
    auto [it, made] = cold_shapes_.try_emplace(&shape);
    if (made) {
      it->second.owned = shape.owned_payload_bytes();
      it->second.opaque = shape.opaque_estimate_bytes();
      owned_budget_ += it->second.owned;
      opaque_budget_ += it->second.opaque;
    }
    ++it->second.count;
    return;
  }
  auto it = cold_shapes_.find(&shape);
  base::check(it != cold_shapes_.end(), "text residency: discharging a shape that has no charge");
  if (--it->second.count == 0) {
    owned_budget_ -= it->second.owned;
    opaque_budget_ -= it->second.opaque;
    cold_shapes_.erase(it);
  }
}

void TextResidency::charge(Entry& e, const TextValue& v) {
  if (const TextIdentity* id = identity_of(v)) charge_identity(*id, +1);
  if (const auto* s = std::get_if<std::shared_ptr<TextScalar>>(&v)) {
    e.direct_owned = scalar_bytes(**s);
    e.direct_opaque = 0;
  } else if (const auto* p = std::get_if<std::shared_ptr<TextParagraph>>(&v)) {
    e.direct_owned = (*p)->owned_estimate_bytes;
    e.direct_opaque = (*p)->engine_estimate_bytes;
  } else {
    e.direct_owned = e.direct_opaque = 0;
  }
  owned_budget_ += e.direct_owned;
  opaque_budget_ += e.direct_opaque;
  if (const TextShape* shape = shape_held(v)) charge_shape(*shape, +1);
}

void TextResidency::discharge(Entry& e, const TextValue& v) {
  if (const TextIdentity* id = identity_of(v)) charge_identity(*id, -1);
  owned_budget_ -= e.direct_owned;
  opaque_budget_ -= e.direct_opaque;
  e.direct_owned = e.direct_opaque = 0;
  if (const TextShape* shape = shape_held(v)) charge_shape(*shape, -1);
}

// ---- Entries ------------------------------------------------------------------

void TextResidency::admit(const TextEntryKey& key, TextValue value) {
  if (auto it = entries_.find(key); it != entries_.end()) remove(it->second);
  std::int32_t slot;
  if (!vacant_.empty()) {
    slot = vacant_.back();
    vacant_.pop_back();
  } else {
    base::check(slab_.size() < static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()),
                "text residency: slot count out of range");
    slot = static_cast<std::int32_t>(slab_.size());
    slab_.emplace_back();
    links_.emplace_back();
  }
  Weak weak = std::visit([](const auto& strong) -> Weak { return Weak(std::weak_ptr(strong)); }, value);
  auto& entry = slab_[static_cast<std::size_t>(slot)];
  entry = Entry{key, std::move(weak), value, key_bytes_of(key), 0, 0};
  key_bytes_ += entry->key_bytes;
  links_[static_cast<std::size_t>(slot)] = Links{};
  entries_.emplace(key, slot);
  append_slot<&Links::previous, &Links::next>(links_, slot, first_, last_);

  append_cold(slot, is_scalar(value));
  ++cold_count_;
  if (const TextShape* shape = shape_held(value)) {
    ++shaped_count_;
    cold_layouts_[shape->identity->token.get()].insert(key);
  }
  if (const auto* p = std::get_if<TextParagraphKey>(&key))
    geometry_index_[TextGeometryKey{p->shape.token.get(), p->width_bits}].insert(key);
  charge(*entry, value);
}

std::optional<TextValue> TextResidency::lookup(const TextEntryKey& key) {
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  std::int32_t slot = it->second;
  std::optional<TextValue> value = value_of(*slab_[static_cast<std::size_t>(slot)]);
  if (!value) return std::nullopt;
  touch(slot);
  return value;
}

void TextResidency::drop_cold(std::int32_t slot) {
  if (slot < 0 || static_cast<std::size_t>(slot) >= slab_.size()) return;
  auto& entry = slab_[static_cast<std::size_t>(slot)];
  if (!entry || !entry->cold) return;
  unlink_cold(slot);
  TextValue value = std::move(*entry->cold);
  entry->cold.reset();
  if (const TextShape* shape = shape_held(value)) {
    --shaped_count_;
    auto it = cold_layouts_.find(shape->identity->token.get());
    if (it != cold_layouts_.end()) {
      it->second.erase(entry->key);
      if (it->second.empty()) cold_layouts_.erase(it);
    }
  }
  --cold_count_;
  discharge(*entry, value);
  // `value` goes here: the object lives on only where others hold it.
}

void TextResidency::remove(std::int32_t slot) {
  drop_cold(slot);
  if (slot < 0 || static_cast<std::size_t>(slot) >= slab_.size()) return;
  auto& entry = slab_[static_cast<std::size_t>(slot)];
  if (!entry) return;
  TextEntryKey key = std::move(entry->key);
  entries_.erase(key);
  key_bytes_ -= entry->key_bytes;
  entry.reset();
  vacant_.push_back(slot);
  ++visits_;
  std::int32_t next = links_[static_cast<std::size_t>(slot)].next;
  unlink_recency(slot);
  if (sweep_entry_ == slot) sweep_entry_ = next >= 0 ? next : first_;
  links_[static_cast<std::size_t>(slot)] = Links{};
  if (const auto* p = std::get_if<TextParagraphKey>(&key)) {
    auto it = geometry_index_.find(TextGeometryKey{p->shape.token.get(), p->width_bits});
    if (it != geometry_index_.end()) {
      it->second.erase(key);
      if (it->second.empty()) geometry_index_.erase(it);
    }
  }
}

bool TextResidency::protected_slot(std::int32_t slot, const TextEntryKey* protecting) const {
  return protecting != nullptr && slab_[static_cast<std::size_t>(slot)]->key == *protecting;
}

void TextResidency::trim(std::int64_t reserving, const TextEntryKey* protecting) {
  std::int64_t target = soft_target_ - std::clamp<std::int64_t>(reserving, 0, soft_target_);
  while (owned_budget_ + opaque_budget_ > target || cold_count_ > kColdLimit || shaped_count_ > shaped_limit) {
    bool over_shaped = shaped_count_ > shaped_limit;
    std::int32_t victim;
    if (over_shaped || answer_first_ < 0) {
      victim = cold_first_;
    } else if (cold_first_ < 0) {
      victim = answer_first_;
    } else {
      victim = links_[static_cast<std::size_t>(cold_first_)].stamp < links_[static_cast<std::size_t>(answer_first_)].stamp
                   ? cold_first_
                   : answer_first_;
    }
    if (victim < 0 || protected_slot(victim, protecting)) break;
    ++visits_;
    if (over_shaped) demote(victim);
    else drop_cold(victim);
  }
  cap_entries(protecting);
}

void TextResidency::cap_entries(const TextEntryKey* protecting) {
  const std::int64_t key_limit = std::max(soft_target_, kKeyBytesFloor);
  while (first_ >= 0) {
    if (entries_.size() > kEntryLimit) {
      remove(first_);
    } else if (key_bytes_ > key_limit && !protected_slot(first_, protecting)) {
      remove(first_);
    } else {
      break;
    }
  }
}

void TextResidency::demote(std::int32_t slot) {
  auto& entry = slab_[static_cast<std::size_t>(slot)];
  if (!entry || !entry->cold) return;
  const auto* held = std::get_if<std::shared_ptr<TextParagraph>>(&*entry->cold);
  const auto* key = std::get_if<TextParagraphKey>(&entry->key);
  if (!keeps_answers || held == nullptr || key == nullptr || !(*held)->residency_key || !(*held)->shape ||
      !std::isfinite(std::bit_cast<double>(key->width_bits))) {
    drop_cold(slot);
    return;
  }
  std::shared_ptr<TextParagraph> paragraph = *held;
  std::uint64_t bits = (*held)->residency_key->width_bits;
  drop_cold(slot);
  const TextShape& shape = *paragraph->shape;
  TextEntryKey answer = TextScalarKey{shape.identity->token, TextScalarKind::definite(bits)};
  if (entries_.contains(answer)) return;
  std::optional<TextScalarLines> lines;
  if (shape.spec.line_clamp == 0 && paragraph->origins.empty())
    lines = TextScalarLines{paragraph->line_ranges, paragraph->baselines};
  admit(answer, std::make_shared<TextScalar>(shape.identity, metrics_of(*paragraph), std::nullopt, std::move(lines)));
}

void TextResidency::recharge_amounts(const TextShape& shape) {
  auto it = cold_shapes_.find(&shape);
  if (it == cold_shapes_.end()) return;
  std::int64_t owned = shape.owned_payload_bytes(), opaque = shape.opaque_estimate_bytes();
  owned_budget_ += owned - it->second.owned;
  opaque_budget_ += opaque - it->second.opaque;
  it->second.owned = owned;
  it->second.opaque = opaque;
}

void TextResidency::recharge(const TextShape& shape) {
  recharge_amounts(shape);
  TextEntryKey key = shape.key;
  trim(0, &key);
}

void TextResidency::recharge_shapes() {
  std::unordered_set<const TextShape*> seen;
  for (const auto& entry : slab_) {
    if (!entry || !entry->cold) continue;
    if (const TextShape* shape = shape_held(*entry->cold); shape && seen.insert(shape).second)
      recharge_amounts(*shape);
  }
  if (cold_last_ >= 0) {
    TextEntryKey key = slab_[static_cast<std::size_t>(cold_last_)]->key;
    trim(0, &key);
  } else {
    trim(0, nullptr);
  }
}

void TextResidency::shed() {
  while (cold_first_ >= 0) drop_cold(cold_first_);
  for (std::int32_t slot = answer_first_; slot >= 0;) {
    std::int32_t warmer = links_[static_cast<std::size_t>(slot)].warmer;
    const auto& scalar = std::get<std::shared_ptr<TextScalar>>(*slab_[static_cast<std::size_t>(slot)]->cold);
    if (scalar->lines) drop_cold(slot);
    slot = warmer;
  }
  maintain();
}

void TextResidency::maintenance_step() {
  std::int32_t slot = sweep_entry_ >= 0 ? sweep_entry_ : first_;
  if (slot >= 0 && slab_[static_cast<std::size_t>(slot)]) {
    ++visits_;
    std::int32_t next = links_[static_cast<std::size_t>(slot)].next;
    sweep_entry_ = next >= 0 ? next : first_;
    const Entry& e = *slab_[static_cast<std::size_t>(slot)];
    if (!e.cold && !value_of(e)) remove(slot);
  }
  const TextIdentityToken* token = sweep_identity_ ? sweep_identity_ : first_identity_;
  if (token == nullptr) return;
  ++visits_;
  const IdentityEntry& ie = identity_entries_.at(token);
  sweep_identity_ = ie.next ? ie.next : first_identity_;
  if (ie.weak.expired()) drop_identity(token);
}

void TextResidency::maintain() {
  for (std::int32_t slot = first_; slot >= 0;) {
    std::int32_t next = links_[static_cast<std::size_t>(slot)].next;
    const Entry& e = *slab_[static_cast<std::size_t>(slot)];
    if (!e.cold && !value_of(e)) remove(slot);
    slot = next;
  }
  drop_dead_identities();
  if (slab_.size() > 2 * std::max<std::size_t>(entries_.size(), 256)) compact();
  shrink_tables();
}

void TextResidency::shrink_tables() {
  shrink(identity_entries_);
  shrink(identities_);
  shrink(geometry_index_);
  shrink(cold_layouts_);
  shrink(cold_sources_);
  shrink(cold_shapes_);
  shrink(entries_);
}

void TextResidency::compact() {
  std::vector<std::int32_t> renumber(slab_.size(), -1);
  std::int32_t count = 0;
  for (std::int32_t slot = first_; slot >= 0; slot = links_[static_cast<std::size_t>(slot)].next)
    renumber[static_cast<std::size_t>(slot)] = count++;
  auto map = [&](std::int32_t s) { return s < 0 ? -1 : renumber[static_cast<std::size_t>(s)]; };
  std::vector<std::optional<Entry>> slab(static_cast<std::size_t>(count));
  std::vector<Links> links(static_cast<std::size_t>(count));
  for (std::size_t old = 0; old < slab_.size(); ++old) {
    std::int32_t now = renumber[old];
    if (now < 0) continue;
    slab[static_cast<std::size_t>(now)] = std::move(slab_[old]);
    Links l = links_[old];
    links[static_cast<std::size_t>(now)] = Links{map(l.previous), map(l.next), map(l.colder), map(l.warmer), l.stamp};
  }
  first_ = map(first_);
  last_ = map(last_);
  sweep_entry_ = map(sweep_entry_);
  cold_first_ = map(cold_first_);
  cold_last_ = map(cold_last_);
  answer_first_ = map(answer_first_);
  answer_last_ = map(answer_last_);
  slab_ = std::move(slab);
  links_ = std::move(links);
  vacant_.clear();
  vacant_.shrink_to_fit();
  entries_.clear();
  for (std::int32_t s = 0; s < count; ++s) entries_.emplace(slab_[static_cast<std::size_t>(s)]->key, s);
}

// ---- Identities ---------------------------------------------------------------

std::shared_ptr<const TextIdentity> TextResidency::identity(const Spec& spec) {
  Spec g = stripping_paint(spec);
  std::size_t h = geometry_hash(g);
  if (auto it = identities_.find(h); it != identities_.end()) {
    std::vector<const TextIdentityToken*> candidates{it->second.first};
    if (it->second.rest) candidates.insert(candidates.end(), it->second.rest->begin(), it->second.rest->end());
    for (const TextIdentityToken* token : candidates) {
      ++visits_;
      auto live = identity_entries_.at(token).weak.lock();
      if (live && live->geometry == g) {
        touch_identity(token);
        return live;
      }
    }
  }
  maintenance_step();
  auto made = std::make_shared<const TextIdentity>(std::move(g), catalog_);
  const TextIdentityToken* token = made->token.get();
  identity_entries_.emplace(token, IdentityEntry{h, made, made->token, last_identity_, nullptr});
  if (last_identity_) identity_entries_.at(last_identity_).next = token;
  else first_identity_ = token;
  last_identity_ = token;
  auto [bucket, fresh] = identities_.try_emplace(h, IdentityBucket{token, std::nullopt});
  if (!fresh) {
    IdentityBucket& b = bucket->second;
    bool present = b.first == token || (b.rest && std::ranges::find(*b.rest, token) != b.rest->end());
    if (!present) {
      if (!b.rest) b.rest.emplace();
      b.rest->push_back(token);
    }
  }
  while (identity_entries_.size() > kIdentityLimit && first_identity_) drop_identity(first_identity_);
  return made;
}

std::shared_ptr<const TextIdentity> TextResidency::identity_matching(const std::uint8_t* request) {
  // The markup kind of a request is its byte 368.
  constexpr std::size_t kMarkupKind = 368;
  if (request == nullptr || request[kMarkupKind] != 0) return nullptr;
  platform::text::SpecDecoding decoded = platform::text::spec_from_request(request, false);
  if (decoded.spec.hyphens == 2 || !decoded.spec.strut) return nullptr;
  Spec g = stripping_paint(decoded.spec);
  auto it = identities_.find(geometry_hash(g));
  if (it == identities_.end()) return nullptr;
  std::vector<const TextIdentityToken*> candidates{it->second.first};
  if (it->second.rest) candidates.insert(candidates.end(), it->second.rest->begin(), it->second.rest->end());
  for (const TextIdentityToken* token : candidates) {
    ++visits_;
    auto live = identity_entries_.at(token).weak.lock();
    if (live && !live->geometry.text_kit_lines && live->geometry == g) {
      touch_identity(token);
      return live;
    }
  }
  return nullptr;
}

void TextResidency::touch_identity(const TextIdentityToken* token) {
  if (token == last_identity_) return;
  auto it = identity_entries_.find(token);
  if (it == identity_entries_.end()) return;
  IdentityEntry& e = it->second;
  if (e.previous) identity_entries_.at(e.previous).next = e.next;
  else first_identity_ = e.next;
  if (e.next) identity_entries_.at(e.next).previous = e.previous;
  e.previous = last_identity_;
  e.next = nullptr;
  identity_entries_.at(last_identity_).next = token;
  last_identity_ = token;
}

void TextResidency::drop_identity(const TextIdentityToken* token) {
  auto it = identity_entries_.find(token);
  if (it == identity_entries_.end()) return;
  ++visits_;
  IdentityEntry& e = it->second;
  if (sweep_identity_ == token) sweep_identity_ = e.next;
  if (e.previous) identity_entries_.at(e.previous).next = e.next;
  else first_identity_ = e.next;
  if (e.next) identity_entries_.at(e.next).previous = e.previous;
  else last_identity_ = e.previous;
  if (auto b = identities_.find(e.hash); b != identities_.end()) {
    IdentityBucket& bucket = b->second;
    if (bucket.first == token) {
      if (bucket.rest && !bucket.rest->empty()) {
        bucket.first = bucket.rest->front();
        bucket.rest->erase(bucket.rest->begin());
        if (bucket.rest->empty()) bucket.rest.reset();
      } else {
        identities_.erase(b);
      }
    } else if (bucket.rest) {
      std::erase(*bucket.rest, token);
      if (bucket.rest->empty()) bucket.rest.reset();
    }
  }
  identity_entries_.erase(it);
}

void TextResidency::drop_dead_identities() {
  for (const TextIdentityToken* token = first_identity_; token;) {
    const IdentityEntry& e = identity_entries_.at(token);
    const TextIdentityToken* next = e.next;
    if (e.weak.expired()) drop_identity(token);
    token = next;
  }
}

std::shared_ptr<TextParagraph> TextResidency::paragraph(const TextIdentity& identity, double width) {
  auto it = geometry_index_.find(TextGeometryKey{identity.token.get(), width_bits(width)});
  if (it == geometry_index_.end()) return nullptr;
  for (const TextEntryKey& key : it->second) {
    ++visits_;
    auto slot = entries_.find(key);
    if (slot == entries_.end()) continue;
    std::optional<TextValue> value = value_of(*slab_[static_cast<std::size_t>(slot->second)]);
    if (!value) continue;
    if (auto* p = std::get_if<std::shared_ptr<TextParagraph>>(&*value)) {
      std::shared_ptr<TextParagraph> found = *p;
      touch(slot->second);
      return found;
    }
  }
  return nullptr;
}

std::optional<TextScalarLines> TextResidency::scalar_lines(const TextIdentity& identity, double width) {
  auto value = lookup(TextScalarKey{identity.token, TextScalarKind::definite(width_bits(width))});
  if (!value) return std::nullopt;
  if (auto* s = std::get_if<std::shared_ptr<TextScalar>>(&*value); s && (*s)->lines) return (*s)->lines;
  return std::nullopt;
}

void TextResidency::keep_only(const TextParagraphKey& k) {
  auto it = cold_layouts_.find(k.shape.token.get());
  if (it == cold_layouts_.end()) return;
  std::vector<TextEntryKey> keys(it->second.begin(), it->second.end());
  for (const TextEntryKey& key : keys) {
    ++visits_;
    auto found = entries_.find(key);
    if (found == entries_.end()) continue;
    std::int32_t slot = found->second;
    if (const auto* s = std::get_if<TextShapeKey>(&key)) {
      if (!(*s->paint == *k.shape.paint)) drop_cold(slot);
      continue;
    }
    const auto* p = std::get_if<TextParagraphKey>(&key);
    if (p == nullptr) continue;
    if (*p->shape.paint == *k.shape.paint && p->width_bits == k.width_bits) continue;
    std::shared_ptr<TextParagraph> live;
    if (auto* weak = std::get_if<std::weak_ptr<TextParagraph>>(&slab_[static_cast<std::size_t>(slot)]->object))
      live = weak->lock();
    drop_cold(slot);
    if (!keeps_answers || !live || !live->shape) continue;
    TextEntryKey answer = TextScalarKey{live->shape->identity->token, TextScalarKind::definite(p->width_bits)};
    admit(answer, std::make_shared<TextScalar>(live->shape->identity, metrics_of(*live)));
    trim(0, &answer);
  }
}

void TextResidency::admit_minimum_width(const std::shared_ptr<const TextIdentity>& identity, double minimum) {
  TextEntryKey key = TextScalarKey{identity->token, {TextScalarCase::minimum_width, 0}};
  admit(key, std::make_shared<TextScalar>(identity, LoramMetrics{0, 0, 0}, minimum));
  trim(0, &key);
}

void TextResidency::admit_scalar(const std::shared_ptr<const TextIdentity>& identity, TextScalarKind kind,
                                 LoramMetrics metrics) {
  TextEntryKey key = TextScalarKey{identity->token, kind};
  admit(key, std::make_shared<TextScalar>(identity, metrics));
  trim(0, &key);
}

// ---- Observation --------------------------------------------------------------

std::optional<TextResidency::Charge> TextResidency::identity_charge(const TextIdentityToken* token) const {
  auto it = cold_sources_.find(token);
  if (it == cold_sources_.end()) return std::nullopt;
  return it->second;
}

std::optional<TextResidency::Charge> TextResidency::shape_charge(const TextShape* shape) const {
  auto it = cold_shapes_.find(shape);
  if (it == cold_shapes_.end()) return std::nullopt;
  return it->second;
}

TextResidencyStats TextResidency::stats() const {
  TextResidencyStats s;
  s.metadataEntries = static_cast<std::int64_t>(entries_.size());
  s.identityEntries = static_cast<std::int64_t>(identity_entries_.size());
  s.geometryEntries = static_cast<std::int64_t>(geometry_index_.size());
  s.maintenanceVisits = visits_;
  s.coldAdmissionBytes = owned_budget_ + opaque_budget_;
  s.coldEntries = cold_count_;
  for (const auto& e : slab_) {
    if (!e) continue;
    std::optional<TextValue> v = value_of(*e);
    if (!v) continue;
    if (std::holds_alternative<std::shared_ptr<TextParagraph>>(*v)) ++s.liveParagraphs;
    else if (std::holds_alternative<std::shared_ptr<TextShape>>(*v)) ++s.liveShapes;
    else ++s.scalarEntries;
  }
  s.identities = static_cast<std::int64_t>(identity_entries_.size());
  s.coldOwnedPayloadBytes = owned_budget_;
  s.coldCoreTextEstimateBytes = opaque_budget_;
  s.softTargetBytes = soft_target_;
  return s;
}

void TextResidency::check_consistency() const {
  std::size_t walked = 0;
  std::int32_t previous = -1;
  for (std::int32_t slot = first_; slot >= 0; slot = links_[static_cast<std::size_t>(slot)].next) {
    const auto& e = slab_[static_cast<std::size_t>(slot)];
    base::check(e.has_value(), "text residency: a free slot on the recency list");
    base::check(links_[static_cast<std::size_t>(slot)].previous == previous, "text residency: recency links");
    auto it = entries_.find(e->key);
    base::check(it != entries_.end() && it->second == slot, "text residency: key table");
    previous = slot;
    ++walked;
  }
  base::check(previous == last_ && walked == entries_.size(), "text residency: recency list length");
  std::int64_t cold = 0, shaped = 0;
  for (bool answer : {false, true}) {
    std::uint64_t stamp = 0;
    std::int32_t before = -1;
    for (std::int32_t slot = answer ? answer_first_ : cold_first_; slot >= 0;
         slot = links_[static_cast<std::size_t>(slot)].warmer) {
      const auto& e = slab_[static_cast<std::size_t>(slot)];
      base::check(e && e->cold && is_scalar(*e->cold) == answer, "text residency: cold list member");
      const Links& l = links_[static_cast<std::size_t>(slot)];
      base::check(l.colder == before && l.stamp > stamp, "text residency: cold list order");
      stamp = l.stamp;
      before = slot;
      ++cold;
      if (shape_held(*e->cold)) ++shaped;
    }
    base::check(before == (answer ? answer_last_ : cold_last_), "text residency: cold list tail");
  }
  base::check(cold == cold_count_ && shaped == shaped_count_, "text residency: cold counts");
}

}  // namespace front::inline_text
