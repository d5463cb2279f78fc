// The settings window: what a session keeps awake, the lid option, the battery rule, the
// triggers (shown, not edited) and notifications. OK and Apply write through the service, which
// may refuse; the reason then shows in the window.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QSpinBox>
#include <optional>

#include "companion/client/CompanionSettings.hpp"
#include "indicator/ServiceLink.hpp"

namespace tarnwick {

class SettingsWindow : public QDialog {
  Q_OBJECT

 public:
  explicit SettingsWindow(ServiceLink& link, QWidget* parent = nullptr);

  /// Reads the settings in force into the window.
  void reload();
  /// Shows `settings` in the window.
  void showSettings(const CompanionSettings& settings);
  /// The window's settings: those last shown with the window's fields over them.
  CompanionSettings editedSettings() const;

  QComboBox* modeBox() const { return mode_; }
  QCheckBox* lidBox() const { return lid_; }
  QCheckBox* batteryBox() const { return battery_; }
  QSpinBox* percentBox() const { return percent_; }
  QLabel* triggersLabel() const { return triggers_; }
  QLabel* refusalLabel() const { return refusal_; }
  QDialogButtonBox* buttons() const { return buttons_; }

 private:
  /// Writes the window's settings; closes the window afterwards when `close` and they were taken.
  void write(bool close);
  void showRefusal(const std::optional<std::string>& why);

  ServiceLink& link_;
  CompanionSettings shown_ = CompanionSettings::defaults();
  QComboBox* mode_;
  QCheckBox* displayOff_;
  QCheckBox* lid_;
  QCheckBox* battery_;
  QSpinBox* percent_;
  QCheckBox* onBattery_;
  QLabel* triggers_;
  QCheckBox* notifications_;
  QLabel* refusal_;
  QDialogButtonBox* buttons_;
};

}  // namespace tarnwick
