// Install and removal runs: staging, the command that reaches the script, outcomes and clean-up,
// with a stand-in elevation program and stand-in scripts.
#include <unistd.h>

#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>
#include <string>

#include "InstallerTestSupport.hpp"
#include "config/Names.hpp"
#include "installer/Installer.hpp"

using tarnwick::Installer;
using namespace tarnwick::testing;

namespace {

const QString installedText = QStringLiteral(
    "In Tarnwick, switch on Keep awake with the lid closed in Settings › General. Tarnwick Lid is "
    "now in Applications, to remove it later.");
const QString removedText = QStringLiteral("Removed, and the lid override is cleared.");

const QByteArray passOn = "#!/bin/sh\nexec \"$@\"\n";
// Ends without running its arguments, so neither "runs" nor "record" is written.
const QByteArray dismiss = "#!/bin/sh\nexit 126\n";

// Records its path, arguments, environment and the modes of what was staged beside it, then
// ends as the files "status" and "stderr" of the fixture say. On success it installs or removes
// the helper files the installer checks.
const char* const standInScript = R"script(#!/bin/bash
fixture=@FIXTURE@
here=$(dirname "$0")
copied=no
[ -f "${LID_APP-}/Contents/Info.plist" ] && copied=yes
printf '%s\0' "$0" "$#" "$@" "${BINARY-unset}" "${LID_APP-unset}" \
  "$(stat -c %a "$here" "$0" "$here/TarnwickLid" | tr '\n' ' ')" "$copied" >"$fixture/record"
echo run >>"$fixture/runs"
status=$(cat "$fixture/status")
if [ "$status" = 0 ]; then
  if [ "${1-}" = --remove ]; then
    rm -f "$fixture/TarnwickLid" "$fixture/orvu.tarnwick.lid.plist"
  else
    printf '#!/bin/sh\n' >"$fixture/TarnwickLid"
    chmod 755 "$fixture/TarnwickLid"
    touch "$fixture/orvu.tarnwick.lid.plist"
  fi
fi
cat "$fixture/stderr" >&2
exit "$status"
)script";

// Stands in for the administrator program: writes the mark the real one writes first, records its
// arguments, and ends as the fixture's "status" and "stderr" say; on success it switches the
// helper on (the helper executable, the daemon's enabling link present) or off.
const char* const standInAdmin = R"script(#!/bin/bash
fixture=@FIXTURE@
printf '\036tarnwick: elevated\n' >&2
printf '%s\0' "$#" "$@" >"$fixture/record"
echo run >>"$fixture/runs"
status=$(cat "$fixture/status")
if [ "$status" = 0 ]; then
  if [ "$1" = remove ]; then
    rm -f "$fixture/daemon-enabled"
  else
    ln -sf "$fixture/unit" "$fixture/daemon-enabled"
  fi
fi
cat "$fixture/stderr" >&2
exit "$status"
)script";

const QString linuxInstalledText = QStringLiteral(
    "In the Tarnwick indicator's menu, tick Also with the lid closed (or run tarnwick --set "
    "keepAwakeWithLidClosed=true). Open Tarnwick Lid again to remove it later.");

}  // namespace

class InstallRunTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> dir_;

  QString path(const QString& name) const { return dir_->filePath(name); }

  // The script runs from a staged copy elsewhere, so it cannot find the fixture from its own place
  // and gets the path written into its text.
  QByteArray script() const {
    return QByteArray(standInScript).replace("@FIXTURE@", dir_->path().toUtf8());
  }

  // Removes both files first, so the result does not depend on what was there before. For the
  // macOS profile these are the paths makeInstaller gives as daemonBinary and daemonJob.
  void setInstalled(bool installed) {
    QFile::remove(path("TarnwickLid"));
    QFile::remove(path("orvu.tarnwick.lid.plist"));
    if (installed) {
      writeFile(path("TarnwickLid"), "#!/bin/sh\n", 0755);
      writeFile(path("orvu.tarnwick.lid.plist"), "<plist/>\n");
    }
  }

  void setScriptEnd(int status, const QByteArray& errorOutput) {
    writeFile(path("status"), QByteArray::number(status));
    writeFile(path("stderr"), errorOutput);
  }

  // A null `elevation` leaves the elevation program out.
  std::unique_ptr<Installer> makeInstaller(const QString& executable, const QString& temporary,
                                           const QByteArray& elevation = passOn,
                                           std::function<void()> beforeElevating = {}) {
    // Null and empty differ here: only a default-constructed QByteArray skips the file. The
    // installer is given the path either way, so the program's absence shows when it is needed.
    if (!elevation.isNull()) writeFile(path("elevate"), elevation, 0755);
    auto installer = std::make_unique<Installer>(tarnwick::InstallerSetup{
        .daemonBinary = path("TarnwickLid").toStdString(),
        .daemonJob = path("orvu.tarnwick.lid.plist").toStdString(),
        .executable = QFile::encodeName(executable).toStdString(),
        .temporaryDirectory = QFile::encodeName(temporary).toStdString(),
        .elevationProgram = path("elevate").toStdString(),
        .beforeElevating = std::move(beforeElevating),
        .profile = tarnwick::kMacosInstaller,
    });
    installer->buildWindow();
    installer->refresh();
    return installer;
  }

  // Waits up to a minute while turning the event loop, which the installer needs to do its work,
  // then checks that both buttons can be pressed again after any outcome. It must return void,
  // because the QTest macros leave by a plain return when they fail.
  static void finish(Installer& installer) {
    QTRY_VERIFY_WITH_TIMEOUT(!installer.isBusy(), 60'000);
    QVERIFY(installer.actionButton()->isEnabled());
    QVERIFY(installer.removeButton()->isEnabled());
  }

  int runs() const { return static_cast<int>(readFile(path("runs")).count('\n')); }

  // Each field ends with a NUL, the one byte a path cannot hold, so splitting yields an empty
  // piece at the end, which is dropped. For example, "1", NUL, "remove", NUL splits into three
  // pieces and gives two fields.
  QList<QByteArray> record() const {
    QList<QByteArray> fields = readFile(path("record")).split('\0');
    if (!fields.isEmpty()) fields.removeLast();
    return fields;
  }

  // Hidden entries count too, so an empty list means that nothing was left behind. A directory
  // that does not exist also gives an empty list.
  static QStringList entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  }

 private slots:
  // QTest calls this before each test and each data row, so no row sees files from another.
  // Replacing dir_ deletes the previous directory.
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    // A value inherited from the environment of the test run must not reach the installers built
    // here.
    qunsetenv("TARNWICK_LID_PREVIEW");
    // Success without output is the default; tests that want another end call setScriptEnd again.
    setScriptEnd(0, {});
  }

  // "remove" picks both the button and the starting state, since a removal begins with the helper
  // installed. "status" and "errorOutput" matter only where the elevation program runs the script.
  void outcome_data() {
    QTest::addColumn<bool>("remove");
    QTest::addColumn<QByteArray>("elevation");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("errorOutput");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<bool>("installedAfter");
    // What the script writes to standard error must not show when it succeeds.
    QTest::newRow("install") << false << passOn << 0 << QByteArray("noise\n") << installedText
                             << true;
    QTest::newRow("removal") << true << passOn << 0 << QByteArray() << removedText << false;
    QTest::newRow("dismissed prompt")
        << false << dismiss << 0 << QByteArray() << QStringLiteral("Cancelled.") << false;
    QTest::newRow("failure with a message")
        << false << passOn << 1 << QByteArray("Could not place /opt/Tarnwick Lid.app.\n")
        << QStringLiteral("Could not place /opt/Tarnwick Lid.app.") << false;
    QTest::newRow("removal failing without a message")
        << true << passOn << 2 << QByteArray() << QStringLiteral("The install did not finish.")
        << true;
    // Same status as the dismissed prompt, but here the script ran, so its message is shown
    // instead of "Cancelled."
    QTest::newRow("the script's own 126 is a failure, not a cancellation")
        << false << passOn << 126 << QByteArray("Could not run the helper.\n")
        << QStringLiteral("Could not run the helper.") << false;
    QTest::newRow("not authorized")
        << false
        << QByteArray(
               "#!/bin/sh\necho 'Error executing command as another user: Not "
               "authorized' >&2\nexit 127\n")
        << 0 << QByteArray()
        << QStringLiteral(
               "Could not get administrator rights. Error executing command as another "
               "user: Not authorized")
        << false;
    // The null elevation leaves the program out. The expected text holds a placeholder because the
    // fixture's path is known only once the row runs.
    QTest::newRow("no elevation program")
        << true << QByteArray() << 0 << QByteArray()
        << QStringLiteral("Could not ask for an administrator password: @ELEVATE@ is missing.")
        << true;
  }

  void outcome() {
    QFETCH(bool, remove);
    QFETCH(QByteArray, elevation);
    QFETCH(int, status);
    QFETCH(QByteArray, errorOutput);
    QFETCH(QString, detail);
    QFETCH(bool, installedAfter);
    detail.replace("@ELEVATE@", path("elevate"));
    setInstalled(remove);
    setScriptEnd(status, errorOutput);
    const auto installer =
        makeInstaller(makeBundle(path("app"), script(), "helper"), path("tmp"), elevation);

    (remove ? installer->removeButton() : installer->actionButton())->click();
    // Read straight after the click, before finish turns the event loop: the press must show the
    // busy state at once and leave the run itself for later.
    QCOMPARE(installer->statusLabel()->text(), remove ? "Removing…" : "Installing…");
    QCOMPARE(installer->detailLabel()->text(), "macOS will ask for your password.");
    QVERIFY(!installer->actionButton()->isEnabled());
    QVERIFY(!installer->removeButton()->isEnabled());
    finish(*installer);

    QCOMPARE(installer->detailLabel()->text(), detail);
    QCOMPARE(installer->statusLabel()->text(), installedAfter ? "Installed" : "Not installed");
    // isVisible also needs the window itself to be shown, so this row of checks works only on a
    // displayed window.
    QCOMPARE(installer->removeButton()->isVisible(), installedAfter);
    // Only passOn reaches the script. A dismissed, refused or missing elevation program must leave
    // the count at 0.
    QCOMPARE(runs(), elevation == passOn ? 1 : 0);
    // The staging directory must be gone after failures and cancellations as well as after
    // success.
    QCOMPARE(entries(path("tmp")), QStringList());
  }

  // Every staged path reaches the script byte for byte, however it is spelled.
  void stagedPathsReachTheScriptUnchanged() {
    // Holds a space, both quotes, a backslash and both forms of command substitution. The path
    // passes through shell quoting and the statement's own escaping, and a slip in either would
    // change it or run id.
    const QString temporary = path("a b'c\"d\\e $(id) `id`");
    const auto installer = makeInstaller(makeBundle(path("app"), script(), "helper"), temporary);

    installer->actionButton()->click();
    finish(*installer);
    QCOMPARE(installer->detailLabel()->text(), installedText);
    QList<QByteArray> fields = record();
    // Without arguments the script records six fields: its path, the argument count, BINARY,
    // LID_APP, the modes and whether the app was copied.
    QCOMPARE(fields.size(), 6);
    const QString staging = QFileInfo(QString::fromUtf8(fields[0])).path();
    const QRegularExpression name(
        "^TarnwickLid-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
    QCOMPARE(QFileInfo(staging).path(), temporary);
    // The directory's name ends in a UUID in capitals, 8-4-4-4-12 digits, so separate runs do not
    // share one.
    QVERIFY2(name.match(QFileInfo(staging).fileName()).hasMatch(), qPrintable(staging));
    QCOMPARE(fields[0], (staging + "/install-lid-helper.sh").toUtf8());
    QCOMPARE(fields[1], "0");
    QCOMPARE(fields[2], (staging + "/TarnwickLid").toUtf8());
    QCOMPARE(fields[3], (staging + "/Tarnwick Lid.app").toUtf8());
    // The modes of the staging directory, the script and the helper. The script turns stat's
    // newlines into spaces, hence the one at the end.
    QCOMPARE(fields[4], "755 755 755 ");
    // The script found Contents/Info.plist under LID_APP, so the app had been copied before the
    // script started.
    QCOMPARE(fields[5], "yes");

    installer->removeButton()->click();
    finish(*installer);
    QCOMPARE(installer->detailLabel()->text(), removedText);
    fields = record();
    // The --remove argument adds a field after the count and moves the later ones up by one.
    QCOMPARE(fields.size(), 7);
    QVERIFY(fields[0].startsWith(temporary.toUtf8() + "/TarnwickLid-"));
    QCOMPARE(fields[1], "1");
    QCOMPARE(fields[2], "--remove");
    // A removal passes neither BINARY nor LID_APP; the script writes "unset" for a variable that
    // is missing from its environment.
    QCOMPARE(fields[3], "unset");
    QCOMPARE(fields[4], "unset");
    QCOMPARE(entries(temporary), QStringList());
  }

  void secondPressWhileBusyIsIgnored() {
    setInstalled(true);
    const auto installer = makeInstaller(makeBundle(path("app"), script(), "helper"), path("tmp"));
    installer->actionButton()->click();
    // Calling run directly gets past the disabled buttons, so this checks that the installer
    // itself turns away a second run, whichever value it is given.
    installer->run(true);
    installer->run(false);
    QCOMPARE(installer->statusLabel()->text(), "Installing…");
    finish(*installer);
    QCOMPARE(runs(), 1);
    // No arguments were passed: the one run was the install that began first.
    QCOMPARE(record().value(1), "0");
  }

  // While the script runs, the screen shows the busy state; presses made then, queued while the
  // main thread was blocked, are dropped when the run ends.
  void busyStateIsOnScreenAndPressesDuringTheRunAreDropped() {
    // Makes the Remove button visible and usable, so that a press wrongly kept would start a
    // second run.
    setInstalled(true);
    // The hook has to exist before the installer it looks at. It captures this pointer by
    // reference, and the pointer is set before the click that leads to the call.
    Installer* running = nullptr;
    QImage shown;
    QImage drawn;
    const auto lookAndPress = [&] {
      QWidget* window = running->window();
      // Takes the pixels from the screen, while the next line has the widget draw itself afresh.
      // They agree only if the busy state was painted before the run blocks the main thread.
      shown = window->screen()->grabWindow(window->winId()).toImage();
      drawn = window->grab().toImage();
      shown.save(QStringLiteral(SCREENSHOT_DIR "/installer-busy.png"));
      QPushButton* remove = running->removeButton();
      const QPointF centre = QRectF(remove->rect()).center();
      // Posted, not sent, so that both events wait in the queue like a real press made during the
      // run. The queue owns them, so they are not deleted here.
      for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QCoreApplication::postEvent(
            remove,
            new QMouseEvent(type, centre, remove->mapToGlobal(centre), Qt::LeftButton,
                            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                            Qt::NoModifier));
      }
      QCoreApplication::postEvent(window,
                                  new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
    };
    const auto installer = makeInstaller(makeBundle(path("app"), script(), "helper"), path("tmp"),
                                         passOn, lookAndPress);
    running = installer.get();
    // Before the window is exposed, the screen would not show it yet.
    QVERIFY(QTest::qWaitForWindowExposed(installer->window()));

    installer->actionButton()->click();
    finish(*installer);
    // Also fails if the hook was never called, as the image then stays null.
    QVERIFY(!shown.isNull());
    // The two grabs can differ in pixel format, which would make equal pictures compare as
    // different.
    QCOMPARE(shown.convertToFormat(QImage::Format_RGB32),
             drawn.convertToFormat(QImage::Format_RGB32));
    // Gives a press that survived the end of the run time to start another one before the checks
    // below.
    QTest::qWait(200);
    QVERIFY(!installer->isBusy());
    QCOMPARE(runs(), 1);
    QCOMPARE(record().value(1), "0");
    QCOMPARE(installer->detailLabel()->text(), installedText);
    QCOMPARE(installer->statusLabel()->text(), "Installed");
  }

  // "detail" is only the start of the expected text, as some messages go on after it.
  void stagingFailure_data() {
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("detail");
    QTest::newRow("bundle without resources")
        << "no resources" << QStringLiteral("This copy of Tarnwick Lid is damaged.");
    QTest::newRow("program outside a bundle")
        << "bare program" << QStringLiteral("This copy of Tarnwick Lid is damaged.");
    QTest::newRow("helper missing from the resources")
        << "no helper" << QStringLiteral("Could not copy");
    QTest::newRow("temporary directory is a file")
        << "temporary file" << QStringLiteral("Could not create");
  }

  // Starts from a complete bundle and spoils one thing for each layout, so each row fails for a
  // single reason.
  void stagingFailure() {
    QFETCH(QString, layout);
    QFETCH(QString, detail);
    QString executable = makeBundle(path("app"), script(), "helper");
    const QString resources = path("app/Tarnwick Lid.app/Contents/Resources");
    if (layout == "no resources") QVERIFY(QDir(resources).removeRecursively());
    // A path straight in the fixture directory, with no Contents directory around it to find the
    // resources in.
    if (layout == "bare program") executable = path("TarnwickLidInstaller");
    if (layout == "no helper") QVERIFY(QFile::remove(resources + "/TarnwickLid"));
    // With a plain file of that name, no staging directory can be created below it.
    if (layout == "temporary file") writeFile(path("tmp"), "");
    const auto installer = makeInstaller(executable, path("tmp"));

    installer->actionButton()->click();
    finish(*installer);
    QVERIFY2(installer->detailLabel()->text().startsWith(detail),
             qPrintable(installer->detailLabel()->text()));
    QCOMPARE(installer->statusLabel()->text(), "Not installed");
    // The elevation program is in place and would have run the script, so 0 shows that staging
    // failed before elevation.
    QCOMPARE(runs(), 0);
  }

  // The Linux step: no staging; the elevation program runs the fixed administrator program with
  // "install" or "remove", and the window reads the helper and the daemon's enabling link.
  void linuxOutcome_data() {
    QTest::addColumn<bool>("remove");
    QTest::addColumn<QByteArray>("elevation");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("errorOutput");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<bool>("installedAfter");
    QTest::newRow("install") << false << passOn << 0 << QByteArray("started\n")
                             << linuxInstalledText << true;
    QTest::newRow("removal") << true << passOn << 0 << QByteArray() << removedText << false;
    QTest::newRow("dismissed prompt")
        << false << dismiss << 0 << QByteArray() << QStringLiteral("Cancelled.") << false;
    QTest::newRow("failure with a message")
        << false << passOn << 1
        << QByteArray("Could not start " TARNWICK_DAEMON_UNIT " (see journalctl -u …).\n")
        << QStringLiteral("Could not start " TARNWICK_DAEMON_UNIT " (see journalctl -u …).")
        << false;
    QTest::newRow("removal failing without a message")
        << true << passOn << 1 << QByteArray() << QStringLiteral("The install did not finish.")
        << true;
    QTest::newRow("the program's own 126 is a failure, not a cancellation")
        << true << passOn << 126 << QByteArray("Could not disable it.\n")
        << QStringLiteral("Could not disable it.") << true;
  }

  void linuxOutcome() {
    QFETCH(bool, remove);
    QFETCH(QByteArray, elevation);
    QFETCH(int, status);
    QFETCH(QByteArray, errorOutput);
    QFETCH(QString, detail);
    QFETCH(bool, installedAfter);
    // The helper is present in every row, as a package would leave it; whether it counts as
    // installed depends on the link alone.
    writeFile(path("TarnwickLid"), "#!/bin/sh\n", 0755);
    // The daemon's unit, and when installed the link that enables it.
    writeFile(path("unit"), "[Unit]\n");
    // The unit is written first so that the link has something to point to.
    if (remove) QVERIFY(QFile::link(path("unit"), path("daemon-enabled")));
    writeFile(path("admin"), QByteArray(standInAdmin).replace("@FIXTURE@", dir_->path().toUtf8()),
              0755);
    writeFile(path("elevate"), elevation, 0755);
    setScriptEnd(status, errorOutput);
    Installer installer(tarnwick::InstallerSetup{
        .daemonBinary = path("TarnwickLid").toStdString(),
        .daemonJob = path("daemon-enabled").toStdString(),
        .executable = path("TarnwickLidInstaller").toStdString(),
        .temporaryDirectory = path("tmp").toStdString(),
        .elevationProgram = path("elevate").toStdString(),
        .profile = tarnwick::kLinuxInstaller,
        .adminProgram = path("admin").toStdString(),
    });
    installer.buildWindow();
    installer.refresh();
    // After buildWindow and refresh the window already shows the state found on disk, before any
    // button is pressed.
    QCOMPARE(installer.statusLabel()->text(), remove ? "Installed" : "Not installed");

    (remove ? installer.removeButton() : installer.actionButton())->click();
    QCOMPARE(installer.statusLabel()->text(), remove ? "Removing…" : "Installing…");
    QCOMPARE(installer.detailLabel()->text(), "The system will ask for your password.");
    finish(installer);

    QCOMPARE(installer.detailLabel()->text(), detail);
    QCOMPARE(installer.statusLabel()->text(), installedAfter ? "Installed" : "Not installed");
    QCOMPARE(installer.removeButton()->isVisible(), installedAfter);
    if (elevation == passOn) {
      QCOMPARE(runs(), 1);
      // The administrator program gets exactly one argument, the verb, and no path.
      QCOMPARE(record(), (QList<QByteArray>{"1", remove ? "remove" : "install"}));
    } else {
      QCOMPARE(runs(), 0);
    }
    // Stronger than an empty directory: this step must not even create it.
    QVERIFY(!QFile::exists(path("tmp")));
  }

  // Without the package that brings the administrator program, Install says so and how to get
  // it, and asks for no password.
  void linuxWithoutThePackage() {
    writeFile(path("elevate"), passOn, 0755);
    // The elevation program exists, but the files named as helper and administrator program do
    // not, which is how a system without the package looks.
    Installer installer(tarnwick::InstallerSetup{
        .daemonBinary = path("TarnwickLid").toStdString(),
        .daemonJob = path("daemon-enabled").toStdString(),
        .executable = path("TarnwickLidInstaller").toStdString(),
        .temporaryDirectory = path("tmp").toStdString(),
        .elevationProgram = path("elevate").toStdString(),
        .profile = tarnwick::kLinuxInstaller,
        .adminProgram = path("admin").toStdString(),
    });
    installer.buildWindow();
    installer.refresh();
    installer.actionButton()->click();
    finish(installer);
    QCOMPARE(installer.detailLabel()->text(),
             QStringLiteral("The tarnwick-lid package is not installed. Install it first (sudo apt "
                            "install tarnwick-lid), then press Install again."));
    QCOMPARE(installer.statusLabel()->text(), "Not installed");
    QVERIFY(!QFile::exists(path("record")));
  }

  // The real install script, run through the installer against a temporary root.
  void installAndRemoveWithTheInstallScript() {
    const QString root = path("root");
    QVERIFY(QDir().mkpath(root));
    // Stands in for the helper and logs its arguments, so the test can see how the install script
    // calls it.
    const QByteArray helper = "#!/bin/sh\necho \"$@\" >>" + path("helper.log").toUtf8() + "\n";
    const QString executable = makeBundle(path("app"), readFile(INSTALL_SCRIPT), helper);
    // Sets the root only in the environment of the elevated command, so the script works below the
    // fixture and the test's own environment stays as it is.
    const QByteArray elevation =
        "#!/bin/sh\nexec env TARNWICK_LID_ROOT=" + root.toUtf8() + " \"$@\"\n";
    writeFile(path("elevate"), elevation, 0755);
    // The helper and job paths must match where the install script puts them below its root, or
    // the window would say "Not installed" after a good install.
    Installer installer(tarnwick::InstallerSetup{
        .daemonBinary = (root + "/usr/local/libexec/TarnwickLid").toStdString(),
        .daemonJob = (root + "/Library/LaunchDaemons/").toStdString() +
                     std::string(tarnwick::kDaemonLabel) + ".plist",
        .executable = executable.toStdString(),
        .temporaryDirectory = path("tmp").toStdString(),
        .elevationProgram = path("elevate").toStdString(),
        .profile = tarnwick::kMacosInstaller,
    });
    installer.buildWindow();
    installer.refresh();

    installer.actionButton()->click();
    finish(installer);
    QCOMPARE(installer.detailLabel()->text(), installedText);
    QCOMPARE(installer.statusLabel()->text(), "Installed");
    // The copy in Applications has to carry the script, since removing later starts from that
    // copy.
    QVERIFY(QFile::exists(
        root + "/Applications/Tarnwick Lid.app/Contents/Resources/install-lid-helper.sh"));

    // The same installer goes on to remove, which also checks that a finished run leaves it ready
    // for another.
    installer.removeButton()->click();
    finish(installer);
    QCOMPARE(installer.detailLabel()->text(), removedText);
    QCOMPARE(installer.statusLabel()->text(), "Not installed");
    // Run as root, the script runs nothing from under a stand-in root, the helper included.
    QCOMPARE(readFile(path("helper.log")), ::geteuid() == 0 ? "" : "--revert\n");
    QCOMPARE(entries(path("tmp")), QStringList());
  }
};

// Runs with a QApplication, which the installer's widgets need, so unlike a test without a GUI it
// needs a window system platform.
QTEST_MAIN(InstallRunTest)
#include "InstallRunTest.moc"
