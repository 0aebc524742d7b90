#include "server/metrics.h"

#include <charconv>
#include <cmath>

#include "core/util/money.h"

void MetricsText::Family(const std::string& name, const char* type, const std::string& help) {
  // HELP text escapes backslash and line feed (a quote stands as it is).
  std::string h;
  for (char c : help) {
    if (c == '\\') h += "\\\\";
    else if (c == '\n') h += "\\n";
    else h += c;
  }
  _text += "# HELP " + name + " " + h + "\n# TYPE " + name + " " + type + "\n";
}

std::string MetricsText::EscapeLabel(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (c == '\\') out += "\\\\";
    else if (c == '"') out += "\\\"";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

std::string MetricsText::Number(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general);
  return ec == std::errc() ? std::string(buf, end) : "NaN";
}

void MetricsText::Begin(const std::string& name, const Labels& labels) {
  _text += name;
  if (!labels.empty()) {
    _text += '{';
    for (size_t i = 0; i < labels.size(); ++i) {
      if (i > 0) _text += ',';
      _text += labels[i].first + "=\"" + EscapeLabel(labels[i].second) + "\"";
    }
    _text += '}';
  }
  _text += ' ';
}

void MetricsText::Sample(const std::string& name, const Labels& labels, double value) {
  Begin(name, labels);
  _text += Number(value) + "\n";
}

void MetricsText::Sample(const std::string& name, const Labels& labels, int64_t value) {
  Begin(name, labels);
  _text += std::to_string(value) + "\n";
}

const std::vector<double>& ServerMetrics::LatencyBuckets() {
  // From a count on a quiet SQLite store (a fraction of a millisecond) to a request that waited
  // out the database's busy time-out (seconds).
  static const std::vector<double> buckets = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                              0.1,    0.25,  0.5,    1,     2.5,  5,     10};
  return buckets;
}

void ServerMetrics::CountRequest(const std::string& endpoint, const std::string& outcome, double seconds) {
  const std::vector<double>& bounds = LatencyBuckets();
  size_t bucket = 0;
  while (bucket < bounds.size() && seconds > bounds[bucket]) ++bucket;  // bounds.size(): only +Inf holds it
  std::lock_guard lock(_mutex);
  ++_requests[{endpoint, outcome}];
  Latency& l = _latency[endpoint];
  if (l.buckets.empty()) l.buckets.assign(bounds.size() + 1, 0);
  ++l.buckets[bucket];
  l.sum += seconds;
  ++l.count;
}

void ServerMetrics::CountRefusal(const std::string& reason, int64_t times) {
  std::lock_guard lock(_mutex);
  _refusals[reason] += times;
}

void ServerMetrics::CountPayout(const std::string& feature, int64_t amount) {
  std::lock_guard lock(_mutex);
  Payouts& p = _payouts[feature];
  ++p.count;
  p.amount += amount;
}

void ServerMetrics::Write(MetricsText& out, const std::map<std::string, int64_t>& moreRefusals) const {
  std::lock_guard lock(_mutex);
  out.Family("dumpling_requests_total", "counter", "Requests answered, by endpoint and outcome.");
  for (const auto& [key, n] : _requests)
    out.Sample("dumpling_requests_total", {{"endpoint", key.first}, {"outcome", key.second}}, n);

  out.Family("dumpling_request_duration_seconds", "histogram",
             "Time from taking a request to having its answer ready, by endpoint.");
  const std::vector<double>& bounds = LatencyBuckets();
  for (const auto& [endpoint, l] : _latency) {
    int64_t cumulative = 0;
    for (size_t i = 0; i < l.buckets.size(); ++i) {
      cumulative += l.buckets[i];
      const std::string le = i < bounds.size() ? MetricsText::Number(bounds[i]) : "+Inf";
      out.Sample("dumpling_request_duration_seconds_bucket", {{"endpoint", endpoint}, {"le", le}}, cumulative);
    }
    out.Sample("dumpling_request_duration_seconds_sum", {{"endpoint", endpoint}}, l.sum);
    out.Sample("dumpling_request_duration_seconds_count", {{"endpoint", endpoint}}, l.count);
  }

  std::map<std::string, int64_t> refusals = _refusals;
  for (const auto& [reason, n] : moreRefusals) refusals[reason] += n;
  out.Family("dumpling_refusals_total", "counter",
             "Requests and connections refused or cut, by reason (the outcome's reason, or the listener's).");
  for (const auto& [reason, n] : refusals) out.Sample("dumpling_refusals_total", {{"reason", reason}}, n);

  out.Family("dumpling_payouts_total", "counter", "Payouts made (a repeated id is not one), by feature.");
  for (const auto& [feature, p] : _payouts) out.Sample("dumpling_payouts_total", {{"feature", feature}}, p.count);
  out.Family("dumpling_payout_yuan_total", "counter", "Yuan paid out, by feature.");
  for (const auto& [feature, p] : _payouts)
    out.Sample("dumpling_payout_yuan_total", {{"feature", feature}}, static_cast<double>(p.amount) / static_cast<double>(MoneyUnits::kPerYuan));
}
