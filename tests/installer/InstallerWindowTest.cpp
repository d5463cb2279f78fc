// The installer window: its layout, the installed state it shows, the Return key and closing.
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "InstallerTestSupport.hpp"
#include "installer/Installer.hpp"

using tarnwick::Installer;
using namespace tarnwick::testing;

namespace {

// The whole detail text expected beside an installed helper, compared character for character, so
// a change of wording in the installer has to be made here too.
const QString guidance =
    QStringLiteral("In Tarnwick, switch on Keep awake with the lid closed in Settings › General.");
const QColor lightGreen(0x34, 0xC7, 0x59);

// The state of the helper file on disk; `notExecutable` writes it with mode 0644, to show that a
// file merely being there does not count as installed.
enum class Helper { missing, notExecutable, executable };

}  // namespace

// Lets Helper be a column of test data. The macro specialises a Qt template, so it stands outside
// the unnamed namespace.
Q_DECLARE_METATYPE(Helper)

class InstallerWindowTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;

  // An installer whose helper files are `helper` and the property list in the temporary folder.
  // It runs from outside any bundle, so a run ends at once as a damaged copy.
  std::unique_ptr<Installer> makeInstaller(
      Helper helper, bool plist,
      const tarnwick::InstallerProfile& profile = tarnwick::kMacosInstaller) {
    const QString binary = dir_.filePath("TarnwickLid");
    const QString plistPath = dir_.filePath("orvu.tarnwick.lid.plist");
    // All tests share one folder, so leftovers go first: otherwise the "helper missing" row would
    // find the file written for "helper not executable" just before it.
    QFile::remove(binary);
    QFile::remove(plistPath);
    if (helper != Helper::missing) {
      writeFile(binary, "#!/bin/sh\n", helper == Helper::executable ? 0755 : 0644);
    }
    if (plist) writeFile(plistPath, "<plist/>\n");
    // With /bin/false for elevation, no run can gain administrator rights from a test.
    auto installer = std::make_unique<Installer>(tarnwick::InstallerSetup{
        .daemonBinary = binary.toStdString(),
        .daemonJob = plistPath.toStdString(),
        .executable = dir_.filePath("TarnwickLidInstaller").toStdString(),
        .temporaryDirectory = dir_.filePath("tmp").toStdString(),
        .elevationProgram = "/bin/false",
        .profile = profile,
    });
    installer->buildWindow();
    installer->refresh();
    return installer;
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    qunsetenv("TARNWICK_LID_PREVIEW");
  }

  // Runs after each data row, even one that failed and returned early. Without it the preview
  // row's variable would still be set for "both present", which would then show "Not installed".
  void cleanup() { qunsetenv("TARNWICK_LID_PREVIEW"); }

  // The preview row has both files in place, so only the variable can make it "Not installed".
  // Each of the next three rows spoils one condition of the last.
  void state_data() {
    QTest::addColumn<bool>("preview");
    QTest::addColumn<Helper>("helper");
    QTest::addColumn<bool>("plist");
    QTest::addColumn<bool>("installed");
    QTest::newRow("preview, even empty, over a full install")
        << true << Helper::executable << true << false;
    QTest::newRow("helper not executable") << false << Helper::notExecutable << true << false;
    QTest::newRow("helper missing") << false << Helper::missing << true << false;
    QTest::newRow("property list missing") << false << Helper::executable << false << false;
    QTest::newRow("both present") << false << Helper::executable << true << true;
  }

  void state() {
    QFETCH(bool, preview);
    QFETCH(Helper, helper);
    QFETCH(bool, plist);
    QFETCH(bool, installed);
    // The value is empty on purpose: the variable being set is what counts, not its content.
    if (preview) qputenv("TARNWICK_LID_PREVIEW", "");
    const auto installer = makeInstaller(helper, plist);

    QCOMPARE(installer->statusLabel()->text(), installed ? "Installed" : "Not installed");
    const QColor color = installer->statusLabel()->palette().color(QPalette::WindowText);
    if (installed) {
      QCOMPARE(color, lightGreen);
    } else {
      QVERIFY(color != lightGreen);
      QVERIFY(color.alpha() < 255);
    }
    QCOMPARE(installer->actionButton()->text(), installed ? "Reinstall" : "Install");
    // Qt reports a widget as visible only when its parents are shown too, so this also relies on
    // makeInstaller() leaving the window shown.
    QCOMPARE(installer->removeButton()->isVisible(), installed);
    QCOMPARE(installer->detailLabel()->text(), installed ? guidance : QString());
    QVERIFY(installer->actionButton()->isEnabled());
    QVERIFY(!installer->isBusy());
  }

  // The guidance goes only into an empty detail line.
  void refreshKeepsADetailText() {
    const auto installer = makeInstaller(Helper::executable, true);
    // Both files are present, so refresh() would write the guidance here if the line were empty.
    installer->detailLabel()->setText("Cancelled.");
    installer->refresh();
    QCOMPARE(installer->detailLabel()->text(), "Cancelled.");
  }

  void layout() {
    const auto installer = makeInstaller(Helper::executable, true);
    QWidget* window = installer->window();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->windowTitle(), "Tarnwick Lid");
    QCOMPARE(window->size(), QSize(440, 400));
    // Equal minimum and maximum sizes mean the user cannot resize the window.
    QCOMPARE(window->minimumSize(), window->maximumSize());

    // The views from top to bottom and the space after each.
    QList<QWidget*> views;
    for (int i = 0; i < window->layout()->count(); ++i) {
      // widget() is null for spacers and nested layouts, which are skipped; the indexes below
      // count widgets only.
      if (QWidget* view = window->layout()->itemAt(i)->widget()) views << view;
    }
    QCOMPARE(views.size(), 6);
    QCOMPARE(views[0]->size(), QSize(76, 76));
    QCOMPARE(views[0]->y(), 28);
    const QList<int> spaceAfter{4, 12, 18, 12, 12};
    for (int i = 0; i < spaceAfter.size(); ++i) {
      // QRect::bottom() is the last row inside the view, hence the extra 1: the first view covers
      // rows 28 to 103, so a gap of 4 puts the next at 108, and 108 - 103 - 1 = 4.
      QCOMPARE(views[i + 1]->y() - views[i]->geometry().bottom() - 1, spaceAfter[i]);
      // Centred, computed in doubled units to avoid halves: 360 wide at x 40 gives 80 + 360 - 440
      // = 0. An odd difference in width leaves 1.
      QVERIFY(qAbs(views[i]->x() * 2 + views[i]->width() - window->width()) <= 1);
    }
    QCOMPARE(views[2]->width(), 360);
    // The wrapped text must fit at this width, or its last lines would be cut off.
    QVERIFY(views[2]->height() >= views[2]->heightForWidth(360));
    QCOMPARE(views[4], installer->detailLabel());
    QCOMPARE(views[4]->width(), 360);
    QVERIFY(views[5]->geometry().bottom() < window->height() - 26);

    const QRect remove = installer->removeButton()->geometry();
    const QRect action = installer->actionButton()->geometry();
    QCOMPARE(action.left() - remove.right() - 1, 10);
  }

  // Return installs wherever the focus is: on the action button, on Remove, or on the window.
  void returnPressesTheActionButton() {
    for (const int focus : {0, 1, 2}) {
      // A fresh installer for each focus, as a finished run leaves its own detail text behind.
      const auto installer = makeInstaller(Helper::executable, true);
      QWidget* targets[] = {installer->actionButton(), installer->removeButton(),
                            installer->window()};
      QTest::keyClick(targets[focus], Qt::Key_Return);
      // Read before waiting: the status has to change during the key press itself, while the end
      // of the run is awaited below.
      QCOMPARE(installer->statusLabel()->text(), "Installing…");
      QTRY_VERIFY_WITH_TIMEOUT(!installer->isBusy(), 60'000);
      QCOMPARE(installer->detailLabel()->text(), "This copy of Tarnwick Lid is damaged.");
    }
  }

  // The window as this platform shows it: on Linux, its texts name "this computer".
  void screenshots() {
#ifdef __APPLE__
    const tarnwick::InstallerProfile& profile = tarnwick::kMacosInstaller;
#else
    const tarnwick::InstallerProfile& profile = tarnwick::kLinuxInstaller;
#endif
    for (const bool installed : {true, false}) {
      const auto installer =
          makeInstaller(installed ? Helper::executable : Helper::missing, installed, profile);
      QVERIFY(QTest::qWaitForWindowExposed(installer->window()));
      QStringList texts;
      for (const QLabel* label : installer->window()->findChildren<QLabel*>()) {
        texts << label->text();
      }
      // The profile's text is converted with its explicit length, so it need not end in a null
      // character.
      QVERIFY(texts.contains(
          QString::fromUtf8(profile.body.data(), static_cast<qsizetype>(profile.body.size()))));
      const QString name = installed ? "installer-installed.png" : "installer-not-installed.png";
      // save() returns false when the picture cannot be written, which fails the test.
      QVERIFY(installer->window()->grab().save(QStringLiteral(SCREENSHOT_DIR "/") + name));
    }
  }

  // The shipped window's setup: on Linux the package's places and its administrator program, the
  // profile that needs no staged copy.
  void theShippedSetupIsThePlatforms() {
    const tarnwick::InstallerSetup setup = tarnwick::InstallerSetup::forThisProcess();
#ifdef __APPLE__
    QVERIFY(setup.profile.step == tarnwick::InstallerProfile::Step::stagedScript);
    QVERIFY(setup.adminProgram.empty());
#else
    QVERIFY(setup.profile.step == tarnwick::InstallerProfile::Step::adminProgram);
    QCOMPARE(setup.profile.passwordText, tarnwick::kLinuxInstaller.passwordText);
    // systemd keeps links to enabled units in this folder, so the job's path exists only while the
    // unit is enabled.
    QCOMPARE(setup.daemonJob.string(),
             "/etc/systemd/system/multi-user.target.wants/" TARNWICK_DAEMON_UNIT);
    QVERIFY(setup.adminProgram.is_absolute());
    QVERIFY(setup.daemonBinary.is_absolute());
#endif
  }

  // Last, as it ends the event loop the way the program ends.
  void closingTheWindowQuits() {
    const auto installer = makeInstaller(Helper::missing, false);
    // The zero timer fires once exec() is running, so the close happens inside the event loop.
    QTimer::singleShot(0, installer->window(), &QWidget::close);
    // If closing does not quit, this ends the loop with 1 after a minute and the comparison fails
    // instead of hanging.
    QTimer::singleShot(60'000, qApp, [] { QApplication::exit(1); });
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!installer->window()->isVisible());
  }
};

// Widgets need the QApplication that this macro creates.
QTEST_MAIN(InstallerWindowTest)
#include "InstallerWindowTest.moc"
