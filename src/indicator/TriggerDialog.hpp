// The dialog that makes or changes one trigger: its kind, and the fields that kind needs, checked
// before it can be taken.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimeEdit>
#include <array>
#include <cstdint>
#include <optional>

#include "core/awake/Trigger.hpp"

namespace tarnwick {

class TriggerDialog : public QDialog {
  Q_OBJECT

 public:
  /// The kinds offered, in the order of kindBox(). A program in front is not among them: nothing
  /// on this system reports which program is in front, so such a trigger would never hold.
  enum class Kind { program, display, volume, adapter, battery, time };

  /// A dialog for a new trigger: a running program, its name empty.
  explicit TriggerDialog(QWidget* parent = nullptr);

  /// Shows `trigger` for changing; whether its kind is offered (a program in front is not, and
  /// leaves the dialog as it was).
  bool setTrigger(const Trigger& trigger);
  /// The trigger the fields give, or nothing while they do not give one (see problem()).
  std::optional<Trigger> trigger() const;
  /// Why the fields give no trigger, or empty when they do.
  QString problem() const;

  /// `trigger` as a line of the settings window's list, in the person's language: "vlc is
  /// running", "it is between 09:00 and 17:30 on Mon, Tue".
  static QString describe(const Trigger& trigger);
  /// The short name of weekday `day` as the day boxes show it (the calendar's number, 1 = Sunday),
  /// or the number itself for a day that is none.
  static QString dayName(std::int64_t day);

  QComboBox* kindBox() const { return kind_; }
  QLineEdit* programEdit() const { return program_; }
  QLineEdit* volumeEdit() const { return volume_; }
  QSpinBox* percentBox() const { return percent_; }
  QTimeEdit* startEdit() const { return start_; }
  QTimeEdit* endEdit() const { return end_; }
  /// The weekday boxes, Monday first; a box's day is the calendar's number (1 = Sunday).
  const std::array<QCheckBox*, 7>& dayBoxes() const { return days_; }
  QLabel* problemLabel() const { return problem_; }
  QDialogButtonBox* buttons() const { return buttons_; }

 private:
  void setKind(Kind kind);
  /// Shows the fields' problem and takes OK away while there is one.
  void check();

  QComboBox* kind_;
  QStackedWidget* pages_;
  QLineEdit* program_;
  QLineEdit* volume_;
  QSpinBox* percent_;
  QTimeEdit* start_;
  QTimeEdit* end_;
  std::array<QCheckBox*, 7> days_;
  QLabel* problem_;
  QDialogButtonBox* buttons_;
};

}  // namespace tarnwick
