// The indicator's menu, its settings window, its trigger dialog and the installer window in the
// language LANGUAGE names, under Qt's offscreen platform: German with "de", Japanese with "ja",
// each other catalogue's language, and English where no catalogue matches. Every text the windows
// own differs from its English source once translated, none is cut off, and the menu, the settings
// window and the trigger dialog are saved beside the test as PNG files.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDBusConnection>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <memory>
#include <vector>

#include "companion/client/CompanionSettings.hpp"
#include "companion/client/CompanionWire.hpp"
#include "indicator/Indicator.hpp"
#include "indicator/TriggerDialog.hpp"
#include "installer/Installer.hpp"
#include "language/QtCatalogues.hpp"
#include "platform/ipc/Frame.hpp"
#include "support/CompanionStates.hpp"

using namespace tarnwick;

namespace {

/// A few texts as each language's reader sees them: the indicator's own line while the service is
/// away, menu items, the settings window's, Qt's own Cancel button and the installer's.
struct Expected {
  QString language;
  QString notRunning;
  QString keepAwake;
  QString oneHour;
  QString battery;
  QString quit;
  QString settingsTitle;
  QString cancel;
  QString notInstalled;
  /// The detail line's start when the password cannot be asked for.
  QString noPrompt;
};

const Expected kExpected[] = {
    {QStringLiteral("de"), QStringLiteral("Der tarnwick-Dienst läuft nicht."),
     QStringLiteral("Wach halten"), QStringLiteral("1 Stunde"),
     QStringLiteral("Bei schwachem Akku beenden (unter 10 %)"), QStringLiteral("Beenden"),
     QStringLiteral("Tarnwick-Einstellungen"), QStringLiteral("Abbrechen"),
     QStringLiteral("Nicht installiert"),
     QStringLiteral("Das Administratorpasswort konnte nicht abgefragt werden: ")},
    {QStringLiteral("ja"), QStringLiteral("tarnwick サービスが実行されていません。"),
     QStringLiteral("スリープ防止"), QStringLiteral("1 時間"),
     QStringLiteral("バッテリー残量が少ないときに停止（10 % 未満）"), QStringLiteral("終了"),
     QStringLiteral("Tarnwick の設定"), QStringLiteral("キャンセル"),
     QStringLiteral("未インストール"), QStringLiteral("管理者パスワードを尋ねられませんでした: ")},
    // No catalogue: the texts as written.
    {QString(), QStringLiteral("The tarnwick service is not running."),
     QStringLiteral("Keep awake"), QStringLiteral("1 hour"),
     QStringLiteral("Stop on low battery (below 10 %)"), QStringLiteral("Quit"),
     QStringLiteral("Tarnwick Settings"), QStringLiteral("Cancel"), QStringLiteral("Not installed"),
     QStringLiteral("Could not ask for an administrator password: ")},
};

QByteArray frameBytes(std::string_view selector, const std::string& payload) {
  return QByteArray::fromStdString(*encodeFrame(selector, payload));
}

/// 09:00 to 17:30, Monday to Friday: the longest line the trigger list makes room for.
Trigger workdayWindow() {
  return Trigger::betweenTimes(540, 1050, {2, 3, 4, 5, 6});
}

/// A trigger of each kind the settings window lists; the second window from 22:00 to 06:00.
std::vector<Trigger> everyKindOfTrigger() {
  return {Trigger::applicationRunning("vlc"),  Trigger::applicationFrontmost("vlc"),
          Trigger::externalDisplayConnected(), Trigger::volumeMounted("Backup"),
          Trigger::powerAdapterConnected(),    Trigger::batteryAtLeast(80),
          Trigger::betweenTimes(1320, 360),    workdayWindow()};
}

/// The default settings with `triggers`.
CompanionSettings settingsWith(std::vector<Trigger> triggers) {
  CompanionSettings settings = CompanionSettings::defaults();
  settings.triggers = std::move(triggers);
  return settings;
}

/// The companion service as far as the menu and the settings window ask it: the idle state and
/// `settings`.
class StandInService : public QObject {
 public:
  StandInService(QString path, CompanionSettings settings)
      : path_(std::move(path)), settings_(std::move(settings)) {
    connect(&server_, &QLocalServer::newConnection, this, [this] {
      while (QLocalSocket* socket = server_.nextPendingConnection()) {
        auto reader = std::make_shared<FrameReader>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, reader] {
          reader->append(socket->readAll().toStdString());
          while (std::optional<Frame> frame = reader->next()) {
            if (frame->selector == kSettingsSelector) {
              const Json answer{{"path", "/home/user/.config/tarnwick/settings.json"},
                                {"problem", nullptr},
                                {"refused", nullptr},
                                {"settings", settings_.toJson()}};
              socket->write(frameBytes(kSettingsSelector, answer.dump()));
            } else {
              const CompanionState idle = testing::idleState(currentInstant());
              socket->write(frameBytes(kStateSelector, idle.toJson().dump()));
            }
          }
        });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  bool listen() {
    QLocalServer::removeServer(path_);
    return server_.listen(path_);
  }

 private:
  QString path_;
  CompanionSettings settings_;
  QLocalServer server_;
};

/// The texts of a menu's items, its submenus' included.
QStringList menuTexts(const QMenu* menu) {
  QStringList texts;
  for (const QAction* action : menu->actions()) {
    if (action->isSeparator()) continue;
    texts << action->text();
    if (action->menu()) texts << menuTexts(action->menu());
  }
  return texts;
}

/// The texts of a window: its title, labels, boxes, buttons, choices, list rows and the hints of
/// its empty fields.
QStringList windowTexts(const QWidget* window) {
  QStringList texts{window->windowTitle()};
  for (const QLineEdit* edit : window->findChildren<QLineEdit*>())
    if (!edit->placeholderText().isEmpty()) texts << edit->placeholderText();
  for (const QListWidget* list : window->findChildren<QListWidget*>())
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
  for (const QLabel* label : window->findChildren<QLabel*>())
    if (!label->text().isEmpty()) texts << label->text();
  for (const QAbstractButton* button : window->findChildren<QAbstractButton*>())
    texts << button->text();
  for (const QComboBox* box : window->findChildren<QComboBox*>())
    for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
  return texts;
}

/// Every visible label, box and button of `window` that is narrower than its text needs, or, for a
/// wrapping label, lower than its lines need.
QStringList cutOff(const QWidget* window) {
  QStringList cut;
  for (const QWidget* widget : window->findChildren<QWidget*>()) {
    if (!widget->isVisible()) continue;
    const auto* label = qobject_cast<const QLabel*>(widget);
    if (label && label->wordWrap()) {
      if (label->heightForWidth(label->width()) > label->height()) cut << label->text();
    } else if (label || qobject_cast<const QAbstractButton*>(widget)) {
      if (widget->width() < widget->sizeHint().width())
        cut << (label ? label->text() : qobject_cast<const QAbstractButton*>(widget)->text());
    }
  }
  return cut;
}

}  // namespace

class LanguageTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  Expected expected_;
  /// Whether kExpected has the language's texts.
  bool checksTexts_ = false;
  // No bus: nothing here asks the user manager or the login manager.
  SessionActions actions_{QDBusConnection(QStringLiteral("none")),
                          QDBusConnection(QStringLiteral("none"))};

  /// The installer window for this system, its helper absent; its administrator program and
  /// elevation program as given.
  std::unique_ptr<Installer> makeInstaller(const std::string& adminProgram = "/nonexistent/admin",
                                           const std::string& elevation = "/bin/false") {
    auto installer = std::make_unique<Installer>(InstallerSetup{
        .daemonBinary = dir_.filePath(QStringLiteral("absent")).toStdString(),
        .daemonJob = dir_.filePath(QStringLiteral("absent.service")).toStdString(),
        .executable = dir_.filePath(QStringLiteral("TarnwickLidInstaller")).toStdString(),
        .temporaryDirectory = dir_.path().toStdString(),
        .elevationProgram = elevation,
        .profile = kLinuxInstaller,
        .adminProgram = adminProgram,
    });
    installer->buildWindow();
    installer->refresh();
    return installer;
  }

  /// The menu's, the settings window's (without triggers and with one of each kind), the trigger
  /// dialog's and the installer's texts, with whatever catalogue is in.
  QStringList allTexts() {
    ServiceLink link(dir_.filePath(QStringLiteral("no-service")));
    Indicator indicator(link, actions_, QStringLiteral("tarnwick.service"));
    SettingsWindow settings(link);
    QStringList texts = menuTexts(indicator.menu()) + windowTexts(&settings);
    settings.showSettings(settingsWith(everyKindOfTrigger()));
    texts += windowTexts(&settings);
    const TriggerDialog dialog;
    texts += windowTexts(&dialog);
    const std::unique_ptr<Installer> installer = makeInstaller();
    return texts + windowTexts(installer->window());
  }

  /// The language's own texts in the menu and the windows, Qt's Cancel included.
  void checkExpectedTexts() {
    ServiceLink link(dir_.filePath(QStringLiteral("no-service")));
    Indicator indicator(link, actions_, QStringLiteral("tarnwick.service"));
    QCOMPARE(indicator.statusAction()->text(), expected_.notRunning);
    QCOMPARE(indicator.keepAwakeMenu()->title(), expected_.keepAwake);
    QVERIFY2(menuTexts(indicator.keepAwakeMenu()).contains(expected_.oneHour),
             qPrintable(menuTexts(indicator.keepAwakeMenu()).join(u'|')));
    QCOMPARE(indicator.batteryAction()->text(), expected_.battery);
    QCOMPARE(indicator.quitAction()->text(), expected_.quit);
    QVERIFY(indicator.tray()->toolTip().endsWith(expected_.notRunning));

    SettingsWindow settings(link);
    QCOMPARE(settings.windowTitle(), expected_.settingsTitle);
    // Qt's own buttons come from Qt's catalogue for the same language.
    QCOMPARE(settings.buttons()->button(QDialogButtonBox::Cancel)->text(), expected_.cancel);

    const std::unique_ptr<Installer> installer = makeInstaller();
    QCOMPARE(installer->statusLabel()->text(), expected_.notInstalled);
    // The elevation's own sentence, before what it could not start.
    const std::unique_ptr<Installer> noPrompt = makeInstaller("/bin/true", "/nonexistent/pkexec");
    noPrompt->run(false);
    QTRY_VERIFY(!noPrompt->isBusy());
    QCOMPARE(noPrompt->detailLabel()->text(),
             expected_.noPrompt + QStringLiteral("/nonexistent/pkexec is missing."));
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    const QString language = catalogueLanguage(QLocale::system().uiLanguages());
    // The languages without a row here are checked as a whole only: translated and not cut off.
    expected_.language = language;
    for (const Expected& expected : kExpected)
      if (expected.language == language) {
        expected_ = expected;
        checksTexts_ = true;
      }
    QVERIFY2(checksTexts_ || !language.isEmpty(), "no catalogue, no English texts to check");
  }

  // The person's languages in order of preference choose the catalogue; English, or no catalogue
  // for any of them, leaves the texts as written.
  void catalogueFollowsThePreferredLanguages() {
    const struct {
      QStringList preferred;
      QString catalogue;
    } cases[] = {
        {{QStringLiteral("de-DE")}, QStringLiteral("de")},
        {{QStringLiteral("de-AT"), QStringLiteral("fr")}, QStringLiteral("de")},
        {{QStringLiteral("pt-BR")}, QStringLiteral("pt_BR")},
        {{QStringLiteral("pt-PT")}, QStringLiteral("pt_BR")},
        {{QStringLiteral("ja-JP")}, QStringLiteral("ja")},
        {{QStringLiteral("eo"), QStringLiteral("es-MX")}, QStringLiteral("es")},
        {{QStringLiteral("en-GB"), QStringLiteral("it")}, QString()},
        {{QStringLiteral("C")}, QString()},
        {{QStringLiteral("eo")}, QString()},
        {{}, QString()},
    };
    for (const auto& c : cases)
      QVERIFY2(catalogueLanguage(c.preferred) == c.catalogue,
               qPrintable(c.preferred.join(u':') + QStringLiteral(" -> ") +
                          catalogueLanguage(c.preferred)));
  }

  // The menu and the windows read in the language; each of their texts is translated, so none
  // was left out of the catalogue's reach.
  void textsAreInTheLanguage() {
    // French and the others share some words with English ("15 minutes"): their texts are
    // checked as complete by the catalogue test.
    if (!checksTexts_) return;
    checkExpectedTexts();
    if (expected_.language.isEmpty()) return;
    const QStringList translated = allTexts();
    for (QTranslator* translator : qApp->findChildren<QTranslator*>())
      QCoreApplication::removeTranslator(translator);
    const QStringList english = allTexts();
    for (QTranslator* translator : qApp->findChildren<QTranslator*>())
      QCoreApplication::installTranslator(translator);
    QCOMPARE(translated.size(), english.size());
    // The product's name and Qt's OK read the same in every language.
    const QStringList same{QStringLiteral("Tarnwick Lid"), QStringLiteral("OK")};
    QStringList untranslated;
    for (qsizetype i = 0; i < english.size(); ++i)
      if (translated[i] == english[i] && !same.contains(english[i])) untranslated << english[i];
    QVERIFY2(untranslated.isEmpty(), qPrintable(untranslated.join(u'|')));
  }

  // Each text fits its place: in the settings window as it sizes itself, without triggers and
  // with a workday window's line whole in the list; in the trigger dialog on each kind's page; in
  // the fixed installer window with each detail line it can show.
  void noTextIsCutOff() {
    ServiceLink link(dir_.filePath(QStringLiteral("no-service")));
    SettingsWindow settings(link);
    settings.show();
    QVERIFY(QTest::qWaitForWindowExposed(&settings));
    settings.adjustSize();
    QVERIFY2(cutOff(&settings).isEmpty(), qPrintable(cutOff(&settings).join(u'|')));
    settings.showSettings(settingsWith({Trigger::applicationRunning("vlc"), workdayWindow()}));
    settings.adjustSize();
    QVERIFY2(cutOff(&settings).isEmpty(), qPrintable(cutOff(&settings).join(u'|')));
    QTRY_VERIFY(settings.triggerList()->isVisible());
    QCOMPARE(settings.triggerList()->horizontalScrollBar()->maximum(), 0);

    TriggerDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    for (int i = 0; i < dialog.kindBox()->count(); ++i) {
      dialog.kindBox()->setCurrentIndex(i);
      // An empty name shows the page's problem line too.
      QVERIFY2(cutOff(&dialog).isEmpty(), qPrintable(cutOff(&dialog).join(u'|')));
    }
    dialog.close();

    const std::unique_ptr<Installer> installer = makeInstaller();
    QVERIFY(QTest::qWaitForWindowExposed(installer->window()));
    QVERIFY2(cutOff(installer->window()).isEmpty(),
             qPrintable(cutOff(installer->window()).join(u'|')));
    // The longest lines the detail line shows: the missing package, the guidance and the install.
    installer->run(false);
    QTRY_VERIFY(!installer->isBusy());
    // The window lays itself out again once the run is over (its busy parts go): that is done
    // before any width is judged, however busy the machine.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QVERIFY(!installer->detailLabel()->text().isEmpty());
    const QString details[] = {
        installer->detailLabel()->text(),
        QCoreApplication::translate("tarnwick::Installer", kLinuxInstaller.guidanceText.data()),
        QCoreApplication::translate("tarnwick::Installer", kLinuxInstaller.installedText.data()),
    };
    for (const QString& detail : details) {
      installer->detailLabel()->setText(detail);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      QVERIFY2(cutOff(installer->window()).isEmpty(), qPrintable(detail));
    }
  }

  // The menu with its submenu open, the settings window with a program and a workday window as
  // its triggers, and the window being changed, against a service that answers, saved as
  // language-<language>-menu.png, -settings.png and -trigger.png.
  void screenshots() {
    if (expected_.language.isEmpty()) QSKIP("English looks as the indicator's own screenshots");
    const QString socket = dir_.filePath(QStringLiteral("service"));
    StandInService service(socket,
                           settingsWith({Trigger::applicationRunning("vlc"), workdayWindow()}));
    QVERIFY(service.listen());
    ServiceLink link(socket, std::chrono::milliseconds(100));
    Indicator indicator(link, actions_, QStringLiteral("tarnwick.service"));
    link.start();
    QTRY_VERIFY(link.state().has_value());
    QTRY_VERIFY(indicator.stopAction()->isEnabled());

    QMenu* menu = indicator.menu();
    menu->popup(QPoint(0, 0));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QMenu* keepAwake = indicator.keepAwakeMenu();
    const QRect item = menu->actionGeometry(keepAwake->menuAction());
    keepAwake->popup(QPoint(menu->width(), item.top()));
    QVERIFY(QTest::qWaitForWindowExposed(keepAwake));
    const QPixmap menuShot = menu->grab();
    const QPixmap keepAwakeShot = keepAwake->grab();
    QImage sheet(menuShot.width() + keepAwakeShot.width() + 32,
                 std::max(menuShot.height(), item.top() + keepAwakeShot.height()) + 32,
                 QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(0xe9, 0xec, 0xf1));
    QPainter painter(&sheet);
    painter.drawPixmap(16, 16, menuShot);
    painter.drawPixmap(16 + menuShot.width(), 16 + item.top(), keepAwakeShot);
    painter.end();
    const QString prefix = QStringLiteral(SCREENSHOT_DIR "/language-") + expected_.language;
    QVERIFY(sheet.save(prefix + QStringLiteral("-menu.png")));
    keepAwake->hide();
    menu->hide();

    indicator.openSettings();
    SettingsWindow* window = indicator.settingsWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_COMPARE(window->triggerList()->count(), 2);  // the settings read as the window opens
    window->adjustSize();
    window->triggerList()->setCurrentRow(1);
    QVERIFY(window->grab().save(prefix + QStringLiteral("-settings.png")));
    window->editButton()->click();
    TriggerDialog* editor = window->triggerDialog();
    QVERIFY(editor && QTest::qWaitForWindowExposed(editor));
    editor->endEdit()->setTime(QTime(18, 0));
    editor->adjustSize();
    QVERIFY(editor->grab().save(prefix + QStringLiteral("-trigger.png")));
    editor->reject();
    window->close();

    const std::unique_ptr<Installer> installer = makeInstaller();
    QVERIFY(QTest::qWaitForWindowExposed(installer->window()));
    QVERIFY(installer->window()->grab().save(prefix + QStringLiteral("-installer.png")));
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  installTranslations(app);
  LanguageTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "LanguageTest.moc"
