/*
 * Turns the program's arguments into a GameOptions, or into an exit code for a run that ends at
 * once. AddOptions ties each option to a handler that writes into the one GameOptions while the
 * library walks the arguments; CheckTogether then looks at combinations, which no single handler
 * can see. A refusal at either stage is an exception that unwinds to ParseCommandLine, where
 * Reason words it for the error stream. GameHelp only shapes the help text.
 */
#include "app/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <sstream>
#include <utility>
#include <vector>

#include "app/tools/sim_player.h"
#include "engine/clock.h"
#include "engine/version.h"
#include "online/bridge/scripted_host.h"

namespace {

// The reason a value is refused, worded for the player; the parse stops at the first one.
[[noreturn]] void Refuse(const std::string& reason) { throw CLI::ValidationError(reason); }

// The whole text has to be the number: "12x" leaves `end` on the x and is refused. A number too
// big for long long comes back from strtoll as the largest or smallest one, so the range test
// catches it without a look at errno, provided the caller's bounds are narrower than the type.
long long WholeNumber(const std::string& option, const std::string& text, long long min, long long max) {
  char* end = nullptr;
  const long long n = std::strtoll(text.c_str(), &end, 10);
  // Empty text needs its own test: strtoll gives 0 for it with `end` on the terminator, which
  // would pass wherever 0 is in range, as for --seed.
  if (text.empty() || *end || n < min || n > max)
    Refuse(option + " wants a whole number from " + std::to_string(min) + " to " + std::to_string(max));
  return n;
}

// `refusal` is the start of a sentence that the limit completes, so it carries no full stop. `max`
// and `maxText` state the same limit twice and must be passed as a pair, as --simulate does.
double Duration(const std::string& text, const std::string& refusal, double max = kMaxDurationSeconds,
                const char* maxText = kMaxDurationText) {
  const auto d = ParseDuration(text, max);
  if (!d) Refuse(refusal + ", at most " + maxText);
  return *d;
}

// A table change of --vary or --compare, in form; whether its table, row and member exist is seen
// once the assets are read.
TableOverride Override(const std::string& option, const std::string& text) {
  // `why` is used only when the parse fails; it stands between the option's name and the examples,
  // so it has to read as the middle of a sentence.
  std::string why;
  auto o = ParseTableOverride(text, why);
  if (!o) Refuse(option + " " + why + " (such as Menu.3.gold=90 or Config.CustomerMenuTime=1); " + text +
                 " is not");
  return *o;
}

// Only an empty name is refused. Whether the file can be read or written is not looked at here.
// CheckTogether relies on this: a path that is not empty means its option was given.
std::string File(const std::string& option, const std::string& text) {
  if (text.empty()) Refuse(option + " wants a file");
  return text;
}

// The usage lines stand where the library would print a single "[OPTIONS]": the game has several
// ways to run, and each wants its own options.
class GameHelp : public CLI::Formatter {
 public:
  // Both arguments are ignored, so an option added in AddOptions does not show up here by itself:
  // its usage line has to be written by hand.
  std::string make_usage(const CLI::App*, std::string) const override {
    return "usage: dumpling [--data-dir DIR] [--seed N] [--clock \"yyyy-MM-dd HH:mm:ss\"] [--set KEY=VALUE]\n"
           "                [--assets DIR]\n"
           "       dumpling --headless [--fps N] [--for DURATION] [--script FILE|-] [--bot collect,clean]\n"
           "                [--host-adverts watch|abandon|never] [--report-io] [--save-trace FILE] ...\n"
           "       dumpling --screenshot FILE.png [--after DURATION] [--size WxH] [headless options]\n"
           "       dumpling --simulate DURATION [--player idle,casual,active] [--csv FILE] [--plot FILE.png]\n"
           "                [--withdraw every|first|never] [--vary TABLE.ID.MEMBER=VALUE]\n"
           "                [--compare NAME:VARY[,VARY...]] [--seeds N] [--check FILE]\n"
           "                [--seed N] [--clock ...] [--fps N]\n"
           "       dumpling --export-save FILE | --import-save FILE [--force]  [--data-dir DIR]\n"
           "       dumpling --help | --version\n\n";
  }
  // One blank line between groups, where the library puts two.
  std::string make_group(std::string group, bool positional, std::vector<const CLI::Option*> opts) const override {
    // The library starts a group's text with a newline, and substr(1) drops exactly that
    // character. If the text began with the heading instead, its first letter would be lost.
    return CLI::Formatter::make_group(std::move(group), positional, std::move(opts)).substr(1);
  }
};

// These limits are plain text, not built from the constants that Duration checks against: a change
// of kMaxDurationSeconds or kMaxSimulateSeconds needs a change here too.
constexpr const char* kFooter =
    "DURATION is game time: 90s, 30m, 2h, 2d or plain seconds (1.5h and 0.5d count too), at most\n"
    "168h, which is 7d: 7d is the longest stretch one option or `wait` takes, and 7.5d or 8d is\n"
    "refused as 169h is. --simulate alone takes up to 60d (1440h), the length of the game's longest\n"
    "events and what follows them.\n"
    "--set takes the settings of the shipped settings.json, each value of its default's kind.\n"
    "Exit codes: 0 done, 1 the game did not start, a script check failed or an export or import was\n"
    "refused, 2 a bad command line or script line.";

// A value option whose text `take` checks and keeps. Each one runs as it is met, in the order of
// the command line, so a later --for overrides an earlier --after as it always did.
CLI::Option* Value(CLI::App& app, const std::string& name, const std::string& type, const std::string& help,
                   const std::function<void(const std::string&)>& take) {
  // The library would otherwise hold the callbacks back until the whole line is read. Running on
  // each occurrence is also what lets --set, --vary and --compare be given several times: each one
  // calls `take` again, and the handler appends.
  return app.add_option_function<std::string>(name, take, help)->type_name(type)->trigger_on_parse();
}

// The handlers and flags keep references to `o`, so it must stay where it is until the parse is
// over. A handler refuses by throwing, which ends the parse at that option; what earlier handlers
// stored is then dropped with `o`.
void AddOptions(CLI::App& app, GameOptions& o) {
  const std::string general = "General";
  app.set_help_flag("-h,--help", "shows this help and exits")->group(general);
  app.set_version_flag("--version", std::string("dumpling ") + engine::Version(), "prints the version and exits")
      ->group(general);
  Value(app, "--data-dir", "DIR",
        "where the preference store (prefs.db), settings.json and dumpling.log\n"
        "live; default $XDG_DATA_HOME/dumpling (or ~/.local/share/dumpling).\n"
        "Readable by you alone; one game at a time runs on it",
        [&o](const std::string& v) {
          if (v.empty()) Refuse("--data-dir wants a folder");
          o.dataDir = v;
          // Noted apart from the path, since a folder that equals the default could not be told
          // from no option at all.
          o.dataDirGiven = true;
        })
      ->group(general);
  // The upper bound is the largest uint32_t, so the cast loses nothing: 4294967296 is refused
  // instead of wrapping round to seed 0.
  Value(app, "--seed", "N", "seeds the one random generator (0 to 4294967295): the same seed\nreplays the same game",
        [&o](const std::string& v) { o.run.seed = static_cast<uint32_t>(WholeNumber("--seed", v, 0, 4294967295LL)); })
      ->group(general);
  Value(app, "--clock", "\"yyyy-MM-dd HH:mm:ss\"",
        "starts the device clock there instead of the machine's; headless,\nit then moves with game time",
        [&o](const std::string& v) {
          // The result is stored before it is tested. That is harmless because Refuse throws, and
          // an empty clock from bad text never leaves with the options.
          o.run.clock = engine::ParseDateTime(v);
          if (!o.run.clock) Refuse("--clock wants \"yyyy-MM-dd HH:mm:ss\"");
        })
      ->group(general);
  Value(app, "--set", "KEY=VALUE",
        "overrides one setting for this run (may be given again); KEY is a\n"
        "setting of the shipped settings.json, VALUE of its default's kind",
        [&o](const std::string& v) {
          // The first equals sign splits, so the value may hold more of them: "a=b=c" gives the
          // key "a" and the value "b=c". "a=" gives an empty value.
          const auto eq = v.find('=');
          if (eq == std::string::npos) Refuse("--set wants KEY=VALUE");
          o.settings.emplace_back(v.substr(0, eq), v.substr(eq + 1));
        })
      ->group(general);
  Value(app, "--assets", "DIR",
        "another assets folder (it holds settings.json and Config/); default\n"
        "the one beside the executable",
        [&o](const std::string& v) { o.assetsDir = v; })
      ->group(general);

  const std::string headless = "Headless player (no window, frames as fast as the CPU allows)";
  // Without disable_flag_override the library would accept a value on the flag, as in
  // --headless=false. With it, that form is an ArgumentMismatch, which Reason rewords.
  app.add_flag("--headless", o.headless, "plays with no window; the last line printed is a summary")
      ->disable_flag_override()
      ->group(headless);
  Value(app, "--fps", "N", "frame time 1/N of a second, 1 to 1000 (default 60)",
        [&o](const std::string& v) { o.run.fps = static_cast<int>(WholeNumber("--fps", v, 1, 1000)); })
      ->group(headless);
  Value(app, "--for", "DURATION", "game time to play after the script",
        [&o](const std::string& v) {
          o.run.forSeconds = Duration(v, "--for wants a duration such as 90s, 30m, 1h or 2d");
        })
      ->group(headless);
  Value(app, "--script", "FILE|-", "script commands, one a line (- reads standard input)",
        [&o](const std::string& v) {
          std::error_code ec;
          // "-" is let through before the file system is asked. The overload with `ec` does not
          // throw, so a path that does not exist simply counts as no folder and passes this check.
          if (v != "-" && std::filesystem::is_directory(v, ec)) Refuse("--script wants a file; " + v + " is a folder");
          o.run.scriptPath = v;
        })
      ->group(headless);
  Value(app, "--bot", "collect,clean",
        "the player's habits: collect taps every money pickup, clean keeps\nthe tables clean; both as collect,clean",
        [&o](const std::string& v) {
          const char* refusal = "--bot wants collect, clean or both as collect,clean";
          std::istringstream habits(v);
          bool any = false;
          // Habits are only switched on, never off, so "--bot collect --bot clean" comes to the
          // same as "--bot collect,clean".
          for (std::string habit; std::getline(habits, habit, ',');) {
            if (habit == "collect") o.run.botCollect = true;
            else if (habit == "clean") o.run.botClean = true;
            else Refuse(refusal);
            any = true;
          }
          // An empty value yields no piece at all, so the loop never runs and cannot refuse it.
          if (!any) Refuse(refusal);
        })
      ->group(headless);
  Value(app, "--host-adverts", "watch|abandon|never", "how the host answers adverts and logins (default watch)",
        [&o](const std::string& v) {
          const auto adverts = ParseHostAdverts(v);
          if (!adverts) Refuse("--host-adverts wants watch, abandon or never");
          o.run.hostAdverts = *adverts;
        })
      ->group(headless);
  app.add_flag("--report-io", o.run.reportIo, "after the summary: bytes read and written, peak memory")
      ->disable_flag_override()
      ->group(headless);
  Value(app, "--save-trace", "FILE", "for crash trials: follows the saves in FILE, which outlives a kill",
        [&o](const std::string& v) { o.run.saveTrace = v; })
      ->group(headless);

  const std::string shot = "Screenshot (off-screen, no display needed)";
  Value(app, "--screenshot", "FILE.png", "plays headless, then renders the game off-screen into FILE.png",
        [&o](const std::string& v) { o.screenshotPath = v; })
      ->group(shot);
  Value(app, "--after", "DURATION", "game time to play before the picture (as --for)",
        [&o](const std::string& v) {
          // This is the same field as --for, not a second stretch of play: "--for 1h --after 30s"
          // plays 30 seconds.
          o.run.forSeconds = Duration(v, "--after wants a duration such as 30s, 5m or 1h");
        })
      ->group(shot);
  Value(app, "--size", "WxH", "the picture's size in pixels, 16 to 8192 a side (default 450x800)",
        [&o](const std::string& v) {
          int w = 0, h = 0;
          char tail = 0;
          // `tail` catches anything after the height: "450x800" converts two items and passes,
          // "450x800px" converts three and is refused.
          if (std::sscanf(v.c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w < 16 || h < 16 || w > 8192 || h > 8192)
            Refuse("--size wants WIDTHxHEIGHT in pixels, such as 450x800");
          o.shotWidth = w;
          o.shotHeight = h;
        })
      ->group(shot);

  // The simulator's options may come before --simulate; whether it was asked for is seen at the end.
  const std::string sim = "Economy simulator (with --seed, --clock and --fps as above)";
  // Creates the record at the first simulator option met and returns that same record afterwards.
  // With "--seeds 5 --simulate 2d" the first option makes it and the second fills in the duration.
  auto simulate = [&o]() -> SimulateOptions& {
    if (!o.simulate) o.simulate.emplace();
    return *o.simulate;
  };
  Value(app, "--simulate", "DURATION",
        "plays DURATION of calendar time (at most 60d) with each player model\nin turn, all from the same clock",
        [simulate](const std::string& v) {
          const char* refusal = "--simulate wants a duration such as 24h or 30d";
          const double d = Duration(v, refusal, kMaxSimulateSeconds, kMaxSimulateText);
          // Zero has to be refused here, because CheckTogether takes a duration that is not
          // positive to mean that --simulate was not given.
          if (d <= 0) Refuse(std::string(refusal) + ", at most " + kMaxSimulateText);
          simulate().seconds = d;
        })
      ->group(sim);
  Value(app, "--player", "idle,casual,active", "the player models to simulate (default all three)",
        [simulate](const std::string& v) {
          const char* refusal = "--player wants idle, casual, active or a comma list of them";
          auto& players = simulate().players;
          // A later --player replaces the earlier list, unlike --vary and --compare, which add to
          // theirs.
          players.clear();
          std::istringstream models(v);
          for (std::string model; std::getline(models, model, ',');) {
            const auto m = ParsePlayerModel(model);
            if (!m) Refuse(refusal);
            players.push_back(*m);
          }
          // getline yields no empty piece after a final comma, so "idle," would pass as "idle"
          // without the second test. The order matters: an empty `v` leaves `players` empty, so
          // back() is not reached on an empty string.
          if (players.empty() || v.back() == ',') Refuse(refusal);
        })
      ->group(sim);
  Value(app, "--csv", "FILE", "writes a row per minute played",
        [simulate](const std::string& v) { simulate().csvPath = File("--csv", v); })
      ->group(sim);
  Value(app, "--plot", "FILE.png",
        "draws coins, cash, level and payouts against advert revenue over the\ndays, the milestones marked",
        [simulate](const std::string& v) { simulate().plotPath = File("--plot", v); })
      ->group(sim);
  Value(app, "--withdraw", "every|first|never",
        "when the players withdraw: every withdrawal offered, the first tier\nonly, or never (default: casual and active every, idle never)",
        [simulate](const std::string& v) {
          const auto habit = ParseWithdrawHabit(v);
          if (!habit) Refuse("--withdraw wants every, first or never");
          simulate().withdraw = *habit;
        })
      ->group(sim);
  Value(app, "--vary", "TABLE.ID.MEMBER=VALUE",
        "changes one table value for the run, in memory (may be given again);\nConfig.NAME=VALUE changes a design setting",
        [simulate](const std::string& v) { simulate().vary.push_back(Override("--vary", v)); })
      ->group(sim);
  Value(app, "--compare", "NAME:VARY[,VARY...]",
        "also plays the same players, seed and clock with these changes (may be\ngiven again); each milestone is told against the base run",
        [simulate](const std::string& v) {
          const auto colon = v.find(':');
          // Without a colon the name comes out empty, and the check below refuses it along with
          // the other malformed forms.
          const std::string name = v.substr(0, colon == std::string::npos ? 0 : colon);
          // The parameter is unsigned char because isalnum is undefined for negative values, which
          // plain char can give for bytes outside ASCII.
          const bool named = !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
            return std::isalnum(c) || c == '-' || c == '_';
          });
          if (colon == std::string::npos || !named || colon + 1 == v.size())
            Refuse("--compare wants NAME:VARY[,VARY...], NAME of letters, digits, - and _");
          SimulateOptions& run = simulate();
          // The name is what tells one variant from another, and "base" is kept for the run
          // without changes.
          if (name == "base" || std::any_of(run.compare.begin(), run.compare.end(),
                                            [&](const SimVariant& c) { return c.name == name; }))
            Refuse("--compare " + name + ": each variant wants a name of its own, other than base");
          SimVariant variant{name, {}};
          std::istringstream parts(v.substr(colon + 1));
          // "quick:Menu.3.gold=90,Config.CustomerMenuTime=1" becomes one variant named quick with
          // two overrides. A comma always separates changes, so a value cannot contain one.
          for (std::string part; std::getline(parts, part, ',');)
            variant.overrides.push_back(Override("--compare " + name + ":", part));
          if (v.back() == ',') Refuse("--compare " + name + ": a change after the last comma is missing");
          run.compare.push_back(std::move(variant));
        })
      ->group(sim);
  Value(app, "--seeds", "N",
        "plays each player N times (1 to 50) with consecutive seeds from --seed;\nthe summary and the plot show the median",
        [simulate](const std::string& v) { simulate().seeds = static_cast<int>(WholeNumber("--seeds", v, 1, 50)); })
      ->group(sim);
  // The one simulator option that may stand without --simulate: CheckTogether lets a duration that
  // is not set pass when there is a targets file.
  Value(app, "--check", "FILE",
        "holds the milestones to a targets table (player,milestone,measure,\nfrom,to); without --simulate, plays as long as the targets need",
        [simulate](const std::string& v) { simulate().checkPath = File("--check", v); })
      ->group(sim);

  const std::string saves = "Saves (on the data directory; the game does not start)";
  Value(app, "--export-save", "FILE", "writes the stored record to FILE, and stops",
        [&o](const std::string& v) { o.exportPath = File("--export-save", v); })
      ->group(saves);
  Value(app, "--import-save", "FILE",
        "replaces the stored record by FILE's, and stops; the record it\nreplaces is kept in backups/",
        [&o](const std::string& v) { o.importPath = File("--import-save", v); })
      ->group(saves);
  app.add_flag("--force", o.force, "with --import-save: replace a newer stored record too")
      ->disable_flag_override()
      ->group(saves);
}

// What only the whole command line shows.
void CheckTogether(GameOptions& o) {
  if (o.simulate) {
    // "--csv out.csv" alone creates the record but no duration, and is refused here; "--check
    // targets.csv" alone passes.
    if (o.simulate->seconds <= 0 && o.simulate->checkPath.empty())
      Refuse("--player, --csv, --plot and the other simulator options go with --simulate DURATION");
    // Without --player: every model, or with --check alone the ones its targets name.
    if (o.simulate->players.empty() && o.simulate->seconds > 0)
      o.simulate->players = {PlayerModel::Idle, PlayerModel::Casual, PlayerModel::Active};
    // Copied only now because the shared options may follow the simulator's: in "--simulate 2d
    // --seed 7" the seed is not yet known when --simulate is handled.
    o.simulate->seed = o.run.seed;
    o.simulate->clock = o.run.clock;
    o.simulate->fps = o.run.fps;
  }
  if (!o.exportPath.empty() && !o.importPath.empty()) Refuse("--export-save and --import-save go one at a time");
  // Goes by the import path alone, so --force with --export-save is refused as well.
  if (o.force && o.importPath.empty()) Refuse("--force goes with --import-save");
  if ((!o.exportPath.empty() || !o.importPath.empty()) && (o.headless || !o.screenshotPath.empty()))
    Refuse("--export-save and --import-save do not start the game: leave out --headless and --screenshot");
}

// The library's own refusals, in the words the game uses for its others.
std::string Reason(const CLI::App& app, const CLI::ParseError& e) {
  std::string what = e.what();
  // The message is built anew from the arguments the library could not place: "--foo bar" gives
  // "unknown options --foo bar". A bare "--" is only a separator and is not named.
  if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
    std::vector<std::string> extras;
    for (const std::string& arg : app.remaining())
      if (arg != "--") extras.push_back(arg);
    std::string text = extras.size() == 1 ? "unknown option" : "unknown options";
    for (const std::string& arg : extras) text += " " + arg;
    return text + "\n(dumpling --help lists the options)";
  }
  // "--NAME: 1 required TYPE missing" (the value left off the end of the line) and "NAME was given
  // a disallowed flag override" (--headless=yes).
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr) {
    // Cuts at the first colon or space, whichever comes first: "--fps: 1 required N missing" gives
    // "--fps", and "headless was given a disallowed flag override" gives "headless", which then
    // gets its dashes back.
    std::string name = what.substr(0, what.find_first_of(": "));
    if (!name.starts_with("-")) name = "--" + name;
    // The lookup returns null for a name it does not know. In that case, or when the library's
    // wording matches neither ending, its own message is shown as it is.
    if (const CLI::Option* option = app.get_option_no_throw(name)) {
      if (what.ends_with(" missing")) return option->get_name() + " needs a value";
      if (what.ends_with(" flag override")) return option->get_name() + " takes no value";
    }
  }
  // Texts from Refuse also end up here and pass through unchanged.
  return what;
}

}  // namespace

// A variable that is set but empty counts as unset. HOME=/root gives /root/.local/share/dumpling;
// with neither variable the folder is relative to the working directory. Nothing is created here.
std::string DefaultDataDir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/dumpling";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/dumpling";
  return "dumpling-data";
}

CommandLine ParseCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  GameOptions o;
  // Set before the parse, so that --data-dir simply overwrites it.
  o.dataDir = DefaultDataDir();
  CLI::App app("Dumpling House, an idle restaurant game.", "dumpling");
  auto help = std::make_shared<GameHelp>();
  help->column_width(32);
  app.formatter(help);
  app.footer(kFooter);
  AddOptions(app, o);
  try {
    app.parse(argc, argv);
    // Inside the try so that its refusals take the same way out as the parser's. A call for help
    // or the version throws out of parse() first, so "--force --help" prints the help instead of a
    // refusal. Both of those exceptions derive from ParseError, so their handlers have to stand
    // before the general one.
    CheckTogether(o);
  } catch (const CLI::CallForHelp&) {
    out << app.help() << std::flush;
    return {std::nullopt, 0};
  } catch (const CLI::CallForVersion& e) {
    out << e.what() << std::endl;
    return {std::nullopt, 0};
  } catch (const CLI::ParseError& e) {
    // Reason still needs `app`, which holds the arguments left over from the failed parse.
    err << "dumpling: " << Reason(app, e) << std::endl;
    return {std::nullopt, 2};
  }
  return {std::move(o), 0};
}
