// The run's result as JSON.
#include "app/run_result.h"

#include "app/json_text.h"
#include "app/preview.h"

namespace talsift {

std::string RunResultJson(const RunResult& r) {
  std::string json = "{";
  AddJsonField(json, "processed", std::to_string(r.counters.processed_count));
  AddJsonField(json, "saved", std::to_string(r.counters.saved_count));
  if (r.keep_list) AddJsonField(json, "kept_by_list", std::to_string(r.reasons.kept_by_list));
  AddJsonField(json, "oper_new_before", r.oper_new_before ? std::to_string(*r.oper_new_before) : "null");
  AddJsonField(json, "reasons", ReasonsJson(r.reasons.records));
  if (r.stopped) AddJsonField(json, "stopped", JsonString(*r.stopped));
  // A stop without its line would be a fault of the run; its exit code
  // still tells it.
  if (r.stopped || r.exit_code != kExitDone) AddJsonField(json, "exit_code", std::to_string(r.exit_code));
  json += '}';
  return json;
}

}  // namespace talsift
