#pragma once
// A /metrics answer as a Prometheus client reads it: Debian's python3-prometheus-client parser
// (under /usr/bin/python3, whose modules those are), not our own reading of our own text.
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "support/run.h"

namespace server_test {

struct MetricSample {
  std::string name;
  std::map<std::string, std::string> labels;
  double value = 0;
};

struct ParsedMetrics {
  std::map<std::string, std::string> types;  // family name -> "counter", "gauge", "histogram"
  std::vector<MetricSample> samples;

  // The samples of `name` whose labels include `labels`.
  std::vector<MetricSample> Find(const std::string& name, const std::map<std::string, std::string>& labels = {}) const {
    std::vector<MetricSample> out;
    for (const MetricSample& s : samples) {
      if (s.name != name) continue;
      bool match = true;
      for (const auto& [k, v] : labels) {
        const auto it = s.labels.find(k);
        match = match && it != s.labels.end() && it->second == v;
      }
      if (match) out.push_back(s);
    }
    return out;
  }
  // The one sample of `name` with exactly `labels`; nothing when there is none.
  std::optional<double> Value(const std::string& name, const std::map<std::string, std::string>& labels = {}) const {
    for (const MetricSample& s : samples)
      if (s.name == name && s.labels == labels) return s.value;
    return std::nullopt;
  }
};

inline constexpr const char* kNoPrometheusParser =
    "/usr/bin/python3 has no prometheus_client (scripts/install-deps installs python3-prometheus-client)";

inline bool HavePrometheusParser() {
  return test_support::Run("/usr/bin/python3", {"-c", "import prometheus_client.parser"}).code == 0;
}

// Parses `text`; `error` holds the parser's complaint when it refuses the text.
inline std::optional<ParsedMetrics> ParseMetrics(const std::string& text, std::string& error) {
  static const char* kScript = R"(
import json, sys
from prometheus_client.parser import text_string_to_metric_families
text = sys.stdin.buffer.read().decode("utf-8")
out = {"types": {}, "samples": []}
try:
    for family in text_string_to_metric_families(text):
        out["types"][family.name] = family.type
        for s in family.samples:
            out["samples"].append([s.name, s.labels, s.value])
except Exception as e:
    print(json.dumps({"error": repr(e)}))
    sys.exit(0)
print(json.dumps(out))
)";
  test_support::RunOptions o;
  o.input = text;
  o.errorsIntoOutput = true;
  const std::string printed = test_support::Run("/usr/bin/python3", {"-c", kScript}, o).out;
  const auto j = nlohmann::json::parse(printed, nullptr, false);
  if (!j.is_object()) {
    error = "the parser printed: " + printed;
    return std::nullopt;
  }
  if (j.contains("error")) {
    error = j["error"].get<std::string>();
    return std::nullopt;
  }
  ParsedMetrics m;
  for (const auto& [name, type] : j["types"].items()) m.types[name] = type.get<std::string>();
  for (const auto& s : j["samples"])
    m.samples.push_back({s[0].get<std::string>(), s[1].get<std::map<std::string, std::string>>(), s[2].get<double>()});
  return m;
}

}  // namespace server_test
