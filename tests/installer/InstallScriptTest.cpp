// The install script of the Mac's layout, run against a temporary root: what it places, replaces
// and removes.
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <memory>
#include <string_view>

#include "InstallerTestSupport.hpp"
#include "config/Names.hpp"
#include "core/lid/LeaseRelay.hpp"

using namespace tarnwick::testing;

namespace {

const QString helperPath = QStringLiteral("/usr/local/libexec/TarnwickLid");
QString fromView(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The jobs' labels and the relay's service names, as the build names them.
const QString daemonLabel = fromView(tarnwick::kDaemonLabel);
const QString relayLabel = fromView(tarnwick::kRelayLabel);
const QString daemonPlist = "/Library/LaunchDaemons/" + daemonLabel + ".plist";

QString relayName(std::size_t group) {
  using tarnwick::LeaseRelayService;
  return QString::fromStdString(LeaseRelayService::name(LeaseRelayService::groups.at(group)));
}
const QString supportDir = QStringLiteral("/Library/Application Support/Tarnwick");
const QString relayDir = supportDir + "/relay";
const QString appDir = QStringLiteral("/Applications/Tarnwick Lid.app");
// The unprivileged user that scripts run as where the test runs as root.
constexpr uid_t nobody = 65534;

struct Expected {
  QString path;
  int mode;                // permission bits
  QStringList lines = {};  // lines the file holds
};

QList<Expected> expectedFiles() {
  return {
      {helperPath, 0755},
      {daemonPlist,
       0644,
       {"\t<string>" + daemonLabel + "</string>", "\t\t<string>--daemon</string>"}},
      {supportDir, 0755},
      {relayDir, 01733},
      {appDir + "/Contents/MacOS/TarnwickLidInstaller", 0755},
      {"/Library/LaunchAgents/" + relayLabel + ".plist",
       0644,
       {"\t<string>" + relayLabel + "</string>", "\t\t<string>--relay</string>",
        "\t<key>MachServices</key>", "\t\t<key>" + relayName(0) + "</key>",
        "\t\t<key>" + relayName(1) + "</key>"}},
  };
}

}  // namespace

class InstallScriptTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> dir_;
  QString root_;
  QString binary_;
  QString app_;
  bool asUser_ = false;
  // The script run: the built one, or its copy in the temporary folder once that is handed over
  // (the build folder may be closed to the unprivileged user).
  QString script_ = INSTALL_SCRIPT;

  QString path(const QString& name) const { return dir_->filePath(name); }

  // Runs the script under the temporary root; a null BINARY or LID_APP is left out.
  Finished runScript(const QStringList& arguments, const QString& binary, const QString& app,
                     const QString& root) const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("BINARY");
    environment.remove("LID_APP");
    environment.insert("TARNWICK_LID_ROOT", root);
    if (!binary.isNull()) environment.insert("BINARY", binary);
    if (!app.isNull()) environment.insert("LID_APP", app);
    const QStringList script = QStringList{"/bin/bash", script_} + arguments;
    if (asUser_) {
      return runProcess("/usr/bin/setpriv",
                        QStringList{"--reuid=" + QString::number(nobody),
                                    "--regid=" + QString::number(nobody), "--clear-groups"} +
                            script,
                        environment, dir_->path());
    }
    return runProcess(script.first(), script.mid(1), environment);
  }

  // From here on the temporary folder belongs to an unprivileged user, who runs the script: as
  // root the script runs nothing from under a stand-in root, so the helper's revert is seen only
  // this way. Nothing changes when the test does not run as root.
  void runAsUser() {
    if (::geteuid() != 0) return;
    script_ = path("install-lid-helper.sh");
    QVERIFY(QFile::copy(INSTALL_SCRIPT, script_));
    handOver(dir_->path());
    asUser_ = true;
  }

  // Gives `folder` and everything in it to the unprivileged user.
  static void handOver(const QString& folder) {
    namespace fs = std::filesystem;
    QCOMPARE(::lchown(QFile::encodeName(folder).constData(), nobody, nobody), 0);
    for (const fs::directory_entry& entry :
         fs::recursive_directory_iterator(QFile::encodeName(folder).toStdString())) {
      QCOMPARE(::lchown(entry.path().c_str(), nobody, nobody), 0);
    }
  }

  Finished install() const { return runScript({}, binary_, app_, root_); }
  Finished remove() const { return runScript({"--remove"}, {}, {}, root_); }

  // A helper that notes each run's arguments and whether the property list was there.
  void writeHelper(const QByteArray& end = "exit 0") {
    writeFile(binary_,
              "#!/bin/sh\nstate=absent\n[ -e \"$TARNWICK_LID_ROOT" + daemonPlist.toUtf8() +
                  "\" ] && state=present\necho \"$* $state\" >>" + path("helper.log").toUtf8() +
                  "\n" + end + "\n",
              0755);
  }

 private slots:
  void init() {
    asUser_ = false;
    script_ = INSTALL_SCRIPT;
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    root_ = path("root");
    QVERIFY(QDir().mkpath(root_));
    binary_ = path("stage dir/TarnwickLid");
    app_ = path("stage dir/Tarnwick Lid.app");
    writeHelper();
    writeFile(app_ + "/Contents/MacOS/TarnwickLidInstaller", "#!/bin/sh\n", 0755);
    writeFile(app_ + "/Contents/Resources/AppIcon.png", "png");
  }

  static QStringList entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  }

  void installPlacesEverything() {
    const Finished finished = install();
    QCOMPARE(finished.status, 0);
    QVERIFY2(finished.errorOutput.contains("could not start the services"), finished.errorOutput);

    for (const Expected& file : expectedFiles()) {
      const QString placed = root_ + file.path;
      QVERIFY2(modeOf(placed) == file.mode, qPrintable(file.path));
      const QList<QByteArray> lines = readFile(placed).split('\n');
      for (const QString& line : file.lines) {
        QVERIFY2(lines.contains(line.toUtf8()), qPrintable(file.path + ": " + line));
      }
    }
    QCOMPARE(readFile(root_ + helperPath), readFile(binary_));
    if (::geteuid() == 0) QCOMPARE(QFileInfo(root_ + relayDir).ownerId(), 0U);
  }

  void reinstallReplacesHelperAndApplication() {
    QCOMPARE(install().status, 0);
    writeFile(root_ + appDir + "/Contents/Resources/stale", "old");
    writeHelper("exit 3");
    QCOMPARE(install().status, 0);
    QCOMPARE(readFile(root_ + helperPath), readFile(binary_));
    QVERIFY(!QFile::exists(root_ + appDir + "/Contents/Resources/stale"));
    QVERIFY(QFile::exists(root_ + appDir + "/Contents/Resources/AppIcon.png"));
    QVERIFY(!QFile::exists(root_ + appDir + ".new"));
  }

  void removeRevertsFirstThenRemovesEverything() {
    runAsUser();
    QCOMPARE(install().status, 0);
    writeFile(root_ + supportDir + "/lease.json", "{}");
    writeFile(root_ + relayDir + "/501.json", "{}", 0600);

    const Finished finished = remove();
    QCOMPARE(finished.status, 0);
    QCOMPARE(readFile(path("helper.log")), "--revert present\n");
    for (const Expected& file : expectedFiles()) {
      if (file.path == supportDir) continue;
      QVERIFY2(modeOf(root_ + file.path) < 0, qPrintable(file.path));
    }
    // The folders made for them go too: the stand-in root is as empty as before.
    QCOMPARE(entries(root_), QStringList{"Library"});
    QCOMPARE(entries(root_ + "/Library"), QStringList{"Application Support"});
    // The fixed lease file belongs to whoever placed it.
    QCOMPARE(readFile(root_ + supportDir + "/lease.json"), "{}");

    // Removing again, with nothing installed, succeeds and runs no helper.
    QCOMPARE(remove().status, 0);
    QCOMPARE(readFile(path("helper.log")), "--revert present\n");
  }

  void removalReportsAFailedRevert() {
    runAsUser();
    QCOMPARE(install().status, 0);
    writeFile(root_ + helperPath, "#!/bin/sh\nexit 1\n", 0755);
    const Finished finished = remove();
    QCOMPARE(finished.status, 1);
    QCOMPARE(finished.errorOutput, "Removed, but the helper could not clear the lid override.\n");
    QVERIFY(!QFile::exists(root_ + daemonPlist));
  }

  // Run as root, the script takes a stand-in root only when root alone can change it, and never
  // runs the helper from under it.
  void standInRootAsRoot_data() {
    QTest::addColumn<QString>("tree");
    QTest::addColumn<bool>("taken");
    QTest::newRow("owned by root, closed to others") << "root's" << true;
    QTest::newRow("owned by another user") << "user's" << false;
    QTest::newRow("writable by others") << "open" << false;
    QTest::newRow("a folder above owned by another user") << "user's parent" << false;
    QTest::newRow("a link to a folder of another user") << "link" << false;
  }

  void standInRootAsRoot() {
    QFETCH(QString, tree);
    QFETCH(bool, taken);
    if (::geteuid() != 0) QSKIP("needs root to give the stand-in root to root and to other users");
    // A helper already in the tree, as one planted by its owner would be.
    writeFile(root_ + helperPath, "#!/bin/sh\necho planted >>" + path("helper.log").toUtf8() + "\n",
              0755);
    writeFile(root_ + daemonPlist, "<plist/>\n");
    QString root = root_;
    if (tree == "user's") handOver(root_);
    if (tree == "open") QVERIFY(QFile::setPermissions(root_, QFileDevice::Permissions(0x7777)));
    if (tree == "user's parent") {
      QVERIFY(QDir().mkpath(path("parent")));
      QVERIFY(QDir().rename(root_, path("parent/root")));
      handOver(path("parent"));
      QCOMPARE(::lchown(QFile::encodeName(path("parent/root")).constData(), 0, 0), 0);
      root = path("parent/root");
    }
    if (tree == "link") {
      handOver(root_);
      QVERIFY(QFile::link(root_, path("link")));
      QCOMPARE(::lchown(QFile::encodeName(path("link")).constData(), 0, 0), 0);
      root = path("link");
    }

    const Finished removal = runScript({"--remove"}, {}, {}, root);
    QCOMPARE(readFile(path("helper.log")), QByteArray());
    if (taken) {
      QCOMPARE(removal.status, 0);
      QVERIFY(!QFile::exists(root + daemonPlist));
      QVERIFY(!QFile::exists(root + helperPath));
      QCOMPARE(install().status, 0);
      QCOMPARE(QFileInfo(root_ + helperPath).ownerId(), 0U);
      return;
    }
    QCOMPARE(removal.status, 1);
    QCOMPARE(removal.errorOutput,
             "TARNWICK_LID_ROOT must be a folder that only root can change.\n");
    QVERIFY(QFile::exists(root + daemonPlist));
    const Finished installing = runScript({}, binary_, app_, root);
    QCOMPARE(installing.status, 1);
    QVERIFY(!QFile::exists(root + appDir));
  }

  // On Linux the package installs the helper: the script lays out the Mac's files only under a
  // stand-in root.
  void linuxWithoutStandInRootIsRefused() {
    if (QSysInfo::kernelType() != "linux") QSKIP("a Linux refusal");
    const Finished finished = runScript({}, binary_, app_, QString());
    QCOMPARE(finished.status, 1);
    QVERIFY2(finished.errorOutput.contains("tarnwick-lid package"), finished.errorOutput);
  }

  void failures_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("status");
    QTest::newRow("BINARY not set") << "no binary" << 1;
    QTest::newRow("helper program missing") << "missing binary" << 1;
    QTest::newRow("helper program not executable") << "plain binary" << 1;
    QTest::newRow("LID_APP not set") << "no app" << 1;
    QTest::newRow("application missing") << "missing app" << 1;
    QTest::newRow("files cannot be placed") << "a file in the way" << 1;
    QTest::newRow("unknown argument") << "--uninstall" << 2;
    QTest::newRow("two arguments") << "--remove --remove" << 2;
  }

  void failures() {
    QFETCH(QString, fault);
    QFETCH(int, status);
    QString binary = binary_;
    QString app = app_;
    QString root = root_;
    QStringList arguments;
    if (fault == "no binary") binary = QString();
    if (fault == "missing binary") binary = path("nothing");
    if (fault == "plain binary") QVERIFY(QFile::setPermissions(binary_, QFile::ReadOwner));
    if (fault == "no app") app = QString();
    if (fault == "missing app") app = path("nothing.app");
    // A file where a folder has to go (a root that is itself a file is refused before anything
    // is placed, when the script runs as root).
    if (fault == "a file in the way") writeFile(root_ + "/usr", "");
    if (fault.startsWith("--")) arguments = fault.split(' ');

    const Finished finished = runScript(arguments, binary, app, root);
    QCOMPARE(finished.status, status);
    // A short reason, for a detail line of three lines.
    QVERIFY(!finished.errorOutput.trimmed().isEmpty());
    QCOMPARE(finished.errorOutput.trimmed().count('\n'), 0);
    QVERIFY2(!QFile::exists(root_ + daemonPlist), finished.errorOutput);
  }
};

QTEST_GUILESS_MAIN(InstallScriptTest)
#include "InstallScriptTest.moc"
