// The settings window: what a session keeps awake, the lid option, the battery rule, the
// triggers (added, changed and removed in a list) and notifications. OK and Apply write through
// the service, which may refuse; the reason then shows in the window.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <optional>
#include <vector>

#include "companion/client/CompanionSettings.hpp"
#include "indicator/ServiceLink.hpp"
#include "indicator/TriggerDialog.hpp"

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
  QCheckBox* onBatteryBox() const { return onBattery_; }
  /// The triggers, one row each in the settings' order.
  QListWidget* triggerList() const { return triggerList_; }
  /// Any or all: shown only while there are two triggers or more.
  QComboBox* matchBox() const { return match_; }
  QPushButton* addButton() const { return add_; }
  QPushButton* editButton() const { return edit_; }
  QPushButton* removeButton() const { return remove_; }
  /// The trigger dialog while it is open.
  TriggerDialog* triggerDialog() const { return dialog_; }
  QLabel* refusalLabel() const { return refusal_; }
  QDialogButtonBox* buttons() const { return buttons_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  /// Writes the window's settings; closes the window afterwards when `close` and they were taken.
  void write(bool close);
  void showRefusal(const std::optional<std::string>& why);
  /// Fills the list from `triggers_` and selects row `current`.
  void showTriggers(int current);
  /// Opens the trigger dialog for row `row`, or for a new trigger when it is -1.
  void openTrigger(int row);
  void removeTrigger();
  /// Edit and Remove follow the selected row; the match choice the number of triggers.
  void followSelection();

  ServiceLink& link_;
  CompanionSettings shown_ = CompanionSettings::defaults();
  QComboBox* mode_;
  QCheckBox* displayOff_;
  QCheckBox* lid_;
  QCheckBox* battery_;
  QSpinBox* percent_;
  QCheckBox* onBattery_;
  /// The triggers as edited, written with the rest.
  std::vector<Trigger> triggers_;
  QComboBox* match_;
  QListWidget* triggerList_;
  QPushButton* add_;
  QPushButton* edit_;
  QPushButton* remove_;
  QPointer<TriggerDialog> dialog_;
  QCheckBox* notifications_;
  QLabel* refusal_;
  QDialogButtonBox* buttons_;
};

}  // namespace tarnwick
