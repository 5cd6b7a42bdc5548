#include "host/svg-file/import.h"

#include <fmt/format.h>

#include "host/svg-file/lower.h"
#include "kernel/svg/style_text.h"

namespace svg_file {
namespace {

std::unexpected<SvgImportError> fail(std::string message, std::uint64_t line) {
  return std::unexpected(SvgImportError{std::move(message), line});
}

}  // namespace

std::expected<ImportedSvg, SvgImportError> import_svg(std::string_view bytes) {
  // The style parser reads filter and clip-path texts through these readers.
  kernel::svg::install_svg_style_readers();
  while (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  auto read = read_xml(bytes);
  if (!read) return std::unexpected(read.error());
  const std::vector<XmlEvent>& events = *read;
  if (events.empty()) return fail("no `<svg>` element", 1);

  LoweringContext ctx;
  // Style sheets first: every rule applies to the whole file.
  for (std::size_t i = 0; i < events.size(); ++i) {
    const auto* s = std::get_if<StartElement>(&events[i]);
    if (!s || s->self_closing || (s->name != "style" && s->name != "svg:style")) continue;
    std::string sheet;
    for (std::size_t j = i + 1; j < events.size(); ++j) {
      const auto* text = std::get_if<CharacterData>(&events[j]);
      if (!text) break;
      sheet += text->text;
    }
    auto not_taken = ctx.sheets.add_style_sheet(sheet, s->line);
    if (!not_taken) return std::unexpected(not_taken.error());
    for (const std::string& selector : *not_taken)
      ctx.notice(fmt::format(
          "the stylesheet's `{}` is not read: an SVG image takes type, class and id selectors with no combinators", selector));
  }

  std::size_t root = events.size();
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (std::holds_alternative<CharacterData>(events[i])) continue;
    if (const auto* end = std::get_if<EndElement>(&events[i])) return fail("an end tag at the root", end->line);
    const auto& start = std::get<StartElement>(events[i]);
    if (root != events.size()) return fail("a second root element", start.line);
    root = i;
    i = skip_element(events, i) - 1;
  }
  if (root == events.size()) return fail("no `<svg>` element", 1);
  const auto& root_start = std::get<StartElement>(events[root]);
  if (local_name(root_start.name) != "svg")
    return fail(fmt::format("the root element is `<{}>`, not `<svg>`", root_start.name), root_start.line);

  ImportedSvg out;
  out.size = read_root_size(root_start.attributes);
  std::size_t index = root;
  auto lowered = lower_element(ctx, events, index, std::nullopt, 1, 400);
  if (!lowered) return std::unexpected(lowered.error());
  if (!*lowered) return fail("no `<svg>` element", root_start.line);
  out.svg = (*lowered)->id;

  out.root = ctx.next_id++;
  ImportOp view;
  view.kind = ImportOpKind::CreateView;
  view.id = out.root;
  view.node_kind = NodeKind::View;
  ctx.ops.push_back(std::move(view));
  ImportOp children;
  children.kind = ImportOpKind::SetChildren;
  children.id = out.root;
  children.children = {out.svg};
  ctx.ops.push_back(std::move(children));
  ImportOp attach;
  attach.kind = ImportOpKind::AttachRoot;
  attach.id = out.root;
  ctx.ops.push_back(std::move(attach));

  out.ops = std::move(ctx.ops);
  out.notices = std::move(ctx.notices);
  out.families = std::move(ctx.families);
  out.has_text = ctx.has_text;
  return out;
}

}  // namespace svg_file
