#include "data/storage/image_ops.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "data/documents/document_service.h"
#include "data/image/compress.h"
#include "data/image/transform.h"

#include <algorithm>
#include <vector>
#include "data/storage/storage.h"
#include "grants/checks.h"
#include "vorn/documents.h"
#include "vorn/fs.h"
#include "vorn/image_work.h"
#include "vorn/storage_limit.h"

namespace data::storage {
namespace {

constexpr std::uint64_t kSourceLimit = 67108864;

vorn::SysError plain(std::string_view op, std::string_view detail) { return vorn::subject_failure(op, detail); }

const rapidjson::Value* member(const rapidjson::Value& v, const char* key) {
  if (!v.IsObject()) return nullptr;
  auto it = v.FindMember(key);
  return it == v.MemberEnd() || it->value.IsNull() ? nullptr : &it->value;
}

std::shared_ptr<const std::string> options_of(const rapidjson::Value& args, std::initializer_list<const char*> keys) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  w.StartObject();
  for (const char* key : keys) {
    if (const auto* v = member(args, key)) {
      w.Key(key);
      v->Accept(w);
    }
  }
  w.EndObject();
  return std::make_shared<const std::string>(buffer.GetString(), buffer.GetSize());
}

}  // namespace

vorn::SysResult<ImageWorkOutcome> run_image_work(const grants::GrantTable& table, const vorn::AppDirectories* dirs,
                                                 std::uint64_t window, std::string_view source,
                                                 std::string_view destination, image::ImageJobRequest request) {
  const std::string op(request.operation());
  auto registry = vorn::ImageWorkRegistry::create(vorn::kCodecLimits);
  if (source.size() > 32768 || destination.size() > 32768) return std::unexpected(plain(op, "image path exceeds its bound"));
  auto allowed = [&](grants::RequestKind kind, std::string_view path) {
    return grants::grants_allow(table, grants::GrantRequest::named(kind, path));
  };
  if (!allowed(grants::RequestKind::FsRead, source)) return std::unexpected(vorn::SysError::denied("fs.read"));
  if (!allowed(grants::RequestKind::FsWrite, destination)) return std::unexpected(vorn::SysError::denied("fs.write"));
  if (!(source.starts_with("app:/") || source.starts_with("doc:/")) || !destination.starts_with("app:/"))
    return std::unexpected(plain(op, "needs an app:/ destination and an app:/ or doc: source"));
  if (!request.transform) {
    if (request.max_dimension < 1 || request.max_dimension > 16384 ||
        (request.has_max_bytes && (request.max_bytes < 1 || request.max_bytes > kSourceLimit)))
      return std::unexpected(plain(op, "invalid image dimensions or byte bound"));
  } else {
    request.has_max_bytes = true;
    request.max_bytes = kSourceLimit;
    request.max_dimension = 16384;
  }
  if (dirs == nullptr) return std::unexpected(plain(op, "app directories are not configured"));
  auto admitted = registry->start_work();
  if (!admitted) return std::unexpected(admitted.error());
  std::shared_ptr<vorn::ImageWork> work = *admitted;
  struct Release {
    std::shared_ptr<vorn::ImageWork> work;
    ~Release() { vorn::release_work(work); }
  } release{work};
  if (!work->mark_running()) return std::unexpected(plain(op, "work did not start"));
  vorn::Deadline deadline = vorn::deadline_after_ms(20000);
  if (auto t = vorn::check_trial(*work, op, deadline); !t) return std::unexpected(t.error());

  auto parent = vorn::open_parent(*dirs, destination);
  if (!parent) return std::unexpected(parent.error());
  auto staging = vorn::app_staging_dir(*dirs);
  if (!staging) return std::unexpected(staging.error());

  std::string bytes;
  if (source.starts_with("doc:/")) {
    documents::RegistryDocumentService service(window);
    vorn::StorageLimitScope limit(kSourceLimit);
    auto read = vorn::document_op(table, &service, vorn::FsOp::ReadFile, source, std::nullopt);
    if (!read) return std::unexpected(read.error());
    bytes = std::move(std::get<vorn::FsBytes>(*read).bytes);
  } else {
    auto fd = vorn::open_app_file_for_read(*dirs, table, source);
    if (!fd) return std::unexpected(fd.error());
    auto read = vorn::read_to_end_limited(std::move(*fd), kSourceLimit,
                                          [&] { return !vorn::check_trial(*work, op, deadline).has_value(); });
    if (!read) {
      if (read.error().message().ends_with(vorn::kByteLimitMessage))
        return std::unexpected(plain(op, "too-large: the source is over 64 MiB"));
      if (work->state() != vorn::ImageWorkState::Abandoned && vorn::deadline_passed(deadline))
        return std::unexpected(plain(op, "timeout: the source read ran past the trial deadline"));
      return std::unexpected(read.error());
    }
    bytes = std::move(*read);
  }
  if (auto t = vorn::check_trial(*work, op, deadline); !t) return std::unexpected(t.error());

  image::ImageTrial trial;
  trial.checkpoint = [&]() -> std::optional<std::string> {
    auto t = vorn::check_trial(*work, op, deadline);
    if (t) return std::nullopt;
    return t.error().text();
  };
  trial.deadline_passed = [&] { return vorn::deadline_passed(deadline); };
  std::optional<std::string> report, extension;
  auto outcome = [&]() -> std::expected<image::CodecOutcome, std::string> {
    if (!request.transform) return image::run_compress(request, bytes, trial);
    auto t = image::run_transform(request, bytes, trial);
    if (!t) return std::unexpected(t.error());
    report = std::move(t->report);
    extension = std::move(t->extension);
    return image::CodecOutcome{std::move(t->bytes), t->width, t->height};
  }();
  bytes.clear();
  bytes.shrink_to_fit();
  if (!outcome) return std::unexpected(vorn::clip_error_text(vorn::SysError::failed(outcome.error())));
  std::uint64_t bound = request.has_max_bytes ? request.max_bytes : kSourceLimit;
  if (outcome->width < 1 || outcome->width > request.max_dimension || outcome->height < 1 ||
      outcome->height > request.max_dimension ||
      static_cast<std::uint64_t>(outcome->width) * outcome->height > 67108864 || outcome->bytes.size() > bound)
    return std::unexpected(plain(op, "codec exceeded its output contract"));
  std::string published(destination);
  if (request.transform && extension) {
    std::string_view leaf = destination.substr(destination.find_last_of('/') + 1);
    if (!vorn::name_has_dot(leaf)) {
      published += "." + *extension;
      if (!allowed(grants::RequestKind::FsWrite, published)) return std::unexpected(vorn::SysError::denied("fs.write"));
    }
  }
  if (!vorn::publish_before(*work, deadline)) return std::unexpected(plain(op, "abandoned before publication"));
  auto staged = vorn::begin_staged_write(*dirs, table, published, staging->get());
  if (!staged) return std::unexpected(staged.error());
  if (auto w = vorn::write_staged(*staged, outcome->bytes); !w) return std::unexpected(w.error());
  if (auto p = vorn::publish_staged(*staged); !p) return std::unexpected(p.error());
  ImageWorkOutcome result{request.transform ? std::optional<std::string>(published) : std::nullopt, outcome->bytes.size(),
                          outcome->width, outcome->height, report};
  work->settle(vorn::ImageResult{});
  return result;
}

std::expected<std::string, std::string> image_storage_op(const grants::GrantTable& table,
                                                         const vorn::AppDirectories* dirs, std::uint64_t window,
                                                         bool transform, const rapidjson::Value& args) {
  auto path = string_arg(args, "path");
  if (!path) return std::unexpected(path.error());
  auto destination = string_arg(args, "destination");
  if (!destination) return std::unexpected(destination.error());
  image::ImageJobRequest request;
  request.transform = transform;
  if (transform) {
    request.options_json = options_of(args, {"rotate", "flip", "crop", "resizeWidth", "resizeHeight", "resizeQuality",
                                             "type", "quality", "metadata"});
  } else {
    const auto* dim = member(args, "maxDimension");
    if (dim == nullptr || !dim->IsNumber()) return std::unexpected("storage: maxDimension must be a number");
    const auto* max_bytes = member(args, "maxBytes");
    if (max_bytes && !max_bytes->IsNumber()) return std::unexpected("storage: maxBytes must be a number");
    const auto* quality = member(args, "quality");
    if (quality && !quality->IsNumber()) return std::unexpected("storage: quality must be a number");
    auto settings = image::check_compress_settings(max_bytes != nullptr, max_bytes ? max_bytes->GetDouble() : 0,
                                                   quality != nullptr, quality ? quality->GetDouble() : 0,
                                                   dim->GetDouble());
    if (!settings) return std::unexpected(settings.error());
    const auto* type = member(args, "type");
    if (type) {
      if (!type->IsString()) return std::unexpected("storage: type must be a string");
      std::string_view t(type->GetString(), type->GetStringLength());
      if (t == "image/png")
        request.output_kind = 1;
      else if (t != "image/jpeg")
        return std::unexpected(image::image_error_text("compressImage", "invalid", "type must be image/jpeg or image/png"));
    }
    request.has_max_bytes = settings->has_max_bytes;
    request.max_bytes = settings->max_bytes;
    request.max_dimension = settings->max_dimension;
    request.options_json = options_of(args, {"rotate", "flip", "crop", "quality"});
  }
  auto outcome = run_image_work(table, dirs, window, *path, *destination, request);
  if (!outcome) return std::unexpected(outcome.error().text());
  if (transform) {
    rapidjson::Document report;
    report.Parse(outcome->report.value_or("{}").c_str());
    if (report.HasParseError() || !report.IsObject())
      return std::unexpected(std::string("transformImage: the codec's report: not a JSON object"));
    auto& alloc = report.GetAllocator();
    std::string published = outcome->path.value_or(std::string(*destination));
    auto set = [&](const char* key, rapidjson::Value value) {
      if (report.HasMember(key)) report.RemoveMember(key);
      report.AddMember(rapidjson::Value(key, alloc), value, alloc);
    };
    set("path", rapidjson::Value(published.c_str(), static_cast<rapidjson::SizeType>(published.size()), alloc));
    set("size", rapidjson::Value(static_cast<std::uint64_t>(outcome->size)));
    set("width", rapidjson::Value(outcome->width));
    set("height", rapidjson::Value(outcome->height));
    // Keys in ascending byte order, as every reply writes them.
    std::vector<std::pair<std::string, const rapidjson::Value*>> members;
    for (auto& m : report.GetObject()) members.emplace_back(std::string(m.name.GetString(), m.name.GetStringLength()), &m.value);
    std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    rapidjson::StringBuffer sorted;
    rapidjson::Writer<rapidjson::StringBuffer> sw(sorted);
    sw.StartObject();
    for (auto& [key, value] : members) {
      sw.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
      value->Accept(sw);
    }
    sw.EndObject();
    return std::string(sorted.GetString(), sorted.GetSize());
  }
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  w.StartObject();
  w.Key("height");
  w.Uint(outcome->height);
  w.Key("path");
  std::string published = outcome->path.value_or(std::string(*destination));
  w.String(published.data(), static_cast<rapidjson::SizeType>(published.size()));
  w.Key("size");
  w.Uint64(outcome->size);
  w.Key("type");
  w.String(request.output_kind == 1 ? "image/png" : "image/jpeg");
  w.Key("width");
  w.Uint(outcome->width);
  w.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace data::storage
