// The administrator statement: what it accepts, and how a run's end becomes an error.
#include <QTemporaryDir>
#include <QTest>
#include <optional>
#include <string>

#include "InstallerTestSupport.hpp"
#include "installer/macos/AdministratorScript.hpp"
#include "installer/macos/InstallCommand.hpp"

using tarnwick::AdministratorScript;
using tarnwick::ScriptError;
using namespace tarnwick::testing;

namespace tarnwick {
// Checks that AdministratorScript reads the one statement form it accepts, and that executing it
// turns each way a run can end into the right error. The prepare tests compare only the parsed
// command and start no process. The execute tests write a small shell script in place of the
// elevation program, pass the row's command through administratorStatement, prepare and execute,
// then compare optional errors, where an empty one means success. The helpers here sit in the
// namespace of ScriptError, so that QCOMPARE finds this toString by argument-dependent lookup and
// can print both sides of a mismatch.
char* toString(const std::optional<ScriptError>& error) {
  if (!error) return qstrdup("no error");
  // QTest frees the text with delete[], so it must be a fresh copy; the temporary behind
  // qPrintable ends with this statement. An error 4 without a message prints as "error 4, message
  // none".
  return qstrdup(qPrintable(
      QStringLiteral("error %1, message %2")
          .arg(error->number)
          .arg(error->message ? QString::fromStdString(*error->message) : QStringLiteral("none"))));
}

/// The error a run failed with, or nothing when it succeeded: what the rows below expect.
std::optional<ScriptError> failure(const ElevatedResult& run) {
  if (run) return std::nullopt;
  return run.error();
}
}  // namespace tarnwick

// Test columns carry their values through Qt's meta-type system, and this macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(std::optional<std::string>)
Q_DECLARE_METATYPE(std::optional<ScriptError>)

class AdministratorScriptTest : public QObject {
  Q_OBJECT

 private slots:
  void prepare_data() {
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<std::optional<std::string>>("command");
    // Starts with the quote that closes the command, so the rows that append it leave their
    // literal open.
    const QByteArray end = "\" with administrator privileges";
    auto row = [](const char* name, const QByteArray& source,
                  const std::optional<std::string>& command) {
      // A column takes only values of its exact type; the lambda's parameter turns plain text and
      // std::nullopt alike into the optional the column holds.
      QTest::newRow(name) << source << command;
    };
    row("plain", "do shell script \"exit 0" + end, "exit 0");
    // The statement holds a\\b \"c\" and must read back as a\b "c": a backslash escapes only a
    // backslash or a quote in the accepted rows.
    row("escapes", "do shell script \"a\\\\b \\\"c\\\"" + end, "a\\b \"c\"");
    // An empty command is accepted and differs from std::nullopt, which marks a refused statement.
    row("empty command", "do shell script \"" + end, "");
    row("other verb", "do shell scripts \"exit 0" + end, std::nullopt);
    row("without privileges", "do shell script \"exit 0\"", std::nullopt);
    row("trailing space", "do shell script \"exit 0" + end + " ", std::nullopt);
    row("leading space", " do shell script \"exit 0" + end, std::nullopt);
    row("bare quote ends the literal early", "do shell script \"a\" & \"b" + end, std::nullopt);
    // The backslash takes the closing quote into the literal, which then has no end.
    row("escape of the closing quote", "do shell script \"a\\" + end, std::nullopt);
    row("unknown escape", "do shell script \"a\\nb" + end, std::nullopt);
    // The length is given because the constructor would otherwise stop at the NUL: 17 bytes up to
    // and including the quote, then a, NUL and b make 20.
    row("NUL", QByteArray("do shell script \"a\0b", 20) + end, std::nullopt);
  }

  void prepare() {
    QFETCH(QByteArray, source);
    QFETCH(std::optional<std::string>, command);
    const auto script = AdministratorScript::prepare(source.toStdString(), "/usr/bin/pkexec");
    // Checked first, since a failed QCOMPARE leaves the test before either optional is read.
    QCOMPARE(script.has_value(), command.has_value());
    if (script) QCOMPARE(script->command(), *command);
  }

  // The statement the installer forms reads back as the command it escaped.
  void statementReadsBackItsCommand() {
    // Between them the commands hold both kinds of quote, single and doubled backslashes, and
    // shell substitutions, which must pass through as plain text.
    for (const std::string command :
         {"BINARY='/a\\b' /bin/bash '/x\"y' --remove", "\\\"\\\\\"", "echo \"$(id)\" `id` \\\\n"}) {
      const auto script =
          AdministratorScript::prepare(tarnwick::administratorStatement(command), "/bin/true");
      QVERIFY(script.has_value());
      QCOMPARE(script->command(), command);
    }
  }

  void execute_data() {
    QTest::addColumn<QByteArray>("elevation");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<std::optional<ScriptError>>("error");
    const QByteArray passOn = "#!/bin/sh\nexec \"$@\"\n";
    // Ends with 126 without running its arguments, which sets a dismissed prompt apart from a
    // command that itself ends with 126.
    const QByteArray dismissed = "#!/bin/sh\necho 'Request dismissed' >&2\nexit 126\n";
    QTest::newRow("success, whatever it prints")
        << passOn << QByteArray("echo out; echo err >&2") << std::optional<ScriptError>();
    QTest::newRow("dismissed prompt")
        << dismissed << QByteArray("exit 0") << std::optional(ScriptError{-128, std::nullopt});
    // The shell's printf writes real newlines; those at the end are cut from the message, the one
    // between the two lines stays.
    QTest::newRow("failure with a message")
        << passOn << QByteArray("printf 'Disk full\\nNo space\\n\\n' >&2; exit 3")
        << std::optional(ScriptError{3, "Disk full\nNo space"});
    QTest::newRow("failure without a message")
        << passOn << QByteArray("exit 4") << std::optional(ScriptError{4, std::nullopt});
    QTest::newRow("only blanks on standard error") << passOn << QByteArray("echo '  ' >&2; exit 1")
                                                   << std::optional(ScriptError{1, std::nullopt});
    // $$ is the shell running the command, so a signal ends it: SIGKILL is 9, reported as 128 + 9
    // = 137.
    QTest::newRow("killed") << passOn << QByteArray("kill -KILL $$")
                            << std::optional(ScriptError{128 + 9, std::nullopt});

    // The statuses the elevation program uses for itself are the command's own when it ran.
    QTest::newRow("the command's own 126 is no dismissal")
        << passOn << QByteArray("echo 'Not executable' >&2; exit 126")
        << std::optional(ScriptError{126, "Not executable"});
    QTest::newRow("the command's own 127")
        << passOn << QByteArray("exit 127") << std::optional(ScriptError{127, std::nullopt});
    QTest::newRow("what the elevation program wrote before the command is dropped")
        << QByteArray("#!/bin/sh\necho 'Warning: odd setup' >&2\nexec \"$@\"\n")
        << QByteArray("echo 'Disk full' >&2; exit 3") << std::optional(ScriptError{3, "Disk full"});

    // The elevation program's own failures, before any command ran.
    QTest::newRow("not authorized")
        << QByteArray(
               "#!/bin/sh\nprintf 'Error executing command as another user: Not "
               "authorized\\n\\nThis incident has been reported.\\n' >&2\nexit 127\n")
        << QByteArray("exit 0")
        << std::optional(
               ScriptError{127,
                           "Could not get administrator rights. Error executing command as another "
                           "user: Not authorized This incident has been reported."});
    // The program's own text follows a fixed opening sentence. In the row above, its line breaks
    // also become single spaces, unlike those in a command's message.
    QTest::newRow("no authentication agent")
        << QByteArray(
               "#!/bin/sh\necho 'Error executing command as another user: No "
               "authentication agent found.' >&2\nexit 127\n")
        << QByteArray("exit 0")
        << std::optional(ScriptError{127,
                                     "Could not get administrator rights. Error executing "
                                     "command as another user: No authentication agent "
                                     "found."});
    QTest::newRow("elevation program killed, silent")
        << QByteArray("#!/bin/sh\nkill -KILL $$\n") << QByteArray("exit 0")
        << std::optional(ScriptError{128 + 9, "Could not get administrator rights."});
  }

  void execute() {
    QFETCH(QByteArray, elevation);
    QFETCH(QByteArray, command);
    QFETCH(std::optional<ScriptError>, error);
    QTemporaryDir dir;
    const QString program = dir.filePath("elevate");
    // Needs the executable bits, as it is started as a program; the directory goes away with dir
    // at the end of each row.
    writeFile(program, elevation, 0755);
    const auto script = AdministratorScript::prepare(
        tarnwick::administratorStatement(command.toStdString()), program.toStdString());
    QVERIFY(script.has_value());
    QCOMPARE(tarnwick::failure(script->execute()), error);
  }

  void missingElevationProgramSaysSo() {
    const auto script = AdministratorScript::prepare(
        "do shell script \"exit 0\" with administrator privileges", "/nonexistent/pkexec");
    // Preparing succeeds although the program does not exist: its absence is reported by execute,
    // under a number of its own.
    QVERIFY(script.has_value());
    QCOMPARE(tarnwick::failure(script->execute()),
             std::optional(ScriptError{
                 AdministratorScript::notStartedNumber,
                 "Could not ask for an administrator password: /nonexistent/pkexec is missing."}));
  }
};

// Runs with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(AdministratorScriptTest)
#include "AdministratorScriptTest.moc"
