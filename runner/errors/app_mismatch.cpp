#include "runner/errors/app_mismatch.h"

namespace runner {

AppMismatch app_mismatch_error(std::string_view plan_id, std::string_view host_id) {
  std::string plan(plan_id);
  std::string host(host_id);
  std::string fix = "the plan names " + plan + " and this binary's data source " + host +
                    ". If the plan is the application's own (baked from its app.json), the data source is wrong: "
                    "its application-identifier function (a copied sample keeps the sample's identifier) or the "
                    "script's appId export, its own or re-exported from shared code, must say " +
                    plan +
                    " or not be exported, so that app.json's identifier is taken. If the plan came from elsewhere "
                    "(another application's development server, an update or a link), the plan is the wrong one: "
                    "change nothing in the application.";
  return AppMismatch{std::move(plan), std::move(host), std::move(fix)};
}

void write_debug(base::DebugWriter& w, const AppMismatch& e) {
  w.begin_struct("AppMismatch").field("plan").text(e.plan).field("host").text(e.host).field("fix").text(e.fix).end_struct();
}

}  // namespace runner
