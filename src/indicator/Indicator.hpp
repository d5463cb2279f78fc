// The tray icon and its menu: the state at a glance, keeping awake for a while or until a time,
// stopping, the two switches most often changed, and the settings window.
#pragma once

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimeEdit>
#include <QTimer>
#include <memory>
#include <optional>

#include "indicator/IndicatorLook.hpp"
#include "indicator/ServiceLink.hpp"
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
  explicit Indicator(ServiceLink& link, QObject* parent = nullptr);
  ~Indicator() override;

  /// Shows the icon in the tray.
  void show() { tray_.show(); }

  const IndicatorLook& look() const { return look_; }
  QSystemTrayIcon* tray() { return &tray_; }
  QMenu* menu() { return &menu_; }
  QMenu* keepAwakeMenu() { return keepAwake_; }
  QAction* statusAction() const { return status_; }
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
  /// Reads the settings in force into the switches.
  void readSwitches();
  /// Reads the settings in force, changes one field with `edit` and writes them back.
  void changeSetting(QAction* action, void (*edit)(CompanionSettings&, bool), bool checked);
  void showRefusal(const QString& why);

  ServiceLink& link_;
  QSystemTrayIcon tray_;
  QMenu menu_;
  QMenu* keepAwake_;
  QAction* status_;
  QAction* stop_;
  QAction* lid_;
  QAction* battery_;
  QAction* settings_;
  QAction* quit_;
  QTimer refresh_;
  IndicatorLook look_;
  std::optional<IndicatorIcon> shownIcon_;
  std::unique_ptr<SettingsWindow> settingsWindow_;
  std::unique_ptr<UntilDialog> untilDialog_;
  QPointer<QMessageBox> refusalBox_;
};

}  // namespace tarnwick
