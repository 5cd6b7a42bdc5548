#pragma once
// The document service the file system asks for "doc:/" paths: the
// registry's resolution, seen from one window.
#include <cstdint>

#include "vorn/documents.h"

namespace data::documents {

class RegistryDocumentService final : public vorn::DocumentService {
 public:
  explicit RegistryDocumentService(std::uint64_t window) : window_(window) {}
  vorn::SysResult<vorn::DocumentTarget> resolve(std::string_view path) const override;
  std::uint64_t window() const { return window_; }

 private:
  std::uint64_t window_;
};

}  // namespace data::documents
