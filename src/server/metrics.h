#pragma once
// What one server process has done since it started, in the Prometheus text exposition format
// (version 0.0.4) that GET /metrics answers: requests by endpoint and outcome, their latency,
// payouts by feature, refusals by reason. The gauges (database pool, request threads, sessions)
// are read at each scrape by the caller and handed in.
//
// Every label value comes from the server's own code (endpoint names, outcomes, reasons, features),
// never from a request as it came, so the series stay few whatever clients send.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// The exposition text, one metric family at a time. Values are written so that the format's
// readers take them back exactly: whole counts as integers, the rest in the shortest form that
// reads back as the same double.
class MetricsText {
 public:
  using Labels = std::vector<std::pair<std::string, std::string>>;

  // Starts a family: its HELP and TYPE lines ("counter", "gauge", "histogram").
  void Family(const std::string& name, const char* type, const std::string& help);
  void Sample(const std::string& name, const Labels& labels, double value);
  void Sample(const std::string& name, const Labels& labels, int64_t value);
  const std::string& Text() const { return _text; }

  // A label value as the format writes it: backslash, double quote and line feed escaped.
  static std::string EscapeLabel(const std::string& value);
  static std::string Number(double value);

 private:
  void Begin(const std::string& name, const Labels& labels);
  std::string _text;
};

class ServerMetrics {
 public:
  // The upper bounds of the latency buckets, in seconds.
  static const std::vector<double>& LatencyBuckets();

  void CountRequest(const std::string& endpoint, const std::string& outcome, double seconds);
  void CountRefusal(const std::string& reason, int64_t times = 1);
  // One payout made (not a repeat of one): `amount` in ten-thousandths of a yuan.
  void CountPayout(const std::string& feature, int64_t amount);

  // The counters and histograms, appended to `out`; the refusals with `moreRefusals` (those the
  // listener counts itself) added in.
  void Write(MetricsText& out, const std::map<std::string, int64_t>& moreRefusals = {}) const;

 private:
  struct Latency {
    std::vector<int64_t> buckets;  // not cumulative: the requests that fell in each
    double sum = 0;
    int64_t count = 0;
  };
  struct Payouts {
    int64_t count = 0;
    int64_t amount = 0;
  };
  mutable std::mutex _mutex;
  std::map<std::pair<std::string, std::string>, int64_t> _requests;  // (endpoint, outcome)
  std::map<std::string, Latency> _latency;                           // by endpoint
  std::map<std::string, int64_t> _refusals;
  std::map<std::string, Payouts> _payouts;  // by feature
};
