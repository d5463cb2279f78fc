// The trigger dialog's pages, one per kind, and their checks.
#include "indicator/TriggerDialog.hpp"

#include <QFormLayout>
#include <QGridLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <set>
#include <variant>

#include "platform/log/LogText.hpp"

namespace tarnwick {
namespace {

/// The calendar's number of each weekday box, Monday first (1 = Sunday).
constexpr std::array<std::int64_t, 7> kDayNumbers{2, 3, 4, 5, 6, 7, 1};

/// The weekdays' short names by the calendar's number, Sunday first.
constexpr std::array<const char*, 7> kDayNames{QT_TRANSLATE_NOOP("tarnwick::TriggerDialog", "Sun"),
                                               QT_TRANSLATE_NOOP("tarnwick::TriggerDialog", "Mon"),
                                               QT_TRANSLATE_NOOP("tarnwick::TriggerDialog", "Tue"),
                                               QT_TRANSLATE_NOOP("tarnwick::TriggerDialog", "Wed"),
                                               QT_TRANSLATE_NOOP("tarnwick::TriggerDialog", "Thu"),
                                               QT_TRANSLATE_NOOP("tarnwick::TriggerDialog", "Fri"),
                                               QT_TRANSLATE_NOOP("tarnwick::TriggerDialog", "Sat")};

// Minutes since midnight, with seconds dropped: 17:30 gives 17 × 60 + 30 = 1050.
std::int64_t minuteOf(const QTime& time) {
  return time.hour() * 60 + time.minute();
}

// Wraps any minute, negative ones too, into 0 to 1439, as QTime is invalid outside a day. 1500
// gives 60, shown as 01:00; -30 gives -30 + 1440 = 1410, shown as 23:30.
QTime timeOf(std::int64_t minute) {
  // Stored minutes are not reduced; a window beyond a day's shows as its time of day.
  const std::int64_t inDay = ((minute % 1440) + 1440) % 1440;
  return QTime(static_cast<int>(inDay / 60), static_cast<int>(inDay % 60));
}

/// A time of day as the dialog's time boxes show it.
QString clockText(std::int64_t minute) {
  return timeOf(minute).toString(QStringLiteral("HH:mm"));
}

/// A name the person gave, as one line: control characters escaped.
QString nameText(const std::string& name) {
  // These names end up in one-line list rows, which a line break inside a name would split.
  return QString::fromStdString(escapeLogText(name));
}

// Wraps a kind's layout in a widget for the stack. The margins are zero because the dialog's own
// layout already has them; the stack becomes the widget's parent when the page is added.
QWidget* page(QLayout* layout) {
  auto* widget = new QWidget;
  layout->setContentsMargins(0, 0, 0, 0);
  widget->setLayout(layout);
  return widget;
}

}  // namespace

// Builds one page per kind, then connects the fields, then shows the first kind. The order of the
// pages matters: setKind() uses the value of a Kind as the page's index, so each addWidget() below
// must come at the place of its kind.
TriggerDialog::TriggerDialog(QWidget* parent)
    : QDialog(parent),
      kind_(new QComboBox),
      pages_(new QStackedWidget),
      program_(new QLineEdit),
      volume_(new QLineEdit),
      percent_(new QSpinBox),
      start_(new QTimeEdit(QTime(9, 0))),
      end_(new QTimeEdit(QTime(17, 0))),
      days_{},
      problem_(new QLabel),
      buttons_(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel)) {
  setWindowTitle(tr("Trigger"));
  // The kind travels as item data, which trigger() and problem() read back; the translated text is
  // for display alone.
  kind_->addItem(tr("A program is running"), static_cast<int>(Kind::program));
  kind_->addItem(tr("An external display is connected"), static_cast<int>(Kind::display));
  kind_->addItem(tr("A volume is mounted"), static_cast<int>(Kind::volume));
  kind_->addItem(tr("The power adapter is connected"), static_cast<int>(Kind::adapter));
  kind_->addItem(tr("The battery is charged enough"), static_cast<int>(Kind::battery));
  kind_->addItem(tr("The time is within a window"), static_cast<int>(Kind::time));

  program_->setPlaceholderText(tr("its file name, such as vlc"));
  auto* programForm = new QFormLayout;
  programForm->addRow(tr("&Program:"), program_);
  pages_->addWidget(page(programForm));

  auto* nothing = new QVBoxLayout;
  nothing->addWidget(new QLabel(tr("Holds while any external display is connected.")));
  pages_->addWidget(page(nothing));

  volume_->setPlaceholderText(tr("its label, as under /media"));
  auto* volumeForm = new QFormLayout;
  volumeForm->addRow(tr("&Volume:"), volume_);
  pages_->addWidget(page(volumeForm));

  auto* adapter = new QVBoxLayout;
  adapter->addWidget(new QLabel(tr("Holds while the computer runs on the power adapter.")));
  pages_->addWidget(page(adapter));

  // The box itself keeps the percentage from 1 to 100, which is why problem() has no check for it.
  percent_->setRange(1, 100);
  percent_->setValue(50);
  percent_->setSuffix(QStringLiteral(" %"));
  auto* batteryForm = new QFormLayout;
  batteryForm->addRow(tr("Charge at &least:"), percent_);
  batteryForm->addRow(new QLabel(tr("Also holds where no battery charge is known.")));
  pages_->addWidget(page(batteryForm));

  start_->setDisplayFormat(QStringLiteral("HH:mm"));
  end_->setDisplayFormat(QStringLiteral("HH:mm"));
  auto* dayRow = new QHBoxLayout;
  // Box i stands for kDayNumbers[i]: box 0 is Monday (2) and box 6 is Sunday (1). The same index
  // links box and number in setTrigger() and trigger().
  for (std::size_t i = 0; i < days_.size(); ++i) {
    days_[i] = new QCheckBox(dayName(kDayNumbers[i]));
    dayRow->addWidget(days_[i]);
    connect(days_[i], &QCheckBox::toggled, this, &TriggerDialog::check);
  }
  auto* timeForm = new QFormLayout;
  timeForm->addRow(tr("&From:"), start_);
  timeForm->addRow(tr("&Until:"), end_);
  timeForm->addRow(tr("On:"), dayRow);
  timeForm->addRow(
      new QLabel(tr("No day ticked: every day. An end before the start runs past "
                    "midnight.")));
  pages_->addWidget(page(timeForm));

  problem_->setStyleSheet(QStringLiteral("color: #c0392b;"));
  problem_->setTextFormat(Qt::PlainText);
  problem_->setWordWrap(true);

  auto* form = new QFormLayout;
  form->addRow(tr("&Keep awake while:"), kind_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(pages_);
  layout->addWidget(problem_);
  layout->addStretch();
  layout->addWidget(buttons_);

  // Connected after the items and pages exist, since adding the first item already changes the
  // current index. When setKind() itself moves the index, this calls it a second time; that inner
  // call finds the index in place and the recursion ends.
  connect(kind_, &QComboBox::currentIndexChanged, this,
          [this] { setKind(static_cast<Kind>(kind_->currentData().toInt())); });
  connect(program_, &QLineEdit::textChanged, this, &TriggerDialog::check);
  connect(volume_, &QLineEdit::textChanged, this, &TriggerDialog::check);
  connect(start_, &QTimeEdit::timeChanged, this, &TriggerDialog::check);
  connect(end_, &QTimeEdit::timeChanged, this, &TriggerDialog::check);
  // OK closes the dialog only when the fields make a trigger, so whoever handles accepted() can
  // read it from trigger().
  connect(buttons_, &QDialogButtonBox::accepted, this, [this] {
    if (trigger()) accept();
  });
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // The first item is current already and sends no change, so the call is made here. It also runs
  // check(): with an empty program name the dialog opens with its problem line shown and OK
  // disabled.
  setKind(Kind::program);
}

// The one place where the kind changes, by the person's choice or by setTrigger(): it keeps the
// box, the page, the problem line and the dialog's size in step.
void TriggerDialog::setKind(Kind kind) {
  kind_->setCurrentIndex(kind_->findData(static_cast<int>(kind)));
  pages_->setCurrentIndex(static_cast<int>(kind));
  // The dialog takes the size of the kind shown, not of the largest: the pages' new policies and
  // the kind's problem line are in the size it takes at once, not at the next layout pass.
  for (int i = 0; i < pages_->count(); ++i) {
    // An ignored size hint counts for nothing in the stack's own hint, which otherwise is as large
    // as its largest page.
    const QSizePolicy::Policy policy =
        i == pages_->currentIndex() ? QSizePolicy::Preferred : QSizePolicy::Ignored;
    pages_->widget(i)->setSizePolicy(policy, policy);
  }
  pages_->updateGeometry();
  // Runs before adjustSize(), because showing or hiding the problem line changes the height
  // needed.
  check();
  adjustSize();
}

// Fills the fields of the trigger's kind, then switches to its page. Returns false, with the
// dialog unchanged, for a kind that has no page.
bool TriggerDialog::setTrigger(const Trigger& trigger) {
  // One overload per kind of trigger: std::visit needs them all, so a kind added to the variant
  // does not compile until it is handled here. As a local class it may use the dialog's private
  // fields.
  struct Show {
    TriggerDialog& dialog;
    // On this system the identifier field carries the program's file name, as trigger() fills it.
    std::optional<Kind> operator()(const Trigger::ApplicationRunning& t) const {
      dialog.program_->setText(QString::fromStdString(t.bundleIdentifier));
      return Kind::program;
    }
    // No page offers this kind, and an empty result makes setTrigger() return false.
    std::optional<Kind> operator()(const Trigger::ApplicationFrontmost&) const {
      return std::nullopt;
    }
    std::optional<Kind> operator()(const Trigger::ExternalDisplayConnected&) const {
      return Kind::display;
    }
    std::optional<Kind> operator()(const Trigger::VolumeMounted& t) const {
      dialog.volume_->setText(QString::fromStdString(t.name));
      return Kind::volume;
    }
    std::optional<Kind> operator()(const Trigger::PowerAdapterConnected&) const {
      return Kind::adapter;
    }
    std::optional<Kind> operator()(const Trigger::BatteryAtLeast& t) const {
      // Clamped to the box's range before narrowing to int: a stored 0 shows as 1 and 130 as 100.
      dialog.percent_->setValue(static_cast<int>(std::clamp<std::int64_t>(t.percent, 1, 100)));
      return Kind::battery;
    }
    std::optional<Kind> operator()(const Trigger::BetweenTimes& t) const {
      dialog.start_->setTime(timeOf(t.startMinute));
      dialog.end_->setTime(timeOf(t.endMinute));
      for (std::size_t i = 0; i < kDayNumbers.size(); ++i)
        dialog.days_[i]->setChecked(t.weekdays.contains(kDayNumbers[i]));
      return Kind::time;
    }
  };
  const std::optional<Kind> kind = std::visit(Show{*this}, trigger.value());
  if (!kind) return false;
  // Comes after the fields are filled, so that its check() judges the new values under the new
  // kind.
  setKind(*kind);
  return true;
}

// Builds the trigger from the page shown; what was typed on the other pages is left out. Empty
// while problem() has something to say.
std::optional<Trigger> TriggerDialog::trigger() const {
  if (!problem().isEmpty()) return std::nullopt;
  switch (static_cast<Kind>(kind_->currentData().toInt())) {
    case Kind::program:
      // Trimmed just as problem() does, so " vlc " becomes "vlc" and a name of spaces alone does
      // not get this far.
      return Trigger::applicationRunning(program_->text().trimmed().toStdString());
    case Kind::display:
      return Trigger::externalDisplayConnected();
    case Kind::volume:
      return Trigger::volumeMounted(volume_->text().trimmed().toStdString());
    case Kind::adapter:
      return Trigger::powerAdapterConnected();
    case Kind::battery:
      return Trigger::batteryAtLeast(percent_->value());
    case Kind::time: {
      // No box ticked leaves the set empty, which means every day. With Monday and Sunday ticked
      // it holds 1 and 2.
      std::set<std::int64_t> weekdays;
      for (std::size_t i = 0; i < kDayNumbers.size(); ++i)
        if (days_[i]->isChecked()) weekdays.insert(kDayNumbers[i]);
      // The start may be later than the end: 22:00 to 06:00 gives 1320 and 360, a window that runs
      // past midnight.
      return Trigger::betweenTimes(minuteOf(start_->time()), minuteOf(end_->time()),
                                   std::move(weekdays));
    }
  }
  return std::nullopt;
}

// The rules for a valid entry, in one place: check() shows the sentence and trigger() refuses
// while there is one. An empty string means the fields are in order.
QString TriggerDialog::problem() const {
  switch (static_cast<Kind>(kind_->currentData().toInt())) {
    case Kind::program:
      if (program_->text().trimmed().isEmpty()) return tr("Name the program.");
      break;
    case Kind::volume:
      if (volume_->text().trimmed().isEmpty()) return tr("Name the volume.");
      break;
    case Kind::time:
      // Such a window never holds.
      if (start_->time() == end_->time())
        return tr("The window needs an end other than its start.");
      break;
    // Nothing to check: two of these pages have no input, and the battery's box limits itself.
    case Kind::display:
    case Kind::adapter:
    case Kind::battery:
      break;
  }
  return {};
}

// The line for a trigger in the settings window's list. The window also measures it for the list's
// minimum width, so longer wording widens the window.
QString TriggerDialog::describe(const Trigger& trigger) {
  // Whole sentences with the names and numbers as placeholders, so that each language orders
  // them as it needs.
  struct Words {
    QString operator()(const Trigger::ApplicationRunning& t) const {
      return tr("%1 is running").arg(nameText(t.bundleIdentifier));
    }
    QString operator()(const Trigger::ApplicationFrontmost& t) const {
      return tr("%1 is in front — never holds here: this system does not tell which program is in "
                "front")
          .arg(nameText(t.bundleIdentifier));
    }
    QString operator()(const Trigger::ExternalDisplayConnected&) const {
      return tr("an external display is connected");
    }
    QString operator()(const Trigger::VolumeMounted& t) const {
      return tr("the volume %1 is mounted").arg(nameText(t.name));
    }
    QString operator()(const Trigger::PowerAdapterConnected&) const {
      return tr("the power adapter is connected");
    }
    QString operator()(const Trigger::BatteryAtLeast& t) const {
      // The stored number as it is, without the clamping of the dialog's box: 130 reads as 130
      // here.
      return tr("the battery is charged to at least %1 %").arg(t.percent);
    }
    QString operator()(const Trigger::BetweenTimes& t) const {
      const QString start = clockText(t.startMinute);
      const QString end = clockText(t.endMinute);
      // An empty set means every day, so the sentence leaves the days out.
      if (t.weekdays.empty()) return tr("it is between %1 and %2").arg(start, end);
      // Monday first, as the day boxes; a day that is none after them.
      QStringList days;
      // Walks the boxes' order instead of the set's, which sorts Sunday (1) first: {1, 2} reads
      // "Mon, Sun".
      for (const std::int64_t day : kDayNumbers)
        if (t.weekdays.contains(day)) days << dayName(day);
      // Stored days are not limited to 1 to 7; a 9 is listed as the bare number after the named
      // days.
      for (const std::int64_t day : t.weekdays)
        if (day < 1 || day > 7) days << dayName(day);
      return tr("it is between %1 and %2 on %3")
          .arg(start, end, days.join(tr(", ", "between the weekdays of a time window")));
    }
  };
  return std::visit(Words{}, trigger.value());
}

// The name for a calendar number: 1 is entry 0, Sunday, and 7 is entry 6, Saturday. Other numbers
// come back as digits, which also keeps the index inside the table.
QString TriggerDialog::dayName(std::int64_t day) {
  if (day < 1 || day > 7) return QString::number(day);
  // The table holds the untranslated words, marked for translation; they are looked up at each
  // call, in the language then loaded.
  return tr(kDayNames[static_cast<std::size_t>(day - 1)]);
}

// Brings the problem line and the OK button in line with the fields. It runs on each change of a
// name, time or day and at the end of setKind().
void TriggerDialog::check() {
  const QString why = problem();
  problem_->setText(why);
  problem_->setVisible(!why.isEmpty());
  buttons_->button(QDialogButtonBox::Ok)->setEnabled(why.isEmpty());
}

}  // namespace tarnwick
