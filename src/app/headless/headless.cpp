#include "app/headless/headless.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>

#include "app/game_session.h"
#include "app/headless/headless_bot.h"
#include "app/headless/headless_host.h"
#include "app/headless/save_trace.h"
#include "player/data_manager.h"
#include "ui/startup/start_page.h"
#include "core/util/money.h"
#include "core/util/utils.h"
#include "engine/data_dir.h"
#include "engine/hit_test.h"
#include "engine/label.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/scene.h"
#include "engine/widgets.h"

namespace {

// A command line or script line that is not well formed, as opposed to a game that failed a check.
constexpr int kUsageError = 2;

constexpr const char* kNoRecord = "the player record is not loaded yet: the start scene has not got that far";

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

std::vector<std::string> Words(const std::string& line, size_t max) {
  std::vector<std::string> out;
  std::istringstream in(line);
  std::string w;
  while (out.size() + 1 < max && in >> w) out.push_back(w);
  std::string rest;
  std::getline(in, rest);
  rest = Trim(rest);
  if (!rest.empty()) out.push_back(rest);
  return out;
}

std::string FormatVec(engine::Vec3 v) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f)", v.x, v.y, v.z);
  return buf;
}

// Walks "a.b.0.c" (or a.b[0].c) into a JSON value.
const engine::OrderedJson* Walk(const engine::OrderedJson& root, const std::string& path) {
  const engine::OrderedJson* at = &root;
  std::string p = path;
  for (char& c : p)
    if (c == '[' || c == ']') c = '.';
  std::istringstream in(p);
  std::string step;
  while (std::getline(in, step, '.')) {
    if (step.empty()) continue;
    if (at->is_object()) {
      auto it = at->find(step);
      if (it == at->end()) return nullptr;
      at = &*it;
    } else if (at->is_array()) {
      char* end = nullptr;
      const long i = std::strtol(step.c_str(), &end, 10);
      if (*end || i < 0 || static_cast<size_t>(i) >= at->size()) return nullptr;
      at = &(*at)[static_cast<size_t>(i)];
    } else {
      return nullptr;
    }
  }
  return at;
}

bool Compare(const engine::OrderedJson& found, const std::string& op, const std::string& wanted) {
  char* end = nullptr;
  const double w = std::strtod(wanted.c_str(), &end);
  const bool wantedNumber = !wanted.empty() && *end == '\0';
  if (found.is_number() && wantedNumber) {
    const double f = found.get<double>();
    if (op == "==") return f == w;
    if (op == "!=") return f != w;
    if (op == ">=") return f >= w;
    if (op == "<=") return f <= w;
    if (op == ">") return f > w;
    if (op == "<") return f < w;
    return false;
  }
  std::string text = found.is_string() ? found.get<std::string>() : found.dump();
  std::string want = wanted;
  if (want.size() >= 2 && want.front() == '"' && want.back() == '"') want = want.substr(1, want.size() - 2);
  if (op == "==") return text == want;
  if (op == "!=") return text != want;
  return false;
}

class HeadlessRun {
 public:
  explicit HeadlessRun(const HeadlessOptions& o)
      : _o(o), _dt(1.0f / static_cast<float>(o.fps)), _host(o.hostAdverts) {}

  int Run() {
    if (_o.seed) engine::Random::Seed(*_o.seed);
    engine::Clock::Set(_o.clock ? *_o.clock : engine::Clock::Now());
    engine::Log::StartCapture();
    std::optional<SaveTrace> trace;
    if (!_o.saveTrace.empty()) {
      trace.emplace(_o.saveTrace);
      if (!trace->Ok()) {
        std::cout << "error: --save-trace: " << trace->Error() << "\n";
        return kUsageError;
      }
      _trace = &*trace;
    }
    std::string dataDir = _o.dataDir;
    std::filesystem::path temp;
    if (dataDir.empty()) {
      std::string error;
      temp = engine::DataDirectory::MakeTemporary("dumpling-headless-", error);
      if (temp.empty()) {
        std::cout << "error: no data directory for the run: " << error << "\n";
        return 1;
      }
      dataDir = temp.string();
    }

    int code = 0;
    {
      GameSession session(dataDir, &_host,
                          temp.empty() ? engine::StoreDurability::Kept : engine::StoreDurability::Throwaway);
      _session = &session;
      if (!session.Start(true)) {
        std::cout << "error: the game did not start\n";
        code = 1;
      } else {
        PassStartScene();
        Started();
        if (!_o.scriptPath.empty()) code = RunScript();
        if (code == 0 && _o.forSeconds > 0) Step(FramesFor(_o.forSeconds));
        Accumulate();
        PrintSummary();
        if (_o.onFinished && !_o.onFinished(session) && code == 0) code = 1;
      }
      _session = nullptr;
    }
    _trace = nullptr;
    trace.reset();
    if (!temp.empty()) std::filesystem::remove_all(temp);
    if (_o.reportIo) PrintIoReport();
    return code;
  }

 private:
  int64_t FramesFor(double seconds) const { return std::llround(seconds * _o.fps); }

  // The start scene runs on its own before the script's first line (and after a restart): its
  // frames are not the script's and do not count in the summary. Where it stops for the player
  // (a tip), the script goes on from there and may act in the start scene.
  void PassStartScene() {
    _baselined = false;
    switch (_session->RunStartFlow(_dt)) {
      case GameSession::StartOutcome::MainScene:
        break;
      case GameSession::StartOutcome::WaitsForPlayer: {
        const StartPage* page = _session->Page();
        std::cout << "start: the start scene waits for the player: "
                  << (page == nullptr                                        ? std::string()
                      : page->TipShowing() && page->Tips != nullptr          ? page->Tips->text()
                      : page->FormShowing()                                  ? std::string("the real-name form")
                                                                             : std::string())
                  << std::endl;
        break;
      }
      case GameSession::StartOutcome::TimeUp:
        std::cout << "start: the main scene did not come; the script starts in the start scene" << std::endl;
        break;
    }
    if (RecordLoaded()) Baseline();
  }

  bool RecordLoaded() const { return _session->Data() != nullptr && _session->Data()->PlayerData() != nullptr; }

  void Step(int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
      _session->GetEngine()->Tick(_dt);
      // What this frame sent is answered before the next one: the same run however fast the
      // server is.
      _session->AwaitAnswers();
      if (!_baselined && RecordLoaded()) Baseline();
      ++_frames;
      if (_o.botCollect) HeadlessBot::Collect();
      if (_o.botClean) HeadlessBot::Clean();
      if (_trace) {
        if (!_traceStarted) Started();
        _trace->FrameDone(_frames, engine::Clock::Now().Ticks());
      }
    }
  }

  // Tells the trace the game is up once the record is there (a start flow may load it a few
  // frames in).
  void Started() {
    _traceStarted = false;
    if (!_trace) return;
    DataManager* data = _session->Data();
    if (data == nullptr || data->PlayerData() == nullptr) return;
    _trace->Started(!data->PlayerData()->IsNewPlayer);
    _traceStarted = true;
  }

  // What the run cost the machine, from the kernel's counters of this process: bytes handed to
  // write calls and bytes that reached the storage layer, and the peak resident memory.
  static void PrintIoReport() {
    std::ifstream io("/proc/self/io");
    long long rchar = -1, wchar = -1, readBytes = -1, writeBytes = -1;
    std::string key;
    long long value = 0;
    while (io >> key >> value) {
      if (key == "rchar:") rchar = value;
      else if (key == "wchar:") wchar = value;
      else if (key == "read_bytes:") readBytes = value;
      else if (key == "write_bytes:") writeBytes = value;
    }
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    std::cout << "report: wchar " << wchar << " B, write_bytes " << writeBytes << " B, rchar " << rchar
              << " B, read_bytes " << readBytes << " B, peak RSS " << usage.ru_maxrss << " KB" << std::endl;
  }

  void Baseline() {
    _baselined = true;
    const PlayerData& p = *_session->Data()->PlayerData();
    _startGold = p.Gold;
    _startMoney = p.Money;
    _startExp = p.TotalExp();
  }

  // Gains of this session segment, kept across restarts.
  void Accumulate() {
    if (!_baselined || !RecordLoaded()) return;
    const PlayerData& p = *_session->Data()->PlayerData();
    _gold += p.Gold - _startGold;
    _money += p.Money - _startMoney;
    _served += p.TotalExp() - _startExp;
    _level = p.PlayerLevel;
  }

  void PrintSummary() {
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "summary: game time %.1f s, frames %lld, customers served %lld, coins %+lld, cash %s%s yuan, level %d",
                  static_cast<double>(_frames) / _o.fps, static_cast<long long>(_frames), static_cast<long long>(_served),
                  static_cast<long long>(_gold), _money < 0 ? "" : "+", MoneyUnits::YuanText(_money).c_str(), _level);
    std::cout << buf << std::endl;
  }

  int RunScript() {
    std::ifstream file;
    std::istream* in = &std::cin;
    if (_o.scriptPath != "-") {
      file.open(_o.scriptPath);
      if (!file) {
        std::cout << "error: cannot read script " << _o.scriptPath << "\n";
        return kUsageError;
      }
      in = &file;
    }
    std::string line;
    int number = 0;
    while (std::getline(*in, line)) {
      ++number;
      line = Trim(line);
      if (line.empty() || line[0] == '#') continue;
      std::string error;
      _malformed = false;
      if (!Exec(line, error)) {
        std::cout << "script line " << number << ": " << line << "\n  " << error << std::endl;
        return _malformed ? kUsageError : 1;
      }
    }
    // A folder or a failing disk reads as no lines at all: that is not a script that passed.
    if (in->bad()) {
      std::cout << "error: cannot read script " << _o.scriptPath << "\n";
      return kUsageError;
    }
    return 0;
  }

  bool Exec(const std::string& line, std::string& error) {
    const auto w = Words(line, 8);
    const std::string& cmd = w[0];
    if (cmd == "wait" && w.size() == 2) {
      auto d = ParseDuration(w[1]);
      if (!d) return Malformed(error, std::string("wait wants a duration such as 5s, 2m, 1h or 1d, at most ") + kMaxDurationText);
      Step(FramesFor(*d));
      return true;
    }
    if (cmd == "frames" && w.size() == 2) {
      char* end = nullptr;
      const long long n = std::strtoll(w[1].c_str(), &end, 10);
      if (w[1].empty() || *end || n < 0 || n > FramesFor(kMaxDurationSeconds))
        return Malformed(error, "frames wants a count of at most " + std::to_string(FramesFor(kMaxDurationSeconds)));
      Step(n);
      return true;
    }
    if (cmd == "tap" && w.size() == 2) return Tap(w[1], error);
    if (cmd == "double-tap" && w.size() == 2) return DoubleTap(w[1], error);
    if (cmd == "tap-all" && w.size() == 2) return TapAll(w[1], error);
    if (cmd == "type") {
      // The text is the rest of the line, blanks and all.
      const auto t = Words(line, 3);
      if (t.size() != 3) return Malformed(error, "type wants PATH and the text");
      return Type(t[1], t[2], error);
    }
    if (cmd == "clock") {
      auto t = engine::ParseDateTime(Trim(line.substr(5)));
      if (!t) return Malformed(error, "clock wants yyyy-MM-dd HH:mm:ss");
      engine::Clock::Set(*t);
      return true;
    }
    if (cmd == "restart" && w.size() == 1) {
      Accumulate();
      _session->Stop();
      if (!_session->Start(true)) return Fail(error, "the game did not start again");
      PassStartScene();
      Started();
      return true;
    }
    if (cmd == "print" && w.size() >= 2) return Print(w, error);
    if (cmd == "expect") {
      // The value is the rest of the line, so it may hold blanks.
      const auto e = Words(line, 4);
      if (e.size() != 4) return Malformed(error, "expect wants record.PATH OP VALUE");
      return Expect(e[1], e[2], e[3], error);
    }
    return Malformed(error, "unknown command");
  }

  // The game did not do what the line asked or expected.
  static bool Fail(std::string& error, std::string text) {
    error = std::move(text);
    return false;
  }
  // The line itself is wrong, as a bad option would be.
  bool Malformed(std::string& error, std::string text) {
    _malformed = true;
    return Fail(error, std::move(text));
  }

  // A node by its path from the scene root; a step "Name#3" is the third child called Name (from
  // 1, in child order), for the copies a pool makes under one parent.
  engine::Node* FindNode(const std::string& path) const {
    engine::Node* at = _session->GetEngine()->Root();
    bool stepped = false;
    std::istringstream in(path);
    std::string step;
    while (std::getline(in, step, '/')) {
      if (step.empty()) continue;
      engine::Node* next = at->FindChild(step);
      const size_t hash = step.rfind('#');
      if (next == nullptr && hash != std::string::npos && hash + 1 < step.size()) {
        char* end = nullptr;
        const long n = std::strtol(step.c_str() + hash + 1, &end, 10);
        if (*end == '\0' && n >= 1) {
          const std::string name = step.substr(0, hash);
          long seen = 0;
          for (int i = 0; i < at->ChildCount() && next == nullptr; ++i)
            if (at->GetChild(i)->Name() == name && ++seen == n) next = at->GetChild(i);
        }
      }
      if (next == nullptr) return nullptr;
      at = next;
      stepped = true;
    }
    return stepped ? at : nullptr;
  }

  // A tap at the middle of the node's button or toggle, as a finger would: whatever lies on top
  // there (a popup's shade, another widget) takes it instead, and the line fails.
  bool Tap(const std::string& path, std::string& error) {
    engine::Node* node = FindNode(path);
    if (!node) return Fail(error, "no node " + path);
    if (!node->ActiveInHierarchy()) return Fail(error, path + " is not active");
    engine::Selectable* widget = node->GetComponent<engine::Button>();
    if (!widget) widget = node->GetComponent<engine::Toggle>();
    if (!widget) return Fail(error, path + " has no button or toggle");
    if (!widget->IsInteractable()) return Fail(error, path + " is not interactable");
    engine::Node* root = _session->GetEngine()->Root();
    const engine::Vec2 at = node->WorldPosition().XY();
    if (!engine::HitTest::Contains(*node, at)) return Fail(error, path + " has no size to tap");
    engine::Selectable* reached = engine::HitTest::TopmostSelectableAt(root, at);
    if (reached != widget) {
      return Fail(error, path + " is covered by " +
                             (reached ? reached->node()->Name() : std::string("a blocker")));
    }
    reached->Press();
    return true;
  }

  // Two taps at one spot with no frame between, as a finger that taps twice before the game has
  // answered: the first must land as a tap does, the second meets whatever is there by then (a
  // button disabled by the first does nothing).
  bool DoubleTap(const std::string& path, std::string& error) {
    if (!Tap(path, error)) return false;
    engine::HitTest::Tap(_session->GetEngine()->Root(), FindNode(path)->WorldPosition().XY());
    return true;
  }

  // Types `text` into the text field at `path` and finishes, as a player tapping the field, typing
  // and pressing Enter: the field must be reachable by a tap, and its character limit applies.
  bool Type(const std::string& path, const std::string& text, std::string& error) {
    engine::Node* node = FindNode(path);
    if (!node) return Fail(error, "no node " + path);
    if (!node->ActiveInHierarchy()) return Fail(error, path + " is not active");
    auto* field = node->GetComponent<engine::InputField>();
    if (!field) return Fail(error, path + " has no text field");
    if (!field->IsInteractable()) return Fail(error, path + " is not interactable");
    const engine::Vec2 at = node->WorldPosition().XY();
    if (!engine::HitTest::Contains(*node, at)) return Fail(error, path + " has no size to tap");
    engine::Selectable* reached = engine::HitTest::TopmostSelectableAt(_session->GetEngine()->Root(), at);
    if (reached != field)
      return Fail(error, path + " is covered by " + (reached ? reached->node()->Name() : std::string("a blocker")));
    field->EndEdit(text);
    return true;
  }

  bool TapAll(const std::string& type, std::string& error) {
    std::vector<engine::Button*> buttons;
    CollectByType(_session->GetEngine()->Root(), type, buttons);
    if (buttons.empty() && !engine::SceneLoader::IsRegistered(type))
      return Fail(error, "no component type " + type);
    for (engine::Button* b : buttons)
      if (b->node()->ActiveInHierarchy() && b->interactable) b->Click();
    return true;
  }

  static void CollectByType(engine::Node* n, const std::string& type, std::vector<engine::Button*>& out) {
    if (!n->ActiveInHierarchy()) return;
    for (int i = 0; i < n->ComponentCount(); ++i) {
      if (engine::SceneLoader::TypeNameOf(*n->GetComponentAt(i)) == type) {
        if (auto* b = n->GetComponent<engine::Button>()) out.push_back(b);
        break;
      }
    }
    for (int i = 0; i < n->ChildCount(); ++i) CollectByType(n->GetChild(i), type, out);
  }

  engine::OrderedJson Record() const {
    return engine::ParseOrderedJson(DataManager::PlayerDataToText(*_session->Data()->PlayerData()));
  }

  bool Print(const std::vector<std::string>& w, std::string& error) {
    if (w[1] == "record" && w.size() == 2) {
      if (!RecordLoaded()) return Fail(error, kNoRecord);
      std::cout << Record().dump(2) << std::endl;
      return true;
    }
    if (w[1] == "log" && w.size() == 2) {
      const auto& lines = engine::Log::Captured();
      for (size_t i = _logSeen; i < lines.size(); ++i)
        if (lines[i].level == engine::LogLevel::Error) std::cout << "log: " << lines[i].text << "\n";
      _logSeen = lines.size();
      std::cout.flush();
      return true;
    }
    if (w[1] == "toasts" && w.size() == 2) {
      // What the player read on screen: every toast the game showed, in order, since the last
      // "print toasts". Toast::Show logs each one with this prefix.
      static constexpr std::string_view kToast = "toast: ";
      const auto& lines = engine::Log::Captured();
      for (size_t i = _toastsSeen; i < lines.size(); ++i)
        if (lines[i].level == engine::LogLevel::Info && lines[i].text.starts_with(kToast))
          std::cout << lines[i].text << "\n";
      _toastsSeen = lines.size();
      std::cout.flush();
      return true;
    }
    if (w[1] == "node" && w.size() == 3) {
      engine::Node* node = FindNode(w[2]);
      if (!node) return Fail(error, "no node " + w[2]);
      std::cout << "node " << w[2] << ": active " << (node->ActiveInHierarchy() ? "true" : "false");
      if (auto* label = node->GetComponent<engine::Label>()) std::cout << ", label \"" << label->text() << "\"";
      if (auto* toggle = node->GetComponent<engine::Toggle>()) std::cout << ", toggle " << (toggle->isOn() ? "on" : "off");
      std::cout << ", world " << FormatVec(node->WorldPosition()) << ", children [";
      for (int i = 0; i < node->ChildCount(); ++i) std::cout << (i ? ", " : "") << node->GetChild(i)->Name();
      std::cout << "]" << std::endl;
      return true;
    }
    return Malformed(error, "print wants record, log, toasts or node PATH");
  }

  bool Expect(const std::string& path, const std::string& op, const std::string& value, std::string& error) {
    if (path.rfind("record.", 0) != 0) return Malformed(error, "expect wants record.PATH");
    if (!RecordLoaded()) return Fail(error, kNoRecord);
    static const char* kOps[] = {"==", "!=", ">=", "<=", ">", "<"};
    if (std::find(std::begin(kOps), std::end(kOps), op) == std::end(kOps)) return Malformed(error, "unknown operator " + op);
    const engine::OrderedJson record = Record();
    const engine::OrderedJson* found = Walk(record, path.substr(7));
    if (!found) return Fail(error, "expectation failed: " + path + " does not exist");
    if (!Compare(*found, op, value))
      return Fail(error, "expectation failed: " + path + " is " + found->dump() + ", wanted " + op + " " + value);
    return true;
  }

  HeadlessOptions _o;
  float _dt;
  HeadlessHost _host;
  GameSession* _session = nullptr;
  SaveTrace* _trace = nullptr;
  bool _traceStarted = false;
  int64_t _frames = 0;
  int64_t _startGold = 0, _startMoney = 0, _gold = 0, _money = 0;
  int64_t _startExp = 0, _served = 0;
  int _level = 1;
  bool _baselined = false;
  size_t _logSeen = 0;
  size_t _toastsSeen = 0;
  bool _malformed = false;
};

}  // namespace

std::optional<double> ParseDuration(const std::string& text, double maxSeconds) {
  if (text.empty()) return std::nullopt;
  double unit = 1;
  std::string number = text;
  switch (text.back()) {
    case 's': unit = 1; number.pop_back(); break;
    case 'm': unit = 60; number.pop_back(); break;
    case 'h': unit = 3600; number.pop_back(); break;
    case 'd': unit = 86400; number.pop_back(); break;
    default: break;
  }
  char* end = nullptr;
  const double v = std::strtod(number.c_str(), &end);
  if (number.empty() || *end || !(v >= 0) || !std::isfinite(v) || v * unit > maxSeconds) return std::nullopt;
  return v * unit;
}

int RunHeadless(const HeadlessOptions& options) { return HeadlessRun(options).Run(); }
