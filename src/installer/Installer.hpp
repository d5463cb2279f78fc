// The installer window: whether the helper is installed, and its install and removal.
#pragma once

#include <QObject>
#include <memory>
#include <string>

#include "installer/InstallerSetup.hpp"

class QLabel;
class QPushButton;
class QWidget;

namespace tarnwick {

class Installer : public QObject {
  Q_OBJECT

 public:
  explicit Installer(InstallerSetup setup, QObject* parent = nullptr);
  ~Installer() override;

  /// Lays out the window, centres it on the screen and shows it in front.
  void buildWindow();
  /// Reads whether the helper is installed, sets the controls to match and ends the busy state.
  void refresh();

  /// Starts an install or removal unless one is under way, and returns at once.
  void run(bool remove);
  /// Does the work of one run: runs the administrator step as root (the staged script, or the
  /// administrator program) and shows the outcome.
  void perform(bool remove);

  QWidget* window() const { return window_.get(); }
  QLabel* statusLabel() const { return statusLabel_; }
  QLabel* detailLabel() const { return detailLabel_; }
  QPushButton* actionButton() const { return actionButton_; }
  QPushButton* removeButton() const { return removeButton_; }
  bool isBusy() const { return busy_; }

 public slots:
  void install();
  void remove();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool helperIsInstalled() const;
  /// Runs the administrator step, staging its files first and removing them after when the step
  /// is the script; the detail line's text for the outcome.
  std::string administer(bool remove);

  InstallerSetup setup_;
  // The window exists from the start so that it owns the controls; buildWindow lays it out.
  std::unique_ptr<QWidget> window_;
  QLabel* statusLabel_;
  QLabel* detailLabel_;
  QPushButton* actionButton_;
  QPushButton* removeButton_;
  bool busy_ = false;
};

}  // namespace tarnwick
