// The command: which arguments and URLs become which message, what is printed, and the exit
// statuses for help, usage errors and an unreachable service.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "companion/CommandLine.hpp"
#include "companion/RunCommand.hpp"
#include "companion/client/CompanionSettings.hpp"
#include "companion/client/CompanionTexts.hpp"
#include "companion/client/CompanionWire.hpp"
#include "support/TestSupport.hpp"

namespace tarnwick {
namespace {

// Passed by address to runCommandLine, so clock times in arguments resolve in UTC against kNow:
// --until=10:30 is half an hour after 10:00, that is kNow + 1800.
const Calendar kUtc = *Calendar::gregorian("UTC");
// 2027-01-15T10:00:00Z.
const Instant kNow = instantFromUnix(1800007200);

// A manual session that began 60 s before `now` and lasts 1800 s, so it ends at 10:29:00 with 1740
// s left; the expected texts and JSON below rest on these numbers. Members not named here (runs,
// unheld, lid) keep their defaults, and the tests that need them fill them in on their own copy.
CompanionState sampleState() {
  return CompanionState{
      .now = kNow,
      .keepingAwake = true,
      .reason = AwakeDecision::Reason::manual,
      .policy = {AwakeMode::systemAndDisplay, false, true, false},
      .session = Session{{AwakeMode::systemAndDisplay, false, true, false},
                         SessionEnding::after(1800),
                         kNow + -60},
      .holdingTriggers = {},
      .triggersSuppressed = false,
      .lastEnding = std::nullopt,
      .inhibitors = {"idle", "sleep"},
      .lidLeaseHeld = true,
      .helper = LidHelperStatus::working,
      .settingsProblem = std::nullopt,
      .desktop = {.kinds = {"idle", "suspend"}, .holder = "the GNOME session", .refusal = {}},
  };
}

/// Runs the command against a service stand-in that records the message and answers the state.
struct CommandRun {
  // One entry for each message, in sending order: selector, one space, payload. An empty payload
  // leaves the space at the end, which the test of --set relies on to tell a read from a write.
  std::vector<std::string> sent;
  // Assigned in the constructor's body, not in an initializer, so that TZ is set before the
  // command runs and `sent` already exists when the callback appends to it.
  CommandOutcome outcome;

  /// `refuseWrite`: the service's refusal of a settings write, if it refuses.
  explicit CommandRun(const std::vector<std::string>& arguments,
                      const std::optional<std::string>& refuseWrite = std::nullopt) {
    ::setenv("TZ", "UTC", 1);
    // TZ stays set for the whole process after this, so local time taken from the environment
    // agrees with the calendar handed over here.
    outcome = runCommandLine(
        arguments,
        [this, refuseWrite](std::string_view selector, std::string_view payload) -> Result<Frame> {
          // The views are copied into an owned string, since the test reads the message after the
          // call that lent them has returned.
          sent.push_back(std::string(selector) + " " + std::string(payload));
          // Reads and writes get the same answer, the default settings: a write is recorded but
          // not applied, so tests judge it by what was sent and not by a later read.
          if (selector == kSettingsSelector) {
            Json answer{{"path", "/home/u/.config/tarnwick/settings.json"},
                        {"settings", CompanionSettings::defaults().toJson()},
                        {"problem", nullptr}};
            // An empty payload is a read and gets no "refused" member. A write gets one: null when
            // accepted, the refusal's text when not.
            if (!payload.empty()) answer["refused"] = refuseWrite ? Json(*refuseWrite) : Json();
            return Frame{std::string(kSettingsSelector), answer.dump()};
          }
          // Every other selector gets the sample state, whatever the command asked for. After
          // --off the answer still says awake, so tests of such commands look at the message and
          // the status, not at the printed state.
          return Frame{std::string(kStateSelector), sampleState().toJson().dump()};
        },
        kNow, &kUtc);
  }
};

// Checks both directions: the arguments must yield exactly the JSON of the expected command, and
// that JSON must read back as the same command, as the receiving side needs.
TEST(CommandLine, CommandsReachTheServiceAsTheCoreParsesThem) {
  // `command` is what the arguments must come to; the message expected on the wire is derived from
  // it with commandToJson.
  struct Case {
    std::vector<std::string> arguments;
    URLCommand command;
  };
  // Options and URLs lead to the same commands. --on stands for --activate and --off for
  // deactivate; the scheme is accepted in capitals and without slashes. Durations are in seconds:
  // 30 minutes is 1800, 2 hours is 7200.
  const Case cases[] = {
      {{"--activate", "--minutes=30"}, URLCommand::activate(SessionEnding::after(1800))},
      {{"--on", "--until=10:30"}, URLCommand::activate(SessionEnding::until(kNow + 1800))},
      {{"--toggle"}, URLCommand::toggle()},
      {{"--status"}, URLCommand::status()},
      {{"--off"}, URLCommand::deactivate()},
      {{"tarnwick://activate?hours=2"}, URLCommand::activate(SessionEnding::after(7200))},
      {{"TARNWICK:deactivate"}, URLCommand::deactivate()},
  };
  for (const Case& c : cases) {
    const CommandRun run(c.arguments);
    EXPECT_EQ(run.outcome.status, 0) << c.arguments[0];
    // An assertion rather than an expectation, because the next check reads sent[0], which does
    // not exist if nothing was sent.
    ASSERT_EQ(run.sent.size(), 1u) << c.arguments[0];
    EXPECT_EQ(run.sent[0], std::string(kCommandSelector) + " " + commandToJson(c.command));
    // Guards the encoding itself: comparing only the message would not notice a field that
    // commandToJson drops, as both sides of that comparison use it.
    EXPECT_EQ(commandFromJson(commandToJson(c.command)), c.command);
  }
}

// What the parser degrades in a URL keeps its result, as does a time option given again or one
// "until" decides over: one note on standard error says what was ignored and what the command
// does instead, and the exit status stays.
TEST(CommandLine, IgnoredArgumentsAreNotedOnce) {
  // An empty `note` means that nothing was ignored and standard error must stay empty.
  struct Case {
    std::vector<std::string> arguments;
    URLCommand command;
    std::string note;
  };
  // Hours and minutes add up without a note: 1 h and 30 min is 5400 s, and in a URL 1 h and -30
  // min is 1800 s. A repeated option takes its last value, so --minutes=10 gives 600 s. A time of
  // day wins over a duration, but one that cannot be read leaves the duration in force. 17:30 is
  // 7.5 hours after kNow's 10:00.
  const Case cases[] = {
      {{"--on", "--until=10:30", "--hours=2"},
       URLCommand::activate(SessionEnding::until(kNow + 1800)),
       "Ignored --hours=2 (the time of day given decides): keeping awake until 10:30.\n"},
      {{"--activate", "--minutes=30", "--minutes=10"},
       URLCommand::activate(SessionEnding::after(600)),
       "Ignored --minutes=30 (a later one replaces it): keeping awake for 10 min.\n"},
      {{"--activate", "--hours=1", "--minutes=30"},
       URLCommand::activate(SessionEnding::after(5400)),
       ""},
      {{"tarnwick://activate?minutes=x&hours=1"},
       URLCommand::activate(SessionEnding::after(3600)),
       "Ignored minutes=x (not a whole number): keeping awake for 1 h.\n"},
      {{"tarnwick://activate?minutes=abc"},
       URLCommand::activate(SessionEnding::indefinite()),
       "Ignored minutes=abc (not a whole number): keeping awake with no end.\n"},
      {{"tarnwick://activate?minutes=0"},
       URLCommand::activate(SessionEnding::indefinite()),
       "Ignored minutes=0 (the time comes to nothing): keeping awake with no end.\n"},
      {{"tarnwick://activate?minuts=30"},
       URLCommand::activate(SessionEnding::indefinite()),
       "Ignored minuts=30 (no such setting; the settings are until, hours and minutes): keeping "
       "awake with no end.\n"},
      {{"tarnwick://activate?until=7:30pm&minutes=30"},
       URLCommand::activate(SessionEnding::after(1800)),
       "Ignored until=7:30pm (not a time of day such as 17:30): keeping awake for 30 min.\n"},
      {{"tarnwick://status?minutes=5"},
       URLCommand::status(),
       "Ignored minutes=5 (only an activation takes a time): showing the status.\n"},
      {{"tarnwick://activate?hours=1&minutes=-30"},
       URLCommand::activate(SessionEnding::after(1800)),
       ""},
      {{"tarnwick://activate?until=17:30"},
       URLCommand::activate(SessionEnding::until(kNow + 7.5 * 3600)),
       ""},
  };
  for (const Case& c : cases) {
    const CommandRun run(c.arguments);
    EXPECT_EQ(run.outcome.status, 0) << ::testing::PrintToString(c.arguments);
    // The whole of standard error is compared, so a second note or a stray line fails as surely as
    // a missing one.
    EXPECT_EQ(run.outcome.standardError, c.note);
    ASSERT_EQ(run.sent.size(), 1u);
    EXPECT_EQ(run.sent[0], std::string(kCommandSelector) + " " + commandToJson(c.command));
  }
}

// The argument form is checked before the lenient reader sees it: the first word it does not take
// is named, with the usage after one that is no word of the command's, status 2, nothing sent.
TEST(CommandLine, ArgumentsTheCommandDoesNotTakeAreRefusedByName) {
  // `line` is the message without its newline; `usage` says whether the full usage text must
  // follow it.
  struct Case {
    std::vector<std::string> arguments;
    std::string line;
    bool usage;
  };
  // A known option with a bad value, or in the wrong place, gets only its own line; a word the
  // command does not know also gets the usage. An unknown option is named without its value, so
  // --minuts=30 is reported as --minuts. Minutes of -30 beside an hour are refused here although
  // the URL form accepts them. The escape byte in a stray argument must come out as the visible
  // text \x1b.
  const Case cases[] = {
      {{"--activate", "--minutes=abc"},
       "tarnwick: --minutes=abc is not a whole number of minutes above 0",
       false},
      {{"--activate", "--minutes=0"},
       "tarnwick: --minutes=0 is not a whole number of minutes above 0",
       false},
      {{"--activate", "--minutes=-5"},
       "tarnwick: --minutes=-5 is not a whole number of minutes above 0",
       false},
      {{"--activate", "--minutes="},
       "tarnwick: --minutes= is not a whole number of minutes above 0",
       false},
      {{"--on", "--hours=1.5"},
       "tarnwick: --hours=1.5 is not a whole number of hours above 0",
       false},
      {{"--activate", "--hours=1", "--minutes=-30"},
       "tarnwick: --minutes=-30 is not a whole number of minutes above 0",
       false},
      {{"--activate", "--until=25:00"},
       "tarnwick: --until=25:00 is not a time of day such as 17:30",
       false},
      {{"--activate", "--until=7:30pm"},
       "tarnwick: --until=7:30pm is not a time of day such as 17:30",
       false},
      {{"--activate", "--until=17:60"},
       "tarnwick: --until=17:60 is not a time of day such as 17:30",
       false},
      {{"--activate", "5"},
       "tarnwick: 5 is not an option; a time is written --minutes=5 or --hours=5",
       false},
      {{"--activate", "--minutes", "5"},
       "tarnwick: --minutes takes its value after \"=\", as in --minutes=30",
       false},
      {{"--activate", "--until", "17:30"},
       "tarnwick: --until takes its value after \"=\", as in --until=17:30",
       false},
      {{"--status", "--toggle"},
       "tarnwick: --toggle is a second command; give one at a time",
       false},
      {{"--status", "--minutes=5"}, "tarnwick: --minutes=5 is only for --activate", false},
      {{"--foo"}, "tarnwick: unknown option --foo", true},
      {{"--activate", "--minuts=30"}, "tarnwick: unknown option --minuts", true},
      {{"-x", "--status"}, "tarnwick: unknown option -x", true},
      {{"--stop"}, "tarnwick: unknown option --stop", true},
      {{"--activate", "stray"}, "tarnwick: unexpected argument stray", true},
      {{"--activate", "\x1b[2J"}, "tarnwick: unexpected argument \\x1b[2J", true},
      {{"tarnwick://activate", "--status"},
       "tarnwick: unexpected argument tarnwick://activate",
       true},
      {{"activate"}, "tarnwick: unknown command activate", true},
      {{"https://activate"}, "tarnwick: not a tarnwick: URL: https://activate", true},
      {{"--minutes=30"},
       "tarnwick: no command; give one of --activate, --deactivate, --toggle and --status",
       true},
      {{"--help", "--status"}, "tarnwick: --help stands alone", true},
      {{"--status", "--version"}, "tarnwick: --version stands alone", true},
  };
  for (const Case& c : cases) {
    const CommandRun run(c.arguments);
    EXPECT_EQ(run.outcome.status, 2) << ::testing::PrintToString(c.arguments);
    // Exact equality, so the usage text must be absent where `usage` is false, not merely
    // unchecked.
    EXPECT_EQ(run.outcome.standardError,
              c.line + "\n" + (c.usage ? std::string(usageText()) : std::string()));
    EXPECT_EQ(run.outcome.standardOutput, "");
    // The refusal has to come before the service is contacted; otherwise a mistyped line could
    // still change its state.
    EXPECT_TRUE(run.sent.empty()) << ::testing::PrintToString(c.arguments);
  }
}

// The sample session began at 09:59 and lasts 30 minutes, hence 10:29 and 29 min left. The lines
// come in a fixed order: what holds and until when, the policy with the lid lease, then the
// inhibitors. No line on who acts on the lid appears, since the sample leaves that member at its
// default.
TEST(CommandLine, ThePrintedStateReadsAtAGlance) {
  const CommandRun run({"--status"});
  EXPECT_EQ(run.outcome.standardOutput,
            "Keeping awake until 10:29 (29 min left).\n"
            "Keeping the system and the display awake, even with the display off; lid lease "
            "granted to the closed-lid helper.\n"
            "Inhibitors in force: the GNOME session and the system (the desktop's idle and "
            "suspend inhibitors; the login manager's idle and sleep locks).\n");
  EXPECT_EQ(run.outcome.standardError, "");
}

TEST(CommandLine, TheInhibitorsLineNamesWhoHoldsThemAndARefusal) {
  // `line` is everything after the second line of the text, so an empty string requires that no
  // inhibitors line is printed at all.
  struct Case {
    DesktopHold desktop;
    std::vector<std::string> system;
    std::string line;
  };
  // The desktop's members are its kinds, holder and refusal. A side without inhibitors is left out
  // and the other is marked "only"; one kind takes the singular, "lock" or "inhibitor". A refusal
  // is added as a further sentence with its escape byte made visible.
  const Case cases[] = {
      {{}, {"idle"}, "Inhibitors in force: the system only (the login manager's idle lock).\n"},
      {{{"suspend"}, "the desktop's power manager", std::nullopt},
       {},
       "Inhibitors in force: the desktop's power manager only (the desktop's suspend "
       "inhibitor).\n"},
      {{{}, "", "Inhibit of org.gnome.SessionManager: \x1b[31mno"},
       {"idle"},
       "Inhibitors in force: the system only (the login manager's idle lock). The desktop "
       "refused: Inhibit of "
       "org.gnome.SessionManager: \\x1b[31mno.\n"},
      {{}, {}, ""},
  };
  for (const Case& c : cases) {
    CompanionState state = sampleState();
    state.desktop = c.desktop;
    state.inhibitors = c.system;
    const std::string text = describeState(state);
    // `second` is where the second line starts, and the next newline from there ends that line.
    // When no third line follows, the position passed to substr equals the text's length, which
    // substr accepts and answers with an empty string.
    const std::size_t second = text.find('\n') + 1;
    EXPECT_EQ(text.substr(text.find('\n', second) + 1), c.line);
  }
}

// Covers where the wording changes unit and how each unit rounds; the remaining time is rounded
// up, so the text does not announce less time than is left.
TEST(CommandLine, TimeLeftIsTrueAndInDaysPast48Hours) {
  struct Case {
    Seconds left;
    std::string said;
  };
  // 29 min and 1 s reads as 30 min. Exactly 48 h stays in hours, while one second more moves to
  // days and rounds up to the next hour: 2 days 1 h. A part that is zero is left out, as in "48 h"
  // and "366 days".
  const Case cases[] = {
      {40, "(40 s left)"},
      {29 * 60 + 1, "(30 min left)"},
      {2 * 3600 + 5 * 60, "(2 h 5 min left)"},
      {48 * 3600, "(48 h left)"},
      {48 * 3600 + 1, "(2 days 1 h left)"},
      {3 * 86400 + 4 * 3600, "(3 days 4 h left)"},
      {366 * 86400, "(366 days left)"},
      {1000 * 86400 + 3600, "(1000 days 1 h left)"},
  };
  for (const Case& c : cases) {
    CompanionState state = sampleState();
    // Starting the session at the state's own `now` makes the time left equal to the session's
    // full length, without the 60 s that the sample has already used.
    state.session->startedAt = kNow;
    state.session->ending = SessionEnding::after(c.left);
    const std::string said = describeState(state);
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
  }
}

// The policy in words, held now or what activating would hold; the raw names stay in the JSON,
// and the kinds of inhibitor are the next line's alone.
TEST(CommandLine, ThePolicyIsSaidInWords) {
  // `said` begins with a newline, which ties the phrase to the start of a line, and ends with the
  // semicolon after which the lid lease is told.
  struct Case {
    bool keepingAwake;
    AwakePolicy policy;
    std::string said;
  };
  // The second case sets all three flags, yet only staying awake with the display off adds words;
  // the closing semicolon in `said` would not match if another flag added some. The last case is
  // not awake, so the wording turns to what activating would do.
  const Case cases[] = {
      {true, {AwakeMode::systemOnly, false, false, false}, "\nKeeping the system awake; "},
      {true,
       {AwakeMode::systemOnly, true, true, true},
       "\nKeeping the system awake, even with the display off; "},
      {false,
       {AwakeMode::systemAndDisplay, false, false, false},
       "\nActivating keeps the system and the display awake; "},
  };
  for (const Case& c : cases) {
    CompanionState state = sampleState();
    state.keepingAwake = c.keepingAwake;
    state.policy = c.policy;
    const std::string said = describeState(state);
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
  }
}

// The answer names the triggers that hold, and says when switching off suppressed them.
TEST(CommandLine, TheTriggersThatHoldAreNamedAndTheirSuppressionSaid) {
  // Without a session the first line has no end time to give and names the triggers instead.
  CompanionState state = sampleState();
  state.session.reset();
  state.reason = AwakeDecision::Reason::trigger;
  // The times are minutes after midnight: 540 is 9 * 60, so 09:00, and 1020 is 17 * 60, so 17:00.
  // Days 2 and 6 read as Mon and Fri, which means that the count starts with Sunday as 1.
  state.holdingTriggers = {Trigger::externalDisplayConnected(),
                           Trigger::betweenTimes(540, 1020, {2, 6})};
  EXPECT_TRUE(describeState(state).starts_with(
      "Keeping awake: triggers hold (an external display is connected; it is between 09:00 and "
      "17:00 on Mon, Fri).\n"))
      << describeState(state);

  // The same state carries on, still without a session; the three members below change together to
  // describe one consistent suppressed state.
  state.keepingAwake = false;
  state.reason = AwakeDecision::Reason::suppressed;
  state.triggersSuppressed = true;
  // A volume's name is outside text, so its escape byte must be printed as \x1b rather than sent
  // to the terminal.
  state.holdingTriggers = {Trigger::volumeMounted("Backup\x1b[2J")};
  EXPECT_TRUE(describeState(state).starts_with(
      "Not keeping awake: switched off while a trigger holds (the volume Backup\\x1b[2J is "
      "mounted); the triggers act again once they no longer hold.\n"))
      << describeState(state);
}

// Nothing claims the lid held: the lease is granted, and the helper's status says what becomes
// of it.
TEST(CommandLine, TheLidLeaseIsSaidAsTheHelpersStatusJudgesIt) {
  // `granted` is whether the lease is held and `helper` is whether anything acts on it; the
  // wording depends on the pair and not on either alone.
  struct Case {
    bool granted;
    LidHelperStatus helper;
    std::string said;
  };
  // Each text starts with the semicolon that joins it to the policy's sentence and ends with the
  // newline that closes the line. Only a granted lease with a working helper is said to be granted
  // to the helper.
  const Case cases[] = {
      {true, LidHelperStatus::working, "; lid lease granted to the closed-lid helper.\n"},
      {true, LidHelperStatus::missing,
       "; lid lease granted, but the closed-lid helper is not installed.\n"},
      {true, LidHelperStatus::installedButNotRelaying,
       "; lid lease granted; the closed-lid helper is installed but receives no lease.\n"},
      {false, LidHelperStatus::working, "; no lid lease; the closed-lid helper is installed.\n"},
      {false, LidHelperStatus::missing,
       "; no lid lease; the closed-lid helper is not installed.\n"},
  };
  for (const Case& c : cases) {
    CompanionState state = sampleState();
    state.lidLeaseHeld = c.granted;
    state.helper = c.helper;
    const std::string said = describeState(state);
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
  }
}

// While a lid lease is in force a line says who acts on the lid and what was done; without one,
// nothing is said of it.
TEST(CommandLine, TheStateSaysWhoActsOnTheLidAndWhatWasDone) {
  struct Case {
    LidHandling lid;
    std::string said;
  };
  // For the actors known here the text uses a fixed name, so holder "PowerDevil" is printed as
  // KDE's power management; for "other" the holder is printed itself, with its newline escaped so
  // that it cannot split the line. A problem is added in brackets within the same sentence.
  const Case cases[] = {
      {{.actor = "kde", .holder = "PowerDevil", .done = "leftAlone", .problem = {}},
       "KDE's power management acts on the lid; its lid action is 'do nothing' while the lease "
       "holds, and a closed lid locks the session.\n"},
      {{.actor = "loginManager", .holder = "", .done = "notNeeded", .problem = {}},
       "The login manager acts on the lid; the closed-lid helper keeps it from suspending, and a "
       "closed lid locks the session.\n"},
      {{.actor = "other", .holder = "xyz\n", .done = "notChanged", .problem = {}},
       "xyz\\n acts on the lid and may ask for an administrator password to suspend.\n"},
      {{.actor = "mate",
        .holder = "Mate power manager",
        .done = "notChanged",
        .problem = "gsettings set failed"},
       "MATE's power manager acts on the lid and may ask for an administrator password to suspend "
       "(its lid action could not be changed: gsettings set failed).\n"},
  };
  for (const Case& c : cases) {
    CompanionState state = sampleState();
    state.lid = c.lid;
    const std::string said = describeState(state);
    // The lid's line must be the last of the text, so anything printed after it fails here.
    EXPECT_TRUE(said.ends_with(c.said)) << said;
    // The JSON carries the lid's values as they are, with neither the fixed names nor the terminal
    // escaping used in the text.
    EXPECT_EQ(describeStateAsJson(state)["lid"], c.lid.toJson());
  }
  // The case that prints nothing: an actor and a holder are known, but `done` is "none", and that
  // alone must keep the sentence out.
  CompanionState state = sampleState();
  state.lid = {.actor = "kde", .holder = "PowerDevil", .done = "none", .problem = {}};
  EXPECT_EQ(describeState(state).find("acts on the lid"), std::string::npos);
}

// --json changes only how the answer is printed: the message sent is the same as for a plain
// --status.
TEST(CommandLine, JsonGivesTheStateAsOneObjectOfRawValues) {
  const CommandRun run({"--status", "--json"});
  EXPECT_EQ(run.outcome.status, 0);
  EXPECT_EQ(run.outcome.standardError, "");
  ASSERT_EQ(run.sent.size(), 1u);
  EXPECT_EQ(run.sent[0], std::string(kCommandSelector) + " " + commandToJson(URLCommand::status()));
  ASSERT_TRUE(run.outcome.standardOutput.ends_with("}\n"));
  // One newline in all, the final one checked above, means that the object is on a single line and
  // a script can read it with one line read.
  EXPECT_EQ(std::count(run.outcome.standardOutput.begin(), run.outcome.standardOutput.end(), '\n'),
            1);
  // Compared as parsed JSON, so spacing does not matter but a missing or additional member does.
  // With a single hold the end appears twice, in that hold and at the top level: 1800 s less the
  // 60 s already gone is 1740.
  EXPECT_EQ(parseJson(run.outcome.standardOutput), Json::parse(R"({
      "serviceRunning": true, "awake": true, "reason": "manual",
      "holds": [{"kind": "session", "endsAt": "2027-01-15T10:29:00Z", "secondsLeft": 1740}],
      "unheld": [],
      "policy": {"mode": "systemAndDisplay", "preventDiskIdle": false,
                 "stayAwakeWithDisplayOff": true, "holdScreensaver": false},
      "endsAt": "2027-01-15T10:29:00Z", "secondsLeft": 1740,
      "triggers": [], "triggersSuppressed": false, "inhibitors": {"system": ["idle", "sleep"],
                      "desktop": {"kinds": ["idle", "suspend"], "holder": "the GNOME session",
                                  "refusal": null}},
      "lidLeaseGranted": true, "helper": "working", "lastEnding": null,
      "lid": {"actor": "", "holder": "", "done": "none", "problem": null},
      "settingsProblem": null})"));

  // Without a session's end, and with the triggers that hold.
  CompanionState state = sampleState();
  // Triggers have no end of their own, so removing the session must leave both end members present
  // and null.
  state.session.reset();
  state.reason = AwakeDecision::Reason::trigger;
  state.holdingTriggers = {Trigger::externalDisplayConnected()};
  const Json json = describeStateAsJson(state);
  EXPECT_TRUE(json["endsAt"].is_null());
  EXPECT_TRUE(json["secondsLeft"].is_null());
  EXPECT_EQ(json["triggers"], Json::parse(R"([{"externalDisplayConnected": {}}])"));
  EXPECT_EQ(json["holds"],
            Json::parse(R"([{"kind": "trigger", "trigger": {"externalDisplayConnected": {}}}])"));
}

// Each hold is listed: the session, each run with its command line and process; the end is the
// last hold's, never while one has none, in whole seconds rounded up; the reason says what holds,
// and "none" when nothing does.
TEST(CommandLine, JsonListsTheHoldsAndTheirEnd) {
  // Starts each run 0.4 s before kNow, so the time left is not a whole number: a limit of 30 s
  // leaves 29.6 s, which must be given as 30. Rounding down would give 29.
  const auto run = [](SessionEnding ending, std::int64_t pid) {
    return RunHold{{"make", "-j4"}, pid, Session{AwakePolicy::off(), ending, kNow + -0.4}};
  };
  // `reason` is what the state carries and `reasonName` what the JSON must say; the two differ
  // when only runs hold. A null `secondsLeft` stands for no end.
  struct Case {
    const char* what;
    std::optional<Session> session;
    std::vector<RunHold> runs;
    AwakeDecision::Reason reason;
    std::string reasonName;
    Json secondsLeft;
  };
  // Started 0.5 s before kNow, which leaves 599.5 s of the 600 and so checks rounding up for
  // sessions as well as for runs.
  const Session session{AwakePolicy::off(), SessionEnding::after(600), kNow + -0.5};
  // The latest end wins: a 600 s session beside a 1200 s run gives 1200, and runs of 30 and 90
  // give 90. One hold without an end makes the whole endless. A session's "manual" comes before
  // "run", while runs alone turn both idle and suppressed into "run".
  const Case cases[] = {
      {"a session", session, {}, AwakeDecision::Reason::manual, "manual", 600},
      {"a session and a longer run",
       session,
       {run(SessionEnding::after(1200), 7)},
       AwakeDecision::Reason::manual,
       "manual",
       1200},
      {"a session and a run without end",
       session,
       {run(SessionEnding::indefinite(), 7)},
       AwakeDecision::Reason::manual,
       "manual",
       nullptr},
      {"runs alone",
       std::nullopt,
       {run(SessionEnding::after(30), 7), run(SessionEnding::after(90), 8)},
       AwakeDecision::Reason::idle,
       "run",
       90},
      {"runs after switching off",
       std::nullopt,
       {run(SessionEnding::after(30), 7)},
       AwakeDecision::Reason::suppressed,
       "run",
       30},
      {"nothing", std::nullopt, {}, AwakeDecision::Reason::idle, "none", nullptr},
  };
  for (const Case& c : cases) {
    CompanionState state = sampleState();
    state.session = c.session;
    state.runs = c.runs;
    state.reason = c.reason;
    // Keeps the state consistent with its holds: awake if there is a session or at least one run.
    state.keepingAwake = c.session || !c.runs.empty();
    const Json json = describeStateAsJson(state);
    EXPECT_EQ(json["reason"], c.reasonName) << c.what;
    EXPECT_EQ(json["secondsLeft"], c.secondsLeft) << c.what;
    // Needed beside the equality check, because JSON numbers compare by value: 600.0 would equal
    // 600 and a fractional type would go unnoticed.
    EXPECT_TRUE(json["secondsLeft"].is_null() || json["secondsLeft"].is_number_integer()) << c.what;
    EXPECT_EQ(json["holds"].size(), (c.session ? 1u : 0u) + c.runs.size()) << c.what;
    if (!c.runs.empty()) {
      // Runs are listed after the session and in their own order, so the last entry has to match
      // the last run of the case.
      const Json& last = json["holds"].back();
      EXPECT_EQ(last["kind"], "run") << c.what;
      EXPECT_EQ(last["command"], Json::parse(R"(["make", "-j4"])")) << c.what;
      EXPECT_EQ(last["pid"], c.runs.back().pid) << c.what;
    }
  }
  // The state's JSON carries the runs to the command and the tray, and reads back whole.
  CompanionState state = sampleState();
  state.runs = {run(SessionEnding::after(30), 7)};
  state.unheld = {{"desktop", "refused"}};
  // Compares whole states, so a member that toJson writes but fromJson does not restore, or the
  // reverse, shows up here, including the unheld part set above.
  EXPECT_EQ(CompanionState::fromJson(JsonValue(state.toJson())), state);
}

TEST(CommandLine, RunArgumentsAreALimitThenTheCommand) {
  // An empty `request` means that the arguments are refused; which word is to blame is the next
  // test's matter.
  struct Case {
    std::vector<std::string> arguments;
    std::optional<RunRequest> request;
  };
  // The first "--" ends the limit and everything after it belongs to the command, so a second "--"
  // is passed on to sh. At most one limit is taken: unlike an activation, a run does not add hours
  // and minutes together. No limit means a run without end.
  const Case cases[] = {
      {{"--", "make", "-j2"}, RunRequest{SessionEnding::indefinite(), {"make", "-j2"}}},
      {{"--minutes=30", "--", "make"}, RunRequest{SessionEnding::after(1800), {"make"}}},
      {{"--hours=2", "--", "sh", "--", "x"},
       RunRequest{SessionEnding::after(7200), {"sh", "--", "x"}}},
      {{"make"}, std::nullopt},
      {{"--"}, std::nullopt},
      {{"--minutes=30"}, std::nullopt},
      {{"--minutes=0", "--", "make"}, std::nullopt},
      {{"--minutes=abc", "--", "make"}, std::nullopt},
      {{"--minutes=5", "--hours=1", "--", "make"}, std::nullopt},
      {{"--until=17:30", "--", "make"}, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(readRunArguments(c.arguments), c.request) << ::testing::PrintToString(c.arguments);
}

// What `tarnwick run` does not take is named, the first word of it.
TEST(CommandLine, RefusedRunArgumentsAreNamed) {
  // `said` is only the phrase, without the program's name or a newline; empty means that nothing
  // is refused.
  struct Case {
    std::vector<std::string> arguments;
    std::string said;
  };
  const Case cases[] = {
      {{"--minutes=30", "--", "make"}, ""},
      {{"make"}, "make comes before --, as in run -- make"},
      {{"--"}, "no command after --"},
      {{"--minutes=30"}, "no -- before the command"},
      {{"--minutes=0", "--", "make"}, "--minutes=0 is not a whole number of minutes above 0"},
      {{"--hours=1.5", "--", "make"}, "--hours=1.5 is not a whole number of hours above 0"},
      {{"--minutes", "5", "--", "make"},
       "--minutes takes its value after \"=\", as in --minutes=30"},
      {{"--minutes=5", "--hours=1", "--", "make"},
       "--hours=1 is a second time; give --minutes or --hours once"},
      {{"--until=17:30", "--", "make"}, "unknown option --until for run"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refusedRunArguments(c.arguments), c.said) << ::testing::PrintToString(c.arguments);
    // The two functions must agree on every line: a request is read exactly when no word is
    // refused. If they drifted apart, a line could be refused with an empty message or run despite
    // a complaint.
    EXPECT_EQ(readRunArguments(c.arguments).has_value(), c.said.empty());
  }
}

// A refused settings file's error holds text of the file's (its path, what the decoder quotes):
// shown as the log shows outside text, so no escape sequence reaches the terminal.
TEST(CommandLine, ARefusedSettingsErrorIsShownEscaped) {
  CompanionState state = sampleState();
  // A hex escape in a literal takes every hex digit that follows it, so the characters after each
  // one matter: the s after \x07 and the space after \xae end them. The last three bytes form one
  // UTF-8 character outside ASCII, and each must be shown as its own escape.
  state.settingsProblem = "/home/u/\x1b]0;owned\x07settings.json at \"mode\":\xe2\x80\xae bad";
  EXPECT_NE(
      describeState(state).find(" Settings refused: /home/u/\\x1b]0;owned\\x07settings.json at "
                                "\"mode\":\\xe2\\x80\\xae bad"),
      std::string::npos)
      << describeState(state);
}

// Covers the forms that need no state: help and version answer without contacting the service, and
// --settings prints what the service reports.
TEST(CommandLine, HelpUsageAndSettings) {
  for (const char* asked : {"--help", "-h"}) {
    const CommandRun help({asked});
    EXPECT_EQ(help.outcome.status, 0);
    // Help that was asked for goes to standard output with status 0; below, the same text for an
    // empty command line goes to standard error with status 2.
    EXPECT_EQ(help.outcome.standardOutput, usageText());
    EXPECT_TRUE(help.sent.empty());
  }
  const CommandRun version({"--version"});
  EXPECT_EQ(version.outcome.status, 0);
  // The macro is joined to its neighbours as adjacent string literals, so it must itself be
  // defined as a quoted string.
  EXPECT_EQ(version.outcome.standardOutput, "tarnwick " TARNWICK_VERSION "\n");
  EXPECT_TRUE(version.sent.empty());

  const CommandRun none({});
  EXPECT_EQ(none.outcome.status, 2);
  EXPECT_EQ(none.outcome.standardError, usageText());
  EXPECT_EQ(none.outcome.standardOutput, "");
  EXPECT_TRUE(none.sent.empty());

  const CommandRun settings({"--settings"});
  EXPECT_EQ(settings.outcome.status, 0);
  // The path is the one in the service's answer, not one worked out by the command, and the
  // settings follow as indented JSON, hence the line break after the brace.
  EXPECT_TRUE(settings.outcome.standardOutput.starts_with(
      "Settings file: /home/u/.config/tarnwick/settings.json\nSettings in force:\n{\n"));
}

// --set changes one setting: the settings in force are read, the one member changed and the whole
// written back, which the service turns into a change of that member alone. A name that is no
// setting, a value of another kind or a malformed line sends no write.
TEST(CommandLine, SetChangesOneSettingThroughTheService) {
  // `value` is what must stand at `member` in the settings that are written back, and `said` is
  // the complete standard output.
  struct Case {
    std::vector<std::string> arguments;
    std::string member;  // a JSON pointer into the settings written
    Json value;
    std::string said;
  };
  // The text after "=" becomes a value of the setting's own kind: true a boolean, 25 a number. A
  // string may be given bare or in JSON quotes, and both are confirmed in quotes. A dot in the
  // name steps into a group, so policy.mode is /policy/mode.
  const Case written[] = {
      {{"--set", "keepAwakeWithLidClosed=true"},
       "/keepAwakeWithLidClosed",
       true,
       "keepAwakeWithLidClosed is now true\n"},
      {{"--set", "batteryRule.stopBelowPercent=25"},
       "/batteryRule/stopBelowPercent",
       25,
       "batteryRule.stopBelowPercent is now 25\n"},
      {{"--set", "policy.mode=systemOnly"},
       "/policy/mode",
       "systemOnly",
       "policy.mode is now \"systemOnly\"\n"},
      {{"--set", "triggerMatch=\"all\""}, "/triggerMatch", "all", "triggerMatch is now \"all\"\n"},
  };
  for (const Case& c : written) {
    const CommandRun run(c.arguments);
    EXPECT_EQ(run.outcome.status, 0) << c.arguments[1] << run.outcome.standardError;
    EXPECT_EQ(run.outcome.standardOutput, c.said);
    // Two messages in this order: the read, whose empty payload leaves just the selector and a
    // space, then the write.
    ASSERT_EQ(run.sent.size(), 2u) << c.arguments[1];
    EXPECT_EQ(run.sent[0], std::string(kSettingsSelector) + " ");
    Json expected = CompanionSettings::defaults().toJson();
    expected[Json::json_pointer(c.member)] = c.value;
    // Skips the selector and the one space after it, which leaves the payload.
    EXPECT_EQ(Json::parse(run.sent[1].substr(kSettingsSelector.size() + 1)), expected)
        << c.arguments[1];
  }

  struct Refusal {
    std::vector<std::string> arguments;
    std::string said;
  };
  // Four sources of refusal: a value of the wrong kind, a name that is unknown, a list that cannot
  // be set this way, and a line without exactly one NAME=VALUE. In the first two the name is well
  // formed, so the settings' own shape has to decide.
  const Refusal refusals[] = {
      {{"--set", "keepAwakeWithLidClosed=yes"},
       "tarnwick: keepAwakeWithLidClosed takes true or false\n"},
      {{"--set", "batteryRule.stopBelowPercent=ten"},
       "tarnwick: batteryRule.stopBelowPercent takes a number\n"},
      {{"--set", "lidClosed=true"},
       "tarnwick: no setting lidClosed to set; tarnwick --settings shows them (a list or a group "
       "is edited in the settings file)\n"},
      {{"--set", "triggers=[]"},
       "tarnwick: no setting triggers to set; tarnwick --settings shows them (a list or a group "
       "is edited in the settings file)\n"},
      {{"--set", "keepAwakeWithLidClosed"},
       "tarnwick: --set takes NAME=VALUE, as in --set keepAwakeWithLidClosed=true\n"},
      {{"--set"},
       "tarnwick: --set takes one NAME=VALUE, as in --set keepAwakeWithLidClosed=true\n"},
      {{"--set", "a=1", "b=2"},
       "tarnwick: --set takes one NAME=VALUE, as in --set keepAwakeWithLidClosed=true\n"},
  };
  for (const Refusal& c : refusals) {
    const CommandRun run(c.arguments);
    EXPECT_EQ(run.outcome.status, 2) << c.said;
    EXPECT_EQ(run.outcome.standardError, c.said);
    // One message is allowed, since the settings in force may be read to learn a setting's name
    // and kind. A second would be the write, which must not happen.
    EXPECT_LE(run.sent.size(), 1u) << c.said;
  }

  // "sideways" is a string like any valid mode, so the command's own check of the kind lets it
  // through and the service decides. Its refusal gives status 1, where a mistake in the arguments
  // gives 2.
  const CommandRun refused({"--set", "policy.mode=sideways"}, "policy.mode: not a mode");
  EXPECT_EQ(refused.outcome.status, 1);
  EXPECT_EQ(refused.outcome.standardError,
            "tarnwick: the service did not set policy.mode: policy.mode: not a mode\n");
}

TEST(CommandLine, AServiceThatIsNotRunningOrRefusesIsOneSentence) {
  const std::string kRefused =
      "The tarnwick service refused the command: it closed the connection without an answer (it "
      "serves only its own user, and only commands of its own version).\n";
  struct Case {
    std::errc error;
    std::string said;
  };
  // A missing socket and a refused connection both mean that nothing is listening, so they share
  // the advice to start the service. A reset and a broken pipe mean that something was there and
  // hung up. A timeout fits neither and is passed on with its label, "answer", and the system's
  // own text.
  const Case cases[] = {
      {std::errc::no_such_file_or_directory,
       "The tarnwick service is not running; start it with: systemctl --user start tarnwick\n"},
      {std::errc::connection_refused,
       "The tarnwick service is not running; start it with: systemctl --user start tarnwick\n"},
      {std::errc::timed_out, "The tarnwick service did not answer: answer: Connection timed out\n"},
      {std::errc::connection_reset, kRefused},
      {std::errc::broken_pipe, kRefused},
  };
  for (const Case& c : cases) {
    // Called directly rather than through CommandRun, whose callback has no way to fail.
    const CommandOutcome outcome = runCommandLine(
        {"--status"},
        [&](std::string_view, std::string_view) -> Result<Frame> {
          return SystemError{std::make_error_code(c.error), "answer"};
        },
        kNow, &kUtc);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.standardError, c.said);
    EXPECT_EQ(outcome.standardOutput, "");

    // For scripts, the same as one JSON object on standard output.
    const CommandOutcome json = runCommandLine(
        {"--status", "--json"},
        [&](std::string_view, std::string_view) -> Result<Frame> {
          return SystemError{std::make_error_code(c.error), "answer"};
        },
        kNow, &kUtc);
    // --json moves the problem from standard error to standard output but does not hide it from
    // the exit status.
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.standardError, "");
    ASSERT_TRUE(json.standardOutput.ends_with("}\n"));
    // "problem" is the same sentence without its final newline, which is what the shortened substr
    // takes off.
    EXPECT_EQ(parseJson(json.standardOutput),
              (Json{{"serviceRunning", false},
                    {"awake", false},
                    {"problem", c.said.substr(0, c.said.size() - 1)}}));
  }
}

// Without the service, "--settings" reads the file itself: the defaults for a missing file or
// member, a refused file named with its line and column and status 1. A service that refuses
// is said as before, the file left unread.
TEST(CommandLine, WithoutTheServiceTheSettingsAreReadFromTheFile) {
  const testing::TempDir folder;
  const std::string path = folder / "settings.json";
  // The expected result for a file that names one setting: that one changed, all others at their
  // defaults.
  CompanionSettings lidOn = CompanionSettings::defaults();
  lidOn.keepAwakeWithLidClosed = true;
  // An empty `file` means that no file exists, which is different from one with no text in it.
  struct Case {
    std::optional<std::string> file;
    int status;
    std::string said;
  };
  const Case cases[] = {
      {std::nullopt, 0,
       "The tarnwick service is not running; no file: the defaults:\n" +
           CompanionSettings::defaults().toJson().dump(2) + "\n"},
      {R"({"keepAwakeWithLidClosed": true})", 0,
       "The tarnwick service is not running; the file reads as:\n" + lidOn.toJson().dump(2) + "\n"},
      {"{\n  \"policy\": [\n}", 1,
       "The tarnwick service is not running; the file is refused: " + path +
           " at line 3, column 1: not valid JSON (syntax error"},
  };
  for (const Case& c : cases) {
    // Each case starts without a file, so that one left by an earlier case cannot be read in its
    // place; removing a file that does not exist is no error.
    std::filesystem::remove(path);
    if (c.file) testing::writeFile(path, *c.file);
    // Both errors mean that the service is not running, and both must lead to the same reading of
    // the file.
    for (const std::errc down :
         {std::errc::no_such_file_or_directory, std::errc::connection_refused}) {
      const CommandOutcome outcome = runCommandLine(
          {"--settings"},
          [&](std::string_view, std::string_view) -> Result<Frame> {
            return SystemError{std::make_error_code(down), "connect"};
          },
          kNow, &kUtc, path);
      EXPECT_EQ(outcome.status, c.status) << c.said;
      // Accepted settings and a refused file may be printed on different streams; joining them
      // lets one check cover both, while the status tells them apart.
      const std::string out = outcome.standardOutput + outcome.standardError;
      // A find that returns 0 means that the output starts with this text; whatever follows is
      // left open, as the refused file's message needs.
      EXPECT_EQ(out.find("Settings file: " + path + "\n" + c.said), 0u) << out;
    }
  }
  // The malformed file of the last case is still in place, so reading it would put a complaint
  // about the file in the output. A reset connection shows that a service is there, and its
  // refusal must be reported instead.
  const CommandOutcome refused = runCommandLine(
      {"--settings"},
      [&](std::string_view, std::string_view) -> Result<Frame> {
        return SystemError{std::make_error_code(std::errc::connection_reset), "answer"};
      },
      kNow, &kUtc, path);
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(refused.standardError.starts_with("The tarnwick service refused"))
      << refused.standardError;
}

// An activation that nothing holds says so with status 1; one held in part names the part
// missing with status 0; the other commands' status does not depend on it.
TEST(CommandLine, AnActivationThatNothingHoldsFails) {
  // `said` needs only to occur somewhere in standard output, since the rest of the state is
  // printed around it.
  struct Case {
    const char* what;
    bool keepingAwake;
    std::vector<UnheldPart> unheld;
    std::vector<std::string> arguments;
    int status;
    std::string said;
  };
  // The parts are named by key and reason; in the text "system" becomes the login manager's locks
  // and "desktop" the desktop's inhibitors, each with its reason in brackets.
  const std::vector<UnheldPart> both{{"system", "no system bus"}, {"desktop", "refused"}};
  // The same unheld state gives status 1 after --activate or --toggle, which asked for something
  // that did not happen, and 0 after --status, which only asked to be told. With one part missing
  // but the system still kept awake, the activation counts as done.
  const Case cases[] = {
      {"nothing held",
       false,
       both,
       {"--activate"},
       1,
       "Not keeping awake: nothing could hold it; not held: the login manager's locks (no system "
       "bus) and the desktop's inhibitors (refused).\n"},
      {"nothing held, toggled on", false, both, {"--toggle"}, 1, "Not keeping awake: nothing"},
      {"nothing held, as JSON", false, both, {"--activate", "--json"}, 1, "{"},
      {"nothing held, looked at", false, both, {"--status"}, 0, "Not keeping awake: nothing"},
      {"held in part",
       true,
       {{"system", "no system bus"}},
       {"--activate"},
       0,
       "Not held: the login manager's locks (no system bus).\n"},
      {"held whole", true, {}, {"--activate"}, 0, "Keeping awake until "},
  };
  for (const Case& c : cases) {
    CompanionState state = sampleState();
    state.keepingAwake = c.keepingAwake;
    state.unheld = c.unheld;
    // The callback answers with this case's state whatever is asked, so the differences in status
    // come from the arguments and the state alone.
    const CommandOutcome outcome = runCommandLine(
        c.arguments,
        [&](std::string_view, std::string_view) -> Result<Frame> {
          return Frame{std::string(kStateSelector), state.toJson().dump()};
        },
        kNow, &kUtc);
    EXPECT_EQ(outcome.status, c.status) << c.what;
    EXPECT_NE(outcome.standardOutput.find(c.said), std::string::npos)
        << c.what << ": " << outcome.standardOutput;
    // The search for "{" says little about an object, so the JSON case is also parsed and must say
    // that nothing is kept awake.
    if (c.arguments.back() == "--json") {
      EXPECT_EQ(parseJson(outcome.standardOutput)["awake"], false) << c.what;
    }
  }
}

}  // namespace
}  // namespace tarnwick
