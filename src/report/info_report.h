// What a model or drawing holds, read without opening it: the report
// `info` prints and the MCP `info` tool returns.
#pragma once

#include <string>

#include "platform/result.h"

namespace qv {

struct InfoReport {
  std::string text;   // what `info` prints: the text report, or with `json` the JSON object
  std::string error;  // not empty: the model has a fault the page cannot open
};

// The report of a local file, or the message that follows "info failed: ".
// `millimetres`: the file's numbers read as millimetres (`--unit mm`).
Result<InfoReport> info_report(const std::string& source, bool json, bool millimetres = false);

}  // namespace qv
