// The tray icon, its menu and the windows it opens.
#include "indicator/Indicator.hpp"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLocale>
#include <QTime>
#include <QVBoxLayout>
#include <chrono>
#include <cmath>
#include <string>
#include <utility>

#include "companion/client/CompanionTexts.hpp"
#include "core/awake/Calendar.hpp"
#include "core/awake/URLCommand.hpp"
#include "indicator/IndicatorIcons.hpp"

namespace tarnwick {
namespace {

// Turns each state the service link reports into a look, shows it in the tray icon, tooltip and
// menu, and sends clicks back as commands or settings writes. render() runs on each state change
// and on a one-shot timer while a time left shows. The switches take their values from settings
// answers, and pending_ keeps a switch disabled while its change travels. Those answers arrive
// later, so their callbacks hold a QPointer and do nothing once the indicator is gone.
QString fromStd(const std::string& text) {
  return QString::fromStdString(text);
}

// Only the %1 mark is replaced and the bare % stays: 20 gives "below 20 %".
QString batteryLabel(std::int64_t percent) {
  return Indicator::tr("Stop on low battery (below %1 %)").arg(percent);
}

/// A text of the look in the person's language.
QString translatedLook(const std::string& text) {
  // The context must match the one in the QT_TRANSLATE_NOOP marks, or the lookup misses and the
  // English text shows.
  return QCoreApplication::translate("tarnwick::IndicatorLook", text.c_str());
}

}  // namespace

// The time edit starts without a parent; adding the form to the dialog's layout makes the dialog
// its owner.
UntilDialog::UntilDialog(QWidget* parent) : QDialog(parent), time_(new QTimeEdit) {
  setWindowTitle(tr("Keep Awake Until"));
  // The clock as the person's locale writes it; the time itself is read as a QTime.
  time_->setDisplayFormat(QLocale().timeFormat(QLocale::ShortFormat));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  auto* form = new QFormLayout;
  form->addRow(tr("Keep awake until:"), time_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// look_ starts as the not-running look, so handlers have a valid one before the first state
// arrives.
Indicator::Indicator(ServiceLink& link, SessionActions& actions, QString unit, QObject* parent)
    : QObject(parent),
      link_(link),
      actions_(actions),
      unit_(std::move(unit)),
      look_(lookOf(std::nullopt)) {
  status_ = menu_.addAction(QString());
  status_->setEnabled(false);
  start_ = menu_.addAction(tr("Start the tarnwick service"));
  connect(start_, &QAction::triggered, this, [this] { actions_.startUnit(unit_); });
  menu_.addSeparator();

  keepAwake_ = menu_.addMenu(tr("Keep awake"));
  const struct {
    const char* label;
    int minutes;
  } spans[] = {{QT_TR_NOOP("15 minutes"), 15},
               {QT_TR_NOOP("1 hour"), 60},
               {QT_TR_NOOP("2 hours"), 120},
               {QT_TR_NOOP("5 hours"), 300}};
  for (const auto& span : spans) {
    // span is captured by value because the click comes long after the loop. Sessions are given in
    // seconds: 15 minutes becomes 900.
    connect(keepAwake_->addAction(tr(span.label)), &QAction::triggered, this, [this, span] {
      link_.send(URLCommand::activate(SessionEnding::after(span.minutes * 60.0)));
    });
  }
  connect(keepAwake_->addAction(tr("Indefinitely")), &QAction::triggered, this,
          [this] { link_.send(URLCommand::activate(SessionEnding::indefinite())); });
  connect(keepAwake_->addAction(tr("Until…")), &QAction::triggered, this, &Indicator::openUntil);

  stop_ = menu_.addAction(tr("Stop keeping awake"));
  connect(stop_, &QAction::triggered, this, [this] { link_.send(URLCommand::deactivate()); });
  suspend_ = menu_.addAction(tr("Suspend now"));
  connect(suspend_, &QAction::triggered, this, &Indicator::suspendNow);
  menu_.addSeparator();

  lid_ = menu_.addAction(translatedLook(std::string(kLidLabel)));
  lid_->setCheckable(true);
  // triggered comes from a click and not from setChecked(), so ticks set by render() or
  // showSwitches() write no settings back.
  connect(lid_, &QAction::triggered, this, [this](bool checked) {
    changeSetting(
        lid_, [](CompanionSettings& settings, bool on) { settings.keepAwakeWithLidClosed = on; },
        checked);
  });
  // The default percentage stands in until showSwitches() brings the one in force.
  battery_ =
      menu_.addAction(batteryLabel(CompanionSettings::defaults().batteryRule.stopBelowPercent));
  battery_->setCheckable(true);
  connect(battery_, &QAction::triggered, this, [this](bool checked) {
    changeSetting(
        battery_, [](CompanionSettings& settings, bool on) { settings.batteryRule.isEnabled = on; },
        checked);
  });
  menu_.addSeparator();

  settings_ = menu_.addAction(tr("Settings…"));
  connect(settings_, &QAction::triggered, this, &Indicator::openSettings);
  quit_ = menu_.addAction(tr("Quit"));
  connect(quit_, &QAction::triggered, qApp, &QCoreApplication::quit);

  // The switches show the settings in force each time the menu opens.
  connect(&menu_, &QMenu::aboutToShow, this, &Indicator::readSwitches);
  tray_.setContextMenu(&menu_);
  connect(&tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
    if (why == QSystemTrayIcon::Trigger && look_.serviceRunning) link_.send(URLCommand::toggle());
  });

  refresh_.setSingleShot(true);
  // A coarse timer may fire a little early; render() then finds a few seconds left in the minute
  // and arms it again.
  refresh_.setTimerType(Qt::CoarseTimer);
  connect(&refresh_, &QTimer::timeout, this, &Indicator::render);
  connect(&link_, &ServiceLink::stateChanged, this, &Indicator::render);
  connect(&link_, &ServiceLink::commandFailed, this, &Indicator::showRefusal);
  connect(&actions_, &SessionActions::failed, this, &Indicator::showRefusal);
  render();
}

Indicator::~Indicator() = default;

void Indicator::render() {
  const std::optional<CompanionState>& state = link_.state();
  // One instant serves both the text and the timer below, so the two agree on the time left.
  const Instant now = currentInstant();
  look_ = lookOf(state, now);
  // The service's sentences come translated; the indicator's own are translated here.
  const QString line =
      look_.serviceRunning ? fromStd(look_.statusLine) : translatedLook(look_.statusLine);
  status_->setText(line);
  // look_.toolTip is already escaped markup. The translated line is plain text, so its tooltip is
  // built and escaped here.
  tray_.setToolTip(look_.serviceRunning ? fromStd(look_.toolTip)
                                        : fromStd(std::string(kIndicatorTitle) + "\n" +
                                                  escapedMarkup(line.toStdString())));
  lid_->setText(translatedLook(look_.lidLabel));
  // A click whose change travels stays as clicked until the answer.
  if (!pending_.contains(lid_)) lid_->setChecked(look_.lidActs && lidSetting_);
  start_->setVisible(!look_.serviceRunning);
  enableItems();
  // shownIcon_ is empty at first, so the first render sets an icon; later ones redraw only when
  // the face changes.
  if (shownIcon_ != look_.icon) {
    tray_.setIcon(indicatorIcon(look_.icon));
    shownIcon_ = look_.icon;
  }
  // A line counting down changes when the time left passes a whole minute: wake just after that.
  refresh_.stop();
  if (look_.showsTimeLeft) {
    // showsTimeLeft is set only for a state with a session, so both dereferences hold.
    const std::optional<Seconds> left = state->session->remaining(now);
    // With 754.5 s left the remainder is 34.5 s and the timer runs 34,600 ms, ending at 719.9 s,
    // just under twelve minutes.
    const double untilChange = std::fmod(left.value_or(0.0), 60.0);
    refresh_.start(std::chrono::milliseconds(static_cast<long long>(untilChange * 1000) + 100));
  }
}

void Indicator::enableItems() {
  const bool running = look_.serviceRunning;
  // Suspend is left out because it also works without the service.
  for (QAction* action : {keepAwake_->menuAction(), stop_, battery_, settings_})
    action->setEnabled(running && !pending_.contains(action));
  lid_->setEnabled(running && look_.lidActs && !pending_.contains(lid_));
}

void Indicator::suspendNow() {
  if (!look_.serviceRunning) {
    actions_.suspend();
    return;
  }
  // The service's inhibitors and the lid lease would hold the suspend off: they go first.
  link_.send(URLCommand::deactivate(), [self = QPointer(this)] {
    // send() runs this after a failed command too, so the suspend is still requested.
    if (self) self->actions_.suspend();
  });
}

void Indicator::showSwitches(const CompanionSettings& settings) {
  // Kept even while the tick is hidden, so render() can restore it once the helper works.
  lidSetting_ = settings.keepAwakeWithLidClosed;
  lid_->setChecked(look_.lidActs && lidSetting_);
  battery_->setChecked(settings.batteryRule.isEnabled);
  battery_->setText(batteryLabel(settings.batteryRule.stopBelowPercent));
}

void Indicator::readSwitches() {
  if (!look_.serviceRunning) return;
  link_.readSettings([self = QPointer(this)](const SettingsAnswer& answer) {
    // A failed read leaves the switches as they were, without a message.
    if (self && answer.settings) self->showSwitches(*answer.settings);
  });
}

// A write carries the whole settings object, so a fresh read comes first and only the clicked
// field is changed in it.
void Indicator::changeSetting(QAction* action, void (*edit)(CompanionSettings&, bool),
                              bool checked) {
  // The action stays as clicked while the change travels; until then a second click waits.
  pending_.insert(action);
  enableItems();
  // Ends the change on both paths, after a failed read or after the write's answer.
  const auto done = [self = QPointer(this), action, checked](const SettingsAnswer& answer) {
    if (!self) return;
    // Must precede enableItems(), which keeps pending items disabled.
    self->pending_.remove(action);
    self->enableItems();
    if (answer.settings) self->showSwitches(*answer.settings);
    if (answer.refused) {
      // With no settings to show, the click itself is undone: a switch just ticked is unticked.
      if (!answer.settings) action->setChecked(!checked);
      self->showRefusal(fromStd(*answer.refused));
    }
  };
  link_.readSettings([self = QPointer(this), edit, checked, done](const SettingsAnswer& answer) {
    if (!self) return;
    if (!answer.settings) {
      done(answer);
      return;
    }
    CompanionSettings settings = *answer.settings;
    edit(settings, checked);
    self->link_.writeSettings(settings, done);
  });
}

void Indicator::showRefusal(const QString& why) {
  if (!refusalBox_) {
    refusalBox_ = new QMessageBox(QMessageBox::Warning, tr("Tarnwick"), QString(), QMessageBox::Ok);
    // Closing deletes the box and clears the QPointer, so the next refusal makes a new one; while
    // it is open, only its text is replaced.
    refusalBox_->setAttribute(Qt::WA_DeleteOnClose);
  }
  refusalBox_->setText(why);
  refusalBox_->show();
  refusalBox_->raise();
}

void Indicator::openSettings() {
  if (!settingsWindow_) settingsWindow_ = std::make_unique<SettingsWindow>(link_);
  settingsWindow_->reload();
  settingsWindow_->show();
  settingsWindow_->raise();
  settingsWindow_->activateWindow();
}

void Indicator::openUntil() {
  if (!untilDialog_) {
    // Made and connected once; connecting at each opening would send the command several times.
    untilDialog_ = std::make_unique<UntilDialog>();
    connect(untilDialog_.get(), &QDialog::accepted, this, [this] {
      // A fixed 24-hour text, whatever clock the dialog displays: 5 pm is passed on as 17:00. If
      // it gives no instant, nothing is sent.
      const std::string text =
          untilDialog_->timeEdit()->time().toString(QStringLiteral("HH:mm")).toStdString();
      if (const std::optional<Instant> until =
              URLCommand::time(text, currentInstant(), Calendar::current()))
        link_.send(URLCommand::activate(SessionEnding::until(*until)));
    });
  }
  // An hour from now, to the minute, as a start.
  const QTime now = QTime::currentTime();
  // addSecs() wraps at midnight: 23:30 offers 00:30.
  untilDialog_->timeEdit()->setTime(QTime(now.hour(), now.minute()).addSecs(3600));
  untilDialog_->show();
  untilDialog_->raise();
  untilDialog_->activateWindow();
}

}  // namespace tarnwick
