// The settings window's form.
#include "indicator/SettingsWindow.hpp"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>

#include "companion/client/CompanionTexts.hpp"

namespace tarnwick {

SettingsWindow::SettingsWindow(ServiceLink& link, QWidget* parent)
    : QDialog(parent),
      link_(link),
      mode_(new QComboBox),
      displayOff_(new QCheckBox(tr("Stay awake with the display off"))),
      lid_(new QCheckBox(tr("Also keep awake with the lid closed"))),
      battery_(new QCheckBox(tr("Stop on low battery, below"))),
      percent_(new QSpinBox),
      onBattery_(new QCheckBox(tr("Stop as soon as the computer runs on battery"))),
      triggers_(new QLabel),
      notifications_(new QCheckBox(tr("Show notifications"))),
      refusal_(new QLabel),
      buttons_(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Apply |
                                    QDialogButtonBox::Cancel)) {
  setWindowTitle(tr("Tarnwick Settings"));
  mode_->addItem(tr("Nothing"), static_cast<int>(AwakeMode::off));
  mode_->addItem(tr("The system"), static_cast<int>(AwakeMode::systemOnly));
  mode_->addItem(tr("The system and the display"), static_cast<int>(AwakeMode::systemAndDisplay));
  percent_->setRange(0, 100);
  percent_->setSuffix(QStringLiteral(" %"));
  connect(battery_, &QCheckBox::toggled, percent_, &QSpinBox::setEnabled);
  triggers_->setWordWrap(true);
  triggers_->setTextFormat(Qt::PlainText);
  refusal_->setWordWrap(true);
  refusal_->setTextFormat(Qt::PlainText);
  refusal_->setStyleSheet(QStringLiteral("color: #c0392b;"));
  refusal_->hide();

  auto* batteryRow = new QHBoxLayout;
  batteryRow->addWidget(battery_);
  batteryRow->addWidget(percent_);
  batteryRow->addStretch();

  auto* form = new QFormLayout;
  form->addRow(tr("Keep awake:"), mode_);
  form->addRow(QString(), displayOff_);
  form->addRow(tr("Lid:"), lid_);
  form->addRow(tr("Battery:"), batteryRow);
  form->addRow(QString(), onBattery_);
  form->addRow(tr("Triggers:"), triggers_);
  form->addRow(tr("Notifications:"), notifications_);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(refusal_);
  layout->addWidget(buttons_);

  connect(buttons_, &QDialogButtonBox::accepted, this, [this] { write(true); });
  connect(buttons_->button(QDialogButtonBox::Apply), &QPushButton::clicked, this,
          [this] { write(false); });
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  showSettings(shown_);
}

void SettingsWindow::reload() {
  link_.readSettings([window = QPointer(this)](const SettingsAnswer& answer) {
    if (!window) return;
    if (!answer.settings) {
      window->showRefusal(answer.refused);
      return;
    }
    window->showSettings(*answer.settings);
    if (answer.problem)
      window->showRefusal(tr("The settings file was refused (%1); the settings in force are shown.")
                              .arg(QString::fromStdString(*answer.problem))
                              .toStdString());
    else
      window->showRefusal(std::nullopt);
  });
}

void SettingsWindow::showSettings(const CompanionSettings& settings) {
  shown_ = settings;
  mode_->setCurrentIndex(mode_->findData(static_cast<int>(settings.policy.mode)));
  displayOff_->setChecked(settings.policy.stayAwakeWithDisplayOff);
  lid_->setChecked(settings.keepAwakeWithLidClosed);
  battery_->setChecked(settings.batteryRule.isEnabled);
  percent_->setEnabled(settings.batteryRule.isEnabled);
  percent_->setValue(static_cast<int>(std::clamp<std::int64_t>(
      settings.batteryRule.stopBelowPercent, percent_->minimum(), percent_->maximum())));
  onBattery_->setChecked(settings.batteryRule.stopOnBattery);
  notifications_->setChecked(settings.showNotifications);

  QString triggers;
  if (settings.triggers.empty()) {
    triggers = tr("None");
  } else {
    triggers = settings.triggerMatch == TriggerMatch::any ? tr("Keep awake when any holds:")
                                                          : tr("Keep awake when all hold:");
    for (const Trigger& trigger : settings.triggers)
      triggers += QStringLiteral("\n• ") + QString::fromStdString(describeTrigger(trigger));
  }
  triggers_->setText(triggers);
}

CompanionSettings SettingsWindow::editedSettings() const {
  CompanionSettings settings = shown_;
  settings.policy.mode = static_cast<AwakeMode>(mode_->currentData().toInt());
  settings.policy.stayAwakeWithDisplayOff = displayOff_->isChecked();
  // Keeping the disk from idling and holding the screensaver have no hold on this system: they are
  // not offered, and kept as the file has them.
  settings.keepAwakeWithLidClosed = lid_->isChecked();
  settings.batteryRule.isEnabled = battery_->isChecked();
  // The percentage is kept as it was unless the box could show it.
  if (percent_->value() != std::clamp<std::int64_t>(shown_.batteryRule.stopBelowPercent,
                                                    percent_->minimum(), percent_->maximum()))
    settings.batteryRule.stopBelowPercent = percent_->value();
  settings.batteryRule.stopOnBattery = onBattery_->isChecked();
  settings.showNotifications = notifications_->isChecked();
  return settings;
}

void SettingsWindow::write(bool close) {
  buttons_->setEnabled(false);
  link_.writeSettings(editedSettings(),
                      [window = QPointer(this), close](const SettingsAnswer& answer) {
                        if (!window) return;
                        window->buttons_->setEnabled(true);
                        window->showRefusal(answer.refused);
                        if (answer.refused) return;
                        if (answer.settings) window->showSettings(*answer.settings);
                        if (close) window->accept();
                      });
}

void SettingsWindow::showRefusal(const std::optional<std::string>& why) {
  refusal_->setText(why ? QString::fromStdString(*why) : QString());
  refusal_->setVisible(why.has_value());
}

}  // namespace tarnwick
