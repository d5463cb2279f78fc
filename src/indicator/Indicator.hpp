// The tray icon and its menu: the state at a glance, keeping awake for a while or until a time,
// stopping, suspending on purpose, the two switches most often changed, the settings window, and
// starting the service while it is not running.
#pragma once

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSystemTrayIcon>
#include <QTimeEdit>
#include <QTimer>
#include <memory>
#include <optional>

#include "indicator/IndicatorLook.hpp"
#include "indicator/ServiceLink.hpp"
#include "indicator/SessionActions.hpp"
#include "indicator/SettingsWindow.hpp"

namespace tarnwick {

/// Asks for a time of day; the session then runs until its next occurrence.
class UntilDialog : public QDialog {
  Q_OBJECT

 public:
  explicit UntilDialog(QWidget* parent = nullptr);
  QTimeEdit* timeEdit() const { return time_; }

 private:
  QTimeEdit* time_;
};

class Indicator : public QObject {
  Q_OBJECT

 public:
  /// Follows the service through `link`; starts its unit `unit` and suspends through `actions`.
  Indicator(ServiceLink& link, SessionActions& actions, QString unit, QObject* parent = nullptr);
  ~Indicator() override;

  /// Shows the icon in the tray.
  void show() { tray_.show(); }

  const IndicatorLook& look() const { return look_; }
  QSystemTrayIcon* tray() { return &tray_; }
  QMenu* menu() { return &menu_; }
  QMenu* keepAwakeMenu() { return keepAwake_; }
  QAction* statusAction() const { return status_; }
  QAction* startAction() const { return start_; }
  QAction* suspendAction() const { return suspend_; }
  QAction* stopAction() const { return stop_; }
  QAction* lidAction() const { return lid_; }
  QAction* batteryAction() const { return battery_; }
  QAction* settingsAction() const { return settings_; }
  QAction* quitAction() const { return quit_; }
  /// The settings window, made when first opened.
  SettingsWindow* settingsWindow() const { return settingsWindow_.get(); }
  /// The time-of-day dialog, made when first opened.
  UntilDialog* untilDialog() const { return untilDialog_.get(); }
  /// The box that says why a switch did not change, while it shows.
  QMessageBox* refusalBox() const { return refusalBox_.data(); }
  /// Whether the line refreshes itself while time passes.
  bool isRefreshing() const { return refresh_.isActive(); }

  void openSettings();
  void openUntil();

 private:
  /// Shows the look of the last state, its time left read now.
  void render();
  /// Sets the two switches from `settings`.
  void showSwitches(const CompanionSettings& settings);
  /// Enables the items that can act now: those that ask the service while it runs, the lid item
  /// while its helper can act, none while its change travels.
  void enableItems();
  /// Ends what the service keeps awake, then asks the login manager to suspend.
  void suspendNow();
  /// Reads the settings in force into the switches.
  void readSwitches();
  /// Reads the settings in force, changes one field with `edit` and writes them back.
  void changeSetting(QAction* action, void (*edit)(CompanionSettings&, bool), bool checked);
  void showRefusal(const QString& why);

  ServiceLink& link_;
  SessionActions& actions_;
  QString unit_;
  QSystemTrayIcon tray_;
  QMenu menu_;
  QMenu* keepAwake_;
  QAction* status_;
  QAction* start_;
  QAction* stop_;
  QAction* suspend_;
  QAction* lid_;
  QAction* battery_;
  QAction* settings_;
  QAction* quit_;
  QTimer refresh_;
  IndicatorLook look_;
  /// The lid setting as last read; the item shows it while the helper can act.
  bool lidSetting_ = false;
  /// The switches whose change travels.
  QSet<QAction*> pending_;
  std::optional<IndicatorIcon> shownIcon_;
  std::unique_ptr<SettingsWindow> settingsWindow_;
  std::unique_ptr<UntilDialog> untilDialog_;
  QPointer<QMessageBox> refusalBox_;
};

}  // namespace tarnwick
