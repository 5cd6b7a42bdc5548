#pragma once
// The documents call: one JSON request from the front end naming one of nine
// operations on the app's documents ("openDocument", "mintDocument",
// "keepDocument", "keptDocuments", "keptResolved", "keptRecents",
// "forgetDocuments", "documentPermission", "documentFolder"), run on the
// document registry and the app's kept-documents store, answered as JSON text.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace data::documents {

// What the call needs of the runtime that asks.
struct DocumentsCallContext {
  // The key of the app's kept store: the platform app identifier, else the
  // app's storage identity.
  std::string app;
  // The app's declared grants text; a "doc.keep" line lets it keep documents.
  std::string grants_text;
  // The app's data directory (absolute); the kept file sits in its parent.
  std::optional<std::string> data_directory;
  // Whether the app's grants allow a capability on a path prefix; none: no.
  std::function<bool(std::string_view capability, std::string_view prefix)> granted;
  // Wakes the runtime's shared watch "doc-watch:doc:/" (the kept list changed).
  std::function<void()> wake_document_watch;
};

// The reply text, or nothing when `op` names no documents operation.
std::optional<std::string> run_documents_operation(std::optional<std::string_view> op, std::string_view request,
                                                   const DocumentsCallContext& context);

// The strings of the request's "recent" array, in order.
std::vector<std::string> read_recent_list(std::string_view request);

// Whether the grants text holds a "doc.keep" line.
bool grants_keep_documents(std::string_view grants_text);

}  // namespace data::documents
