// The settings window's form.
#include "indicator/SettingsWindow.hpp"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>
#include <variant>

namespace tarnwick {

// The controls are created without a parent; the layouts built below hand them to the dialog,
// which then deletes them. The connections are made before showSettings() fills the fields at the
// end.
SettingsWindow::SettingsWindow(ServiceLink& link, QWidget* parent)
    : QDialog(parent),
      link_(link),
      mode_(new QComboBox),
      displayOff_(new QCheckBox(tr("Stay awake with the display o&ff"))),
      lid_(new QCheckBox(tr("Also keep awake with the &lid closed"))),
      battery_(new QCheckBox(tr("Stop on low &battery, below"))),
      percent_(new QSpinBox),
      onBattery_(new QCheckBox(tr("Stop as soon as the computer r&uns on battery"))),
      match_(new QComboBox),
      triggerList_(new QListWidget),
      add_(new QPushButton(tr("A&dd…"))),
      edit_(new QPushButton(tr("&Edit…"))),
      remove_(new QPushButton(tr("&Remove"))),
      notifications_(new QCheckBox(tr("Show &notifications"))),
      refusal_(new QLabel),
      buttons_(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Apply |
                                    QDialogButtonBox::Cancel)) {
  setWindowTitle(tr("Tarnwick Settings"));
  // Each item carries its enum value as data. showSettings() finds the item by that value and
  // editedSettings() reads it back, so neither the order nor the translated text matters.
  mode_->addItem(tr("Nothing"), static_cast<int>(AwakeMode::off));
  mode_->addItem(tr("The system"), static_cast<int>(AwakeMode::systemOnly));
  mode_->addItem(tr("The system and the display"), static_cast<int>(AwakeMode::systemAndDisplay));
  percent_->setRange(0, 100);
  percent_->setSuffix(QStringLiteral(" %"));
  // Both stops belong to the battery rule: switched off, neither acts.
  connect(battery_, &QCheckBox::toggled, percent_, &QSpinBox::setEnabled);
  connect(battery_, &QCheckBox::toggled, onBattery_, &QCheckBox::setEnabled);
  match_->addItem(tr("Keep awake when any holds"), static_cast<int>(TriggerMatch::any));
  match_->addItem(tr("Keep awake when all hold"), static_cast<int>(TriggerMatch::all));
  triggerList_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Room for a workday window's whole line (09:00 to 17:30, Monday to Friday), as the person's
  // language writes it, and a few triggers, without scrolling sideways.
  const QFontMetrics metrics = triggerList_->fontMetrics();
  // 540 is 9 × 60 and 1050 is 17 × 60 + 30, in minutes since midnight; days 2 to 6 are Monday to
  // Friday, as 1 is Sunday. Four average characters are added as slack.
  triggerList_->setMinimumWidth(metrics.horizontalAdvance(TriggerDialog::describe(
                                    Trigger::betweenTimes(540, 1050, {2, 3, 4, 5, 6}))) +
                                metrics.averageCharWidth() * 4);
  triggerList_->setFixedHeight(metrics.height() * 5 + triggerList_->frameWidth() * 2 + 4);
  // Delete removes the selected trigger and Enter edits it (eventFilter()); so does a double
  // click.
  triggerList_->installEventFilter(this);
  connect(triggerList_, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { openTrigger(triggerList_->row(item)); });
  connect(triggerList_, &QListWidget::currentRowChanged, this, &SettingsWindow::followSelection);
  // The lambda drops the button's checked flag, which would otherwise arrive as a row number; -1
  // stands for a new trigger.
  connect(add_, &QPushButton::clicked, this, [this] { openTrigger(-1); });
  connect(edit_, &QPushButton::clicked, this, [this] { openTrigger(triggerList_->currentRow()); });
  connect(remove_, &QPushButton::clicked, this, &SettingsWindow::removeTrigger);
  refusal_->setWordWrap(true);
  // The reason can quote text from elsewhere, so it is shown literally and not read as markup.
  refusal_->setTextFormat(Qt::PlainText);
  refusal_->setStyleSheet(QStringLiteral("color: #c0392b;"));
  refusal_->hide();

  auto* batteryRow = new QHBoxLayout;
  batteryRow->addWidget(battery_);
  batteryRow->addWidget(percent_);
  batteryRow->addStretch();

  auto* form = new QFormLayout;
  form->addRow(tr("&Keep awake:"), mode_);
  form->addRow(QString(), displayOff_);
  form->addRow(tr("Lid:"), lid_);
  form->addRow(tr("Battery:"), batteryRow);
  form->addRow(QString(), onBattery_);
  auto* triggerButtons = new QHBoxLayout;
  triggerButtons->addWidget(add_);
  triggerButtons->addWidget(edit_);
  triggerButtons->addWidget(remove_);
  triggerButtons->addStretch();
  auto* triggers = new QVBoxLayout;
  triggers->addWidget(match_);
  triggers->addWidget(triggerList_);
  triggers->addLayout(triggerButtons);
  form->addRow(tr("Triggers:"), triggers);
  form->addRow(tr("Notifications:"), notifications_);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(refusal_);
  layout->addWidget(buttons_);

  // Every control has its key: Return takes OK, Escape Cancel, Alt+A applies.
  buttons_->button(QDialogButtonBox::Apply)->setText(tr("&Apply"));
  // OK does not accept the dialog directly: write() closes it once the answer says that the
  // settings were taken.
  connect(buttons_, &QDialogButtonBox::accepted, this, [this] { write(true); });
  // A button with the Apply role emits neither accepted nor rejected from the box, so its own
  // click is connected.
  connect(buttons_->button(QDialogButtonBox::Apply), &QPushButton::clicked, this,
          [this] { write(false); });
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Until reload() has its answer the window shows the defaults. This call also sets the enabled
  // states and fills the trigger list.
  showSettings(shown_);
}

// The answer comes on a later turn of the event loop and replaces whatever the fields hold by
// then, unsaved edits included.
void SettingsWindow::reload() {
  link_.readSettings([window = QPointer(this)](const SettingsAnswer& answer) {
    // The window may have been deleted between the request and the answer.
    if (!window) return;
    // Without settings there is nothing to show: the fields stay as they were and the reason
    // appears under them.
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
  // Kept whole as the base for editedSettings(), which takes from it what the window has no
  // control for.
  shown_ = settings;
  mode_->setCurrentIndex(mode_->findData(static_cast<int>(settings.policy.mode)));
  displayOff_->setChecked(settings.policy.stayAwakeWithDisplayOff);
  lid_->setChecked(settings.keepAwakeWithLidClosed);
  battery_->setChecked(settings.batteryRule.isEnabled);
  // Set here as well as through toggled, which is not emitted when the box already had this state.
  percent_->setEnabled(settings.batteryRule.isEnabled);
  onBattery_->setEnabled(settings.batteryRule.isEnabled);
  // Clamped while still 64 bits wide, so the narrowing to int cannot change the value. A stored
  // 250 shows as 100, while shown_ keeps 250.
  percent_->setValue(static_cast<int>(std::clamp<std::int64_t>(
      settings.batteryRule.stopBelowPercent, percent_->minimum(), percent_->maximum())));
  onBattery_->setChecked(settings.batteryRule.stopOnBattery);
  notifications_->setChecked(settings.showNotifications);

  match_->setCurrentIndex(match_->findData(static_cast<int>(settings.triggerMatch)));
  triggers_ = settings.triggers;
  // An open trigger dialog refers to a row of the list just replaced, so it is dismissed without
  // its result.
  if (dialog_) dialog_->reject();
  showTriggers(triggers_.empty() ? -1 : 0);
}

// Rebuilds the whole list, so that row i stands for triggers_[i]; editing and removing rely on
// that match.
void SettingsWindow::showTriggers(int current) {
  triggerList_->clear();
  for (const Trigger& trigger : triggers_) triggerList_->addItem(TriggerDialog::describe(trigger));
  // The note is a row without a trigger behind it. It cannot be selected, and the methods that
  // take a row compare it with triggers_.size(), not with the list's count.
  if (triggers_.empty()) {
    auto* none = new QListWidgetItem(tr("None: only the sessions you start keep awake"));
    none->setFlags(Qt::NoItemFlags);
    triggerList_->addItem(none);
  }
  triggerList_->setCurrentRow(current);
  // Called directly because currentRowChanged stays silent when the row does not change: after
  // clear() it is -1, and an empty list sets -1 again.
  followSelection();
}

// Sees the list's key presses before the list does. Returning true ends the event there; other
// keys and other objects go on to the base class.
bool SettingsWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched != triggerList_ || event->type() != QEvent::KeyPress)
    return QDialog::eventFilter(watched, event);
  switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Delete:
      removeTrigger();
      return true;
    // Taken here: passed on, the window's default button would take the settings and close it.
    case Qt::Key_Return:
    case Qt::Key_Enter:
      openTrigger(triggerList_->currentRow());
      return true;
    default:
      return QDialog::eventFilter(watched, event);
  }
}

void SettingsWindow::followSelection() {
  const int row = triggerList_->currentRow();
  // The lower bound comes first, since -1 cast to std::size_t would be a huge number. `selected`
  // also guards the indexing in the next statement.
  const bool selected = row >= 0 && static_cast<std::size_t>(row) < triggers_.size();
  // TriggerDialog has no page for a frontmost trigger, so such a row can be removed but not
  // edited.
  edit_->setEnabled(selected && !std::holds_alternative<Trigger::ApplicationFrontmost>(
                                    triggers_[static_cast<std::size_t>(row)].value()));
  remove_->setEnabled(selected);
  // Any and all differ only for two triggers or more.
  match_->setVisible(triggers_.size() >= 2);
}

void SettingsWindow::openTrigger(int row) {
  const bool adding = row < 0;
  if (!adding && (static_cast<std::size_t>(row) >= triggers_.size())) return;
  // One trigger dialog at a time: dialog_ follows the newest.
  if (dialog_) dialog_->reject();
  dialog_ = new TriggerDialog(this);
  // Closing deletes the dialog, and dialog_, a QPointer, then becomes null by itself.
  dialog_->setAttribute(Qt::WA_DeleteOnClose);
  dialog_->setWindowTitle(adding ? tr("Add a trigger") : tr("Change the trigger"));
  // Enter and a double click get here even when Edit is disabled. For a trigger without a page the
  // dialog is closed before it was ever shown.
  if (!adding && !dialog_->setTrigger(triggers_[static_cast<std::size_t>(row)])) {
    dialog_->close();
    return;
  }
  // The lambda holds its own pointer to this dialog, as dialog_ may point to another one later.
  connect(dialog_, &QDialog::accepted, this, [this, dialog = dialog_, row] {
    const std::optional<Trigger> made = dialog->trigger();
    if (!made) return;
    // The row is checked again against the list as it is now; a row that no longer exists turns
    // the edit into an addition at the end.
    if (row < 0 || static_cast<std::size_t>(row) >= triggers_.size()) {
      triggers_.push_back(*made);
      showTriggers(static_cast<int>(triggers_.size()) - 1);
    } else {
      triggers_[static_cast<std::size_t>(row)] = *made;
      showTriggers(row);
    }
  });
  // The keyboard comes back to the list, also where no window manager hands it back.
  connect(dialog_, &QDialog::finished, this, [this] {
    activateWindow();
    triggerList_->setFocus();
  });
  // open() makes the dialog modal to this window and returns at once; the result comes through the
  // connections above.
  dialog_->open();
}

void SettingsWindow::removeTrigger() {
  const int row = triggerList_->currentRow();
  if (row < 0 || static_cast<std::size_t>(row) >= triggers_.size()) return;
  triggers_.erase(triggers_.begin() + row);
  // Selects the trigger that moved up into the gap, or the new last one. Removing row 2 of 3 gives
  // min(2, 1) = 1; removing the sole trigger gives min(0, -1) = -1, no selection.
  showTriggers(std::min(row, static_cast<int>(triggers_.size()) - 1));
}

CompanionSettings SettingsWindow::editedSettings() const {
  // Starting from the settings last shown lets every field without a control pass through
  // unchanged.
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
  settings.triggers = triggers_;
  settings.triggerMatch = static_cast<TriggerMatch>(match_->currentData().toInt());
  return settings;
}

void SettingsWindow::write(bool close) {
  // Disabled until the answer arrives, so that a second click cannot start another write
  // meanwhile.
  buttons_->setEnabled(false);
  link_.writeSettings(editedSettings(),
                      [window = QPointer(this), close](const SettingsAnswer& answer) {
                        if (!window) return;
                        window->buttons_->setEnabled(true);
                        // Shows the new reason, or clears the one left by an earlier attempt when
                        // there is none.
                        window->showRefusal(answer.refused);
                        if (answer.refused) return;
                        // What the service returned becomes the new shown_, the base for the next
                        // edit after Apply.
                        if (answer.settings) window->showSettings(*answer.settings);
                        if (close) window->accept();
                      });
}

void SettingsWindow::showRefusal(const std::optional<std::string>& why) {
  refusal_->setText(why ? QString::fromStdString(*why) : QString());
  refusal_->setVisible(why.has_value());
  if (!why) return;
  // The wrapped lines' height is no minimum a window keeps by itself: the window grows to them.
  layout()->activate();
  // A wrapped label needs more height the narrower it is, so the height is asked for at the
  // present width. The window grows to it but does not shrink: 430 needed at a height of 400
  // resizes, 380 does not.
  const int needed =
      layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width()) : sizeHint().height();
  if (needed > height()) resize(width(), needed);
}

}  // namespace tarnwick
