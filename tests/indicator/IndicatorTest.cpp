// The tray program against a stand-in service speaking the companion's frames: the state it
// follows, the commands and settings its menu and windows send, refusals, and reconnecting.
#include <QApplication>
#include <QCheckBox>
#include <QDBusConnection>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <vector>

#include "companion/client/CompanionSettings.hpp"
#include "companion/client/CompanionWire.hpp"
#include "core/awake/Calendar.hpp"
#include "core/awake/URLCommand.hpp"
#include "indicator/Indicator.hpp"
#include "indicator/IndicatorIcons.hpp"
#include "indicator/ServiceLink.hpp"
#include "indicator/SessionActions.hpp"
#include "indicator/TriggerDialog.hpp"
#include "platform/ipc/Frame.hpp"
#include "support/CompanionStates.hpp"

using namespace tarnwick;

namespace {

const AwakePolicy kPolicy = testing::kSessionPolicy;

CompanionState idleState() {
  return testing::idleState(currentInstant());
}

CompanionState awakeFor(Seconds seconds, bool lidLease) {
  CompanionState state = idleState();
  state.keepingAwake = true;
  state.reason = AwakeDecision::Reason::manual;
  state.session = Session{kPolicy, SessionEnding::after(seconds), state.now};
  state.lidLeaseHeld = lidLease;
  return state;
}

QByteArray frameBytes(std::string_view selector, const std::string& payload) {
  return QByteArray::fromStdString(*encodeFrame(selector, payload));
}

/// The companion service as far as the tray sees it: it answers subscriptions, commands and
/// settings, records what it was sent, and refuses a settings write when told to.
class StandInService : public QObject {
 public:
  explicit StandInService(QString path) : path_(std::move(path)) {
    connect(&server_, &QLocalServer::newConnection, this, &StandInService::accept);
  }

  bool listen() {
    QLocalServer::removeServer(path_);
    return server_.listen(path_);
  }
  /// Stops listening and drops every connection, as a service that ends.
  void stop() {
    server_.close();
    for (QLocalSocket* subscriber : subscribers_) subscriber->abort();
    subscribers_.clear();
  }
  /// Changes the state and tells the subscribers.
  void push(const CompanionState& state) {
    state_ = state;
    for (QLocalSocket* subscriber : subscribers_)
      subscriber->write(frameBytes(kStateSelector, state_.toJson().dump()));
  }

  std::vector<Frame> received;
  CompanionSettings settings = CompanionSettings::defaults();
  std::optional<std::string> refuseWrites;
  int subscriptions = 0;

 private:
  void accept() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
      auto reader = std::make_shared<FrameReader>();
      connect(socket, &QLocalSocket::readyRead, this, [this, socket, reader] {
        const QByteArray bytes = socket->readAll();
        reader->append(bytes.toStdString());
        while (std::optional<Frame> frame = reader->next()) answer(socket, *frame);
      });
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QObject::destroyed, this,
              [this, socket] { std::erase(subscribers_, socket); });
    }
  }

  void answer(QLocalSocket* socket, const Frame& frame) {
    received.push_back(frame);
    if (frame.selector == kSubscribeSelector) {
      ++subscriptions;
      subscribers_.push_back(socket);
      socket->write(frameBytes(kStateSelector, state_.toJson().dump()));
    } else if (frame.selector == kCommandSelector) {
      socket->write(frameBytes(kStateSelector, state_.toJson().dump()));
    } else if (frame.selector == kSettingsSelector) {
      Json answer{{"path", "/home/user/.config/tarnwick/settings.json"}, {"problem", nullptr}};
      if (!frame.payload.empty()) {
        if (!refuseWrites)
          settings = CompanionSettings::fromJson(JsonValue(parseJson(frame.payload)));
        answer["refused"] = refuseWrites ? Json(*refuseWrites) : Json();
      }
      answer["settings"] = settings.toJson();
      socket->write(frameBytes(kSettingsSelector, answer.dump()));
    }
  }

  QString path_;
  // Before the server, so it outlives the server's connections, which leave it as they end.
  std::vector<QLocalSocket*> subscribers_;
  QLocalServer server_;
  CompanionState state_ = idleState();
};

QAction* actionNamed(QMenu* menu, const QString& text) {
  for (QAction* action : menu->actions())
    if (action->text() == text) return action;
  return nullptr;
}

}  // namespace

class IndicatorTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  std::unique_ptr<StandInService> service_;
  std::unique_ptr<ServiceLink> link_;
  // No bus: the calls to the user manager and the login manager fail, and say so.
  SessionActions actions_{QDBusConnection(QStringLiteral("none")),
                          QDBusConnection(QStringLiteral("none"))};
  std::unique_ptr<Indicator> indicator_;

  QString socketPath() const { return dir_.filePath(QStringLiteral("tarnwick-companion")); }

  /// The last frame the service got with `selector`.
  std::optional<Frame> lastSent(std::string_view selector) const {
    for (auto frame = service_->received.rbegin(); frame != service_->received.rend(); ++frame)
      if (frame->selector == selector) return *frame;
    return std::nullopt;
  }

  /// Opens the settings window on `settings`, once they are shown.
  SettingsWindow* settingsWindowOn(const CompanionSettings& settings) {
    service_->settings = settings;
    indicator_->openSettings();
    SettingsWindow* window = indicator_->settingsWindow();
    if (!QTest::qWaitFor([&] { return window->editedSettings() == settings; })) return nullptr;
    return window;
  }

 private slots:
  void init() {
    QVERIFY(dir_.isValid());
    service_ = std::make_unique<StandInService>(socketPath());
    QVERIFY(service_->listen());
    link_ = std::make_unique<ServiceLink>(socketPath(), std::chrono::milliseconds(100));
    indicator_ = std::make_unique<Indicator>(*link_, actions_, QStringLiteral("tarnwick.service"));
    link_->start();
    QTRY_VERIFY(link_->state().has_value());
  }

  void cleanup() {
    indicator_.reset();
    link_.reset();
    service_.reset();
  }

  // Each pushed state reaches the icon, the tooltip and the menu's first line.
  void followsPushedStates() {
    QCOMPARE(indicator_->statusAction()->text(), QStringLiteral("Not keeping awake."));
    QVERIFY(!indicator_->statusAction()->isEnabled());
    QCOMPARE(indicator_->look().icon, IndicatorIcon::off);
    QVERIFY(!indicator_->isRefreshing());

    service_->push(awakeFor(3600, true));
    QTRY_COMPARE(indicator_->look().icon, IndicatorIcon::lidClosed);
    QVERIFY(indicator_->statusAction()->text().contains(QStringLiteral("(1 h left)")));
    QCOMPARE(indicator_->tray()->toolTip(),
             QStringLiteral("Tarnwick\n") + indicator_->statusAction()->text());
    // The time left counts down without asking the service again.
    QVERIFY(indicator_->isRefreshing());

    CompanionState trigger = idleState();
    trigger.keepingAwake = true;
    trigger.reason = AwakeDecision::Reason::trigger;
    trigger.holdingTriggers = {Trigger::externalDisplayConnected()};
    service_->push(trigger);
    QTRY_COMPARE(indicator_->look().icon, IndicatorIcon::trigger);
    QCOMPARE(indicator_->tray()->toolTip(),
             QStringLiteral("Tarnwick\nKeeping awake: a trigger holds (an external display is "
                            "connected)."));
    QVERIFY(!indicator_->isRefreshing());
    QCOMPARE(service_->subscriptions, 1);
  }

  // The menu's commands, and a left click on the icon, arrive as the command would send them.
  void commandsArriveAsTheirJson() {
    struct Case {
      std::function<void()> click;
      URLCommand command;
    };
    const auto item = [this](const char* text) {
      return [this, text] {
        QAction* action = actionNamed(indicator_->keepAwakeMenu(), QString::fromUtf8(text));
        QVERIFY2(action, text);
        action->trigger();
      };
    };
    const Case cases[] = {
        {item("15 minutes"), URLCommand::activate(SessionEnding::after(900))},
        {item("1 hour"), URLCommand::activate(SessionEnding::after(3600))},
        {item("2 hours"), URLCommand::activate(SessionEnding::after(7200))},
        {item("5 hours"), URLCommand::activate(SessionEnding::after(18000))},
        {item("Indefinitely"), URLCommand::activate(SessionEnding::indefinite())},
        {[this] { indicator_->stopAction()->trigger(); }, URLCommand::deactivate()},
        {[this] { emit indicator_->tray()->activated(QSystemTrayIcon::Trigger); },
         URLCommand::toggle()},
    };
    for (const Case& c : cases) {
      service_->received.clear();
      c.click();
      QTRY_VERIFY(lastSent(kCommandSelector).has_value());
      QCOMPARE(lastSent(kCommandSelector)->payload, commandToJson(c.command));
    }
    // A double click and the context click send nothing.
    service_->received.clear();
    emit indicator_->tray()->activated(QSystemTrayIcon::Context);
    QTest::qWait(50);
    QVERIFY(!lastSent(kCommandSelector));
  }

  // "Until…" runs until the next time the clock shows the time asked for.
  void untilTheNextOccurrence() {
    QAction* until = actionNamed(indicator_->keepAwakeMenu(), QStringLiteral("Until…"));
    QVERIFY(until);
    until->trigger();
    UntilDialog* dialog = indicator_->untilDialog();
    QVERIFY(dialog && dialog->isVisible());
    const QTime earlier = QTime::currentTime().addSecs(-3600);
    dialog->timeEdit()->setTime(QTime(earlier.hour(), earlier.minute()));
    dialog->accept();
    QTRY_VERIFY(lastSent(kCommandSelector).has_value());
    const std::optional<URLCommand> sent = commandFromJson(lastSent(kCommandSelector)->payload);
    QVERIFY(sent && sent->sessionEnding());
    const std::optional<Instant> at = sent->sessionEnding()->instant();
    QVERIFY(at);
    // An hour ago, so tomorrow: 23 hours ahead, give or take a clock change and the seconds.
    const Seconds ahead = secondsBetween(*at, currentInstant());
    QVERIFY2(ahead > 21 * 3600 && ahead < 25 * 3600, std::to_string(ahead).c_str());
  }

  // Each switch reads the settings in force and writes them back with its one field changed.
  void switchesWriteTheirField() {
    CompanionSettings before = CompanionSettings::defaults();
    before.triggers = {Trigger::powerAdapterConnected()};
    before.batteryRule.stopBelowPercent = 25;
    service_->settings = before;
    indicator_->menu()->popup(QPoint(0, 0));
    QTRY_COMPARE(indicator_->batteryAction()->text(),
                 QStringLiteral("Stop on low battery (below 25 %)"));
    QCOMPARE(indicator_->batteryAction()->isChecked(), before.batteryRule.isEnabled);
    indicator_->menu()->hide();

    indicator_->lidAction()->trigger();
    CompanionSettings expected = before;
    expected.keepAwakeWithLidClosed = true;
    QTRY_COMPARE(service_->settings, expected);
    QTRY_VERIFY(indicator_->lidAction()->isEnabled());
    QVERIFY(indicator_->lidAction()->isChecked());

    indicator_->batteryAction()->trigger();
    expected.batteryRule.isEnabled = !before.batteryRule.isEnabled;
    QTRY_COMPARE(service_->settings, expected);
    QTRY_VERIFY(indicator_->batteryAction()->isEnabled());
    QCOMPARE(indicator_->batteryAction()->isChecked(), expected.batteryRule.isEnabled);
  }

  // A refused write puts the switch back as the settings in force have it and says why.
  void aRefusalRestoresTheSwitch() {
    service_->refuseWrites = "the settings folder cannot be written";
    QVERIFY(!indicator_->lidAction()->isChecked());
    indicator_->lidAction()->trigger();
    QVERIFY(indicator_->lidAction()->isChecked());
    QTRY_VERIFY(indicator_->refusalBox() && indicator_->refusalBox()->isVisible());
    QCOMPARE(indicator_->refusalBox()->text(),
             QStringLiteral("the settings folder cannot be written"));
    QVERIFY(!indicator_->lidAction()->isChecked());
    QVERIFY(indicator_->lidAction()->isEnabled());
    QVERIFY(!service_->settings.keepAwakeWithLidClosed);
    indicator_->refusalBox()->close();
  }

  // With the service stopped the face says so, every item that asks the service is greyed, and
  // Start asks the user manager instead (here there is no bus, which it says).
  void aStoppedServiceGreysItsItems() {
    QVERIFY(!indicator_->startAction()->isVisible());
    service_->stop();
    QTRY_VERIFY(!link_->state());
    QCOMPARE(indicator_->look().icon, IndicatorIcon::notRunning);
    QCOMPARE(indicator_->statusAction()->text(),
             QStringLiteral("The tarnwick service is not running."));
    for (QAction* action :
         {indicator_->keepAwakeMenu()->menuAction(), indicator_->stopAction(),
          indicator_->lidAction(), indicator_->batteryAction(), indicator_->settingsAction()})
      QVERIFY2(!action->isEnabled(), qPrintable(action->text()));
    QVERIFY(indicator_->quitAction()->isEnabled());
    QVERIFY(indicator_->startAction()->isVisible() && indicator_->startAction()->isEnabled());
    // A left click sends nothing to a service that is not there.
    service_->received.clear();
    emit indicator_->tray()->activated(QSystemTrayIcon::Trigger);
    indicator_->startAction()->trigger();
    QTRY_VERIFY(indicator_->refusalBox() && indicator_->refusalBox()->isVisible());
    QCOMPARE(indicator_->refusalBox()->text(),
             QStringLiteral("The tarnwick service could not be started: there is no connection "
                            "to the bus."));
    QVERIFY(service_->received.empty());
    indicator_->refusalBox()->close();

    QVERIFY(service_->listen());
    QTRY_VERIFY(link_->state().has_value());
    QVERIFY(!indicator_->startAction()->isVisible());
    QVERIFY(indicator_->stopAction()->isEnabled() && indicator_->lidAction()->isEnabled());
  }

  // While the lid helper cannot act the lid item is greyed and unticked, whatever the setting,
  // and says why; once the helper works it shows the setting again.
  void theLidItemFollowsTheHelper() {
    service_->settings.keepAwakeWithLidClosed = true;
    CompanionState missing = awakeFor(3600, true);
    missing.helper = LidHelperStatus::missing;
    service_->push(missing);
    QTRY_COMPARE(indicator_->lidAction()->text(),
                 QStringLiteral("Also with the lid closed — the lid helper is not installed"));
    indicator_->menu()->popup(QPoint(0, 0));
    QTest::qWait(100);  // the settings read as the menu opens
    QVERIFY(!indicator_->lidAction()->isChecked());
    QVERIFY(!indicator_->lidAction()->isEnabled());
    QCOMPARE(indicator_->look().icon, IndicatorIcon::awake);
    indicator_->menu()->hide();

    service_->push(awakeFor(3600, true));
    QTRY_COMPARE(indicator_->lidAction()->text(), QStringLiteral("Also with the lid closed"));
    QVERIFY(indicator_->lidAction()->isChecked());
    QVERIFY(indicator_->lidAction()->isEnabled());
    QCOMPARE(indicator_->look().icon, IndicatorIcon::lidClosed);
  }

  // Suspend now first ends what the service keeps awake, then asks the login manager (here there
  // is no bus, which it says).
  void suspendNowEndsTheSessionFirst() {
    indicator_->suspendAction()->trigger();
    QTRY_VERIFY(indicator_->refusalBox() && indicator_->refusalBox()->isVisible());
    QCOMPARE(indicator_->refusalBox()->text(),
             QStringLiteral("The computer could not be suspended: there is no connection to the "
                            "bus."));
    QVERIFY(lastSent(kCommandSelector).has_value());
    QCOMPARE(lastSent(kCommandSelector)->payload, commandToJson(URLCommand::deactivate()));
    indicator_->refusalBox()->close();
  }

  // At panel size the faces differ in shape, not in colour alone: the resting ones have no tile,
  // the stopped one a stroke across; the lid mark spans the face; the trigger badge is not green.
  void facesReadAtPanelSize() {
    const int size = 22;
    const auto shapeDifference = [](const QImage& a, const QImage& b) {
      int differing = 0;
      for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
          if (std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y))) > 128) ++differing;
      return differing;
    };
    const QImage off = drawIndicatorIcon(IndicatorIcon::off, size);
    const QImage awake = drawIndicatorIcon(IndicatorIcon::awake, size);
    const QImage stopped = drawIndicatorIcon(IndicatorIcon::notRunning, size);
    // A quarter of the face or more is filled in one and clear in the other.
    QVERIFY2(shapeDifference(off, awake) > size * size / 4,
             qPrintable(QString::number(shapeDifference(off, awake))));
    QVERIFY2(shapeDifference(off, stopped) > size,
             qPrintable(QString::number(shapeDifference(off, stopped))));

    // A row of the lower third bright across two thirds of the width: the closed laptop.
    const QImage lid = drawIndicatorIcon(IndicatorIcon::lidClosed, size);
    int widest = 0;
    for (int y = size * 2 / 3; y < size; ++y) {
      int bright = 0;
      for (int x = 0; x < size; ++x)
        if (qGray(lid.pixel(x, y)) > 180 && qAlpha(lid.pixel(x, y)) > 200) ++bright;
      widest = std::max(widest, bright);
    }
    QVERIFY2(widest >= size * 2 / 3, qPrintable(QString::number(widest)));

    const QImage trigger = drawIndicatorIcon(IndicatorIcon::trigger, size);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const QRgb pixel = trigger.pixel(x, y);
        QVERIFY2(!(qGreen(pixel) > qRed(pixel) + 40 && qGreen(pixel) > qBlue(pixel) + 40),
                 qPrintable(QStringLiteral("green at %1,%2").arg(x).arg(y)));
      }
  }

  // The following connection comes back when the service does, and only then.
  void reconnectsWhenTheServiceReturns() {
    service_->stop();
    QTRY_VERIFY(!link_->state());
    QCOMPARE(indicator_->look().icon, IndicatorIcon::notRunning);
    QTest::qWait(350);  // some attempts while it is away
    QVERIFY(service_->listen());
    service_->push(awakeFor(900, false));
    QTRY_VERIFY(link_->state().has_value());
    QTRY_COMPARE(indicator_->look().icon, IndicatorIcon::awake);
    QCOMPARE(service_->subscriptions, 2);
  }

  // The window shows the settings in force and writes what was changed; a refusal stays in it.
  // The disk and screensaver holds, which this system lacks, are not offered but kept as written.
  void settingsWindowWritesAndShowsRefusals() {
    CompanionSettings before = CompanionSettings::defaults();
    before.policy.preventDiskIdle = true;
    before.policy.holdScreensaver = true;
    before.triggers = {Trigger::externalDisplayConnected(), Trigger::batteryAtLeast(50)};
    before.triggerMatch = TriggerMatch::all;
    SettingsWindow* window = settingsWindowOn(before);
    QVERIFY(window && window->isVisible());
    QCOMPARE(window->triggerList()->count(), 2);
    QCOMPARE(window->triggerList()->item(0)->text(),
             QStringLiteral("an external display is connected"));
    QCOMPARE(window->triggerList()->item(1)->text(),
             QStringLiteral("the battery is charged to at least 50 %"));
    QCOMPARE(window->matchBox()->currentText(), QStringLiteral("Keep awake when all hold"));
    for (const QCheckBox* box : window->findChildren<QCheckBox*>()) {
      QVERIFY2(!box->text().contains(QStringLiteral("disk"), Qt::CaseInsensitive),
               qPrintable(box->text()));
      QVERIFY2(!box->text().contains(QStringLiteral("screensaver"), Qt::CaseInsensitive),
               qPrintable(box->text()));
    }

    // The battery rule's stops act only while it is on.
    for (const bool on : {false, true}) {
      window->batteryBox()->setChecked(on);
      QCOMPARE(window->percentBox()->isEnabled(), on);
      QCOMPARE(window->onBatteryBox()->isEnabled(), on);
    }

    window->lidBox()->setChecked(true);
    window->percentBox()->setValue(30);
    window->triggerList()->setCurrentRow(0);
    window->removeButton()->click();
    service_->refuseWrites = "batteryRule.stopBelowPercent: too high";
    window->buttons()->button(QDialogButtonBox::Apply)->click();
    QTRY_VERIFY(window->refusalLabel()->isVisible());
    QCOMPARE(window->refusalLabel()->text(),
             QStringLiteral("batteryRule.stopBelowPercent: too high"));
    QVERIFY(window->isVisible());
    // What was refused stays in the window, to be changed or sent again.
    QCOMPARE(window->triggerList()->count(), 1);
    QCOMPARE(service_->settings, before);

    service_->refuseWrites.reset();
    window->buttons()->button(QDialogButtonBox::Ok)->click();
    QTRY_VERIFY(!window->isVisible());
    CompanionSettings expected = before;
    expected.keepAwakeWithLidClosed = true;
    expected.batteryRule.stopBelowPercent = 30;
    expected.triggers = {Trigger::batteryAtLeast(50)};
    QCOMPARE(service_->settings, expected);
  }

  // Each kind is added, changed and removed in the window, and Apply writes the triggers in the
  // core's JSON form; the list starts as the display and a battery charge of 50 %.
  void triggersAreAddedChangedAndRemoved() {
    using Kind = TriggerDialog::Kind;
    const auto open = [](SettingsWindow* window, int row) {
      if (row < 0) {
        window->addButton()->click();
      } else {
        window->triggerList()->setCurrentRow(row);
        window->editButton()->click();
      }
      return window->triggerDialog();
    };
    const auto choose = [](TriggerDialog* dialog, Kind kind) {
      dialog->kindBox()->setCurrentIndex(dialog->kindBox()->findData(static_cast<int>(kind)));
    };
    const auto take = [](TriggerDialog* dialog) {
      QVERIFY(dialog->buttons()->button(QDialogButtonBox::Ok)->isEnabled());
      dialog->buttons()->button(QDialogButtonBox::Ok)->click();
    };
    struct Case {
      const char* what;
      std::function<void(SettingsWindow*)> act;
      std::string triggers;
    };
    const std::string display = R"({"externalDisplayConnected":{}})";
    const std::string battery = R"({"batteryAtLeast":{"percent":50}})";
    const auto list = [&](const std::string& rest) { return "[" + display + "," + rest + "]"; };
    const std::vector<Case> cases = {
        {"add a running program, typed",
         [&](SettingsWindow* w) {
           TriggerDialog* dialog = open(w, -1);
           QTest::keyClicks(dialog->programEdit(), QStringLiteral(" vlc "));
           QTest::keyClick(dialog->programEdit(), Qt::Key_Return);
         },
         list(battery + R"(,{"applicationRunning":{"bundleIdentifier":"vlc"}})")},
        {"add an external display",
         [&](SettingsWindow* w) {
           TriggerDialog* dialog = open(w, -1);
           choose(dialog, Kind::display);
           take(dialog);
         },
         list(battery + "," + display)},
        {"add a volume",
         [&](SettingsWindow* w) {
           TriggerDialog* dialog = open(w, -1);
           choose(dialog, Kind::volume);
           dialog->volumeEdit()->setText(QStringLiteral("Backup"));
           take(dialog);
         },
         list(battery + R"(,{"volumeMounted":{"name":"Backup"}})")},
        {"add the power adapter",
         [&](SettingsWindow* w) {
           TriggerDialog* dialog = open(w, -1);
           choose(dialog, Kind::adapter);
           take(dialog);
         },
         list(battery + R"(,{"powerAdapterConnected":{}})")},
        {"add a battery charge",
         [&](SettingsWindow* w) {
           TriggerDialog* dialog = open(w, -1);
           choose(dialog, Kind::battery);
           dialog->percentBox()->setValue(80);
           take(dialog);
         },
         list(battery + R"(,{"batteryAtLeast":{"percent":80}})")},
        {"add a time window past midnight on Monday and Friday",
         [&](SettingsWindow* w) {
           TriggerDialog* dialog = open(w, -1);
           choose(dialog, Kind::time);
           dialog->startEdit()->setTime(QTime(22, 0));
           dialog->endEdit()->setTime(QTime(6, 0));
           dialog->dayBoxes()[0]->setChecked(true);
           dialog->dayBoxes()[4]->setChecked(true);
           take(dialog);
         },
         list(battery +
              R"(,{"betweenTimes":{"startMinute":1320,"endMinute":360,"weekdays":[2,6]}})")},
        {"change the charge",
         [&](SettingsWindow* w) {
           TriggerDialog* dialog = open(w, 1);
           QCOMPARE(dialog->percentBox()->value(), 50);
           dialog->percentBox()->setValue(30);
           take(dialog);
         },
         list(R"({"batteryAtLeast":{"percent":30}})")},
        {"change the display into a volume, by the keyboard",
         [&](SettingsWindow* w) {
           w->triggerList()->setCurrentRow(0);
           QTest::keyClick(w->triggerList(), Qt::Key_Return);
           TriggerDialog* dialog = w->triggerDialog();
           QVERIFY(dialog);
           choose(dialog, Kind::volume);
           QTest::keyClicks(dialog->volumeEdit(), QStringLiteral("Photos"));
           QTest::keyClick(dialog->volumeEdit(), Qt::Key_Return);
         },
         R"([{"volumeMounted":{"name":"Photos"}},)" + battery + "]"},
        {"change a window's days away: every day",
         [&](SettingsWindow* w) {
           TriggerDialog* dialog = open(w, -1);
           choose(dialog, Kind::time);
           dialog->dayBoxes()[6]->setChecked(true);
           take(dialog);
           dialog = open(w, 2);
           QVERIFY(dialog->dayBoxes()[6]->isChecked());
           QCOMPARE(dialog->startEdit()->time(), QTime(9, 0));
           dialog->dayBoxes()[6]->setChecked(false);
           dialog->endEdit()->setTime(QTime(12, 30));
           take(dialog);
         },
         list(battery + R"(,{"betweenTimes":{"startMinute":540,"endMinute":750,"weekdays":[]}})")},
        {"remove the first",
         [&](SettingsWindow* w) {
           w->triggerList()->setCurrentRow(0);
           w->removeButton()->click();
         },
         "[" + battery + "]"},
        {"remove both, the second by the Delete key",
         [&](SettingsWindow* w) {
           w->triggerList()->setCurrentRow(0);
           w->removeButton()->click();
           QTest::keyClick(w->triggerList(), Qt::Key_Delete);
           QVERIFY(!w->editButton()->isEnabled() && !w->removeButton()->isEnabled());
         },
         "[]"},
        {"cancel an edit",
         [&](SettingsWindow* w) {
           TriggerDialog* dialog = open(w, 1);
           dialog->percentBox()->setValue(90);
           dialog->reject();
         },
         list(battery)},
    };
    CompanionSettings before = CompanionSettings::defaults();
    before.triggers = {Trigger::externalDisplayConnected(), Trigger::batteryAtLeast(50)};
    for (const Case& c : cases) {
      SettingsWindow* window = settingsWindowOn(before);
      QVERIFY2(window, c.what);
      c.act(window);
      if (QTest::currentTestFailed()) QFAIL(c.what);
      QTRY_VERIFY2(!window->triggerDialog(), c.what);
      window->buttons()->button(QDialogButtonBox::Apply)->click();
      QTRY_VERIFY2(window->buttons()->isEnabled(), c.what);
      QVERIFY2(!window->refusalLabel()->isVisible(), c.what);
      QVERIFY2(window->isVisible(), c.what);
      const std::optional<Frame> sent = lastSent(kSettingsSelector);
      QVERIFY(sent);
      // The document as sent, and as the service reads it back.
      const QString expected = QString::fromStdString(parseJson(c.triggers).dump());
      QCOMPARE(QString::fromStdString(parseJson(sent->payload).at("triggers").dump()), expected);
      QCOMPARE(QString::fromStdString(service_->settings.toJson().at("triggers").dump()), expected);
    }
  }

  // The dialog takes a trigger only when its fields make one that can hold: a named program or
  // volume, a charge of 1 to 100 %, a window whose end is not its start. A program in front,
  // which this system cannot tell, is not offered; one in the file is listed, and only removed.
  void theTriggerDialogChecksItsFields() {
    TriggerDialog dialog;
    using Kind = TriggerDialog::Kind;
    struct Case {
      const char* what;
      Kind kind;
      std::function<void()> fill;
      const char* problem;  // null: OK is offered
    };
    const Case cases[] = {
        {"no program", Kind::program, [&] { dialog.programEdit()->clear(); }, "Name the program."},
        {"a program of spaces", Kind::program,
         [&] { dialog.programEdit()->setText(QStringLiteral("  ")); }, "Name the program."},
        {"a program", Kind::program, [&] { dialog.programEdit()->setText(QStringLiteral("vlc")); },
         nullptr},
        {"no volume", Kind::volume, [&] { dialog.volumeEdit()->clear(); }, "Name the volume."},
        {"an empty window", Kind::time,
         [&] {
           dialog.startEdit()->setTime(QTime(10, 0));
           dialog.endEdit()->setTime(QTime(10, 0));
         },
         "The window needs an end other than its start."},
        {"a window", Kind::time, [&] { dialog.endEdit()->setTime(QTime(10, 1)); }, nullptr},
        {"the adapter", Kind::adapter, [] {}, nullptr},
    };
    for (const Case& c : cases) {
      dialog.kindBox()->setCurrentIndex(dialog.kindBox()->findData(static_cast<int>(c.kind)));
      c.fill();
      QCOMPARE(dialog.problem(), c.problem ? QString::fromUtf8(c.problem) : QString());
      QCOMPARE(dialog.problemLabel()->isVisibleTo(&dialog), c.problem != nullptr);
      QCOMPARE(dialog.buttons()->button(QDialogButtonBox::Ok)->isEnabled(), c.problem == nullptr);
      QCOMPARE(dialog.trigger().has_value(), c.problem == nullptr);
    }
    for (const auto& [given, kept] : {std::pair{0, 1}, {1, 1}, {100, 100}, {101, 100}}) {
      dialog.percentBox()->setValue(given);
      QCOMPARE(dialog.percentBox()->value(), kept);
    }
    for (int i = 0; i < dialog.kindBox()->count(); ++i)
      QVERIFY2(!dialog.kindBox()->itemText(i).contains(QStringLiteral("front")),
               qPrintable(dialog.kindBox()->itemText(i)));
    QVERIFY(!dialog.setTrigger(Trigger::applicationFrontmost("vlc")));

    CompanionSettings settings = CompanionSettings::defaults();
    settings.triggers = {Trigger::applicationFrontmost("vlc")};
    SettingsWindow* window = settingsWindowOn(settings);
    QVERIFY(window);
    QVERIFY(window->triggerList()->item(0)->text().startsWith(QStringLiteral("vlc is in front")));
    window->triggerList()->setCurrentRow(0);
    QVERIFY(!window->editButton()->isEnabled());
    QVERIFY(window->removeButton()->isEnabled());
    // Any and all differ only for two triggers or more.
    QVERIFY(!window->matchBox()->isVisibleTo(window));
    window->addButton()->click();
    window->triggerDialog()->kindBox()->setCurrentIndex(
        window->triggerDialog()->kindBox()->findData(static_cast<int>(Kind::adapter)));
    window->triggerDialog()->accept();
    QVERIFY(window->matchBox()->isVisibleTo(window));
    window->close();
  }

  // The menu, the settings window, a trigger being changed and the time dialog as they look, saved
  // beside the test; and the menu with the settings window and the trigger side by side for the
  // documentation.
  void screenshots() {
    service_->push(awakeFor(2 * 3600 - 30, false));
    QTRY_COMPARE(indicator_->look().icon, IndicatorIcon::awake);
    QMenu* menu = indicator_->menu();
    menu->popup(QPoint(0, 0));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QTRY_VERIFY(indicator_->batteryAction()->text().contains(QStringLiteral("10 %")));
    const QPixmap menuShot = menu->grab();
    QVERIFY(menuShot.save(QStringLiteral(SCREENSHOT_DIR "/indicator-menu.png")));
    QMenu* keepAwake = indicator_->keepAwakeMenu();
    keepAwake->popup(QPoint(menu->width(), 0));
    QVERIFY(QTest::qWaitForWindowExposed(keepAwake));
    const QPixmap keepAwakeShot = keepAwake->grab();
    QVERIFY(keepAwakeShot.save(QStringLiteral(SCREENSHOT_DIR "/indicator-keep-awake-menu.png")));
    keepAwake->hide();
    menu->hide();

    // Triggers as this system judges them: a program by its file name, a window of weekdays.
    CompanionSettings settings = CompanionSettings::defaults();
    settings.triggers = {Trigger::applicationRunning("vlc"),
                         Trigger::betweenTimes(540, 1050, {2, 3, 4, 5, 6})};
    SettingsWindow* window = settingsWindowOn(settings);
    QVERIFY(window && QTest::qWaitForWindowExposed(window));
    window->adjustSize();
    window->triggerList()->setCurrentRow(1);
    const QPixmap windowShot = window->grab();
    QVERIFY(windowShot.save(QStringLiteral(SCREENSHOT_DIR "/indicator-settings.png")));
    window->editButton()->click();
    TriggerDialog* editor = window->triggerDialog();
    QVERIFY(editor && QTest::qWaitForWindowExposed(editor));
    editor->endEdit()->setTime(QTime(18, 0));
    editor->adjustSize();
    const QPixmap editorShot = editor->grab();
    QVERIFY(editorShot.save(QStringLiteral(SCREENSHOT_DIR "/indicator-trigger.png")));
    editor->reject();
    window->close();

    indicator_->openUntil();
    UntilDialog* dialog = indicator_->untilDialog();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    dialog->timeEdit()->setTime(QTime(18, 30));
    QVERIFY(dialog->grab().save(QStringLiteral(SCREENSHOT_DIR "/indicator-until.png")));
    dialog->reject();

    // The icon, the menu with its submenu open, and the settings window.
    const QImage icon = drawIndicatorIcon(IndicatorIcon::awake, 48);
    const int gap = 24;
    QImage sheet(gap + icon.width() + gap / 2 + menuShot.width() + keepAwakeShot.width() + gap +
                     windowShot.width() + gap + editorShot.width() + gap,
                 gap * 2 + std::max({windowShot.height(), editorShot.height() + gap,
                                     menuShot.height() + icon.height()}),
                 QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(0xe9, 0xec, 0xf1));
    QPainter painter(&sheet);
    painter.drawImage(gap, gap, icon);
    const int menuLeft = gap + icon.width() + gap / 2;
    painter.drawPixmap(menuLeft, gap + icon.height() / 2, menuShot);
    const QAction* keepAwakeItem = indicator_->keepAwakeMenu()->menuAction();
    painter.drawPixmap(
        menuLeft + menuShot.width(),
        gap + icon.height() / 2 + menu->actionGeometry(const_cast<QAction*>(keepAwakeItem)).top(),
        keepAwakeShot);
    const int windowLeft = menuLeft + menuShot.width() + keepAwakeShot.width() + gap;
    painter.drawPixmap(windowLeft, gap, windowShot);
    // The trigger being changed, in its dialog beside the window.
    painter.drawPixmap(windowLeft + windowShot.width() + gap, gap * 2, editorShot);
    painter.end();
    QVERIFY(sheet.save(QStringLiteral(SCREENSHOT_DIR "/indicator.png")));

    // The faces, a row each, at the panel's sizes (magnified four times) and at 128 pixels.
    const int sizes[] = {16, 22, 32, 48};
    const int rows = static_cast<int>(std::size(kIndicatorFaces));
    QImage faces(16 + (16 + 22 + 32 + 48) * 4 + 5 * 16 + 128, rows * (48 * 4 + 16) + 16,
                 QImage::Format_ARGB32_Premultiplied);
    faces.fill(QColor(0x80, 0x80, 0x80));
    QPainter facePainter(&faces);
    int top = 16;
    for (const IndicatorIcon face : kIndicatorFaces) {
      int left = 16;
      for (const int size : sizes) {
        facePainter.drawImage(QRect(left, top, size * 4, size * 4), drawIndicatorIcon(face, size));
        left += size * 4 + 16;
      }
      facePainter.drawImage(left, top, drawIndicatorIcon(face, 128));
      top += 48 * 4 + 16;
    }
    facePainter.end();
    QVERIFY(faces.save(QStringLiteral(SCREENSHOT_DIR "/indicator-icons.png")));
  }
};

QTEST_MAIN(IndicatorTest)
#include "IndicatorTest.moc"
