// The installer window and its two actions.
#include "installer/Installer.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <optional>

#include "installer/ElevatedRun.hpp"
#include "installer/macos/AdministratorScript.hpp"
#include "installer/macos/InstallCommand.hpp"
#include "installer/macos/MainBundle.hpp"
#include "installer/macos/Staging.hpp"

namespace tarnwick {
namespace {

const char* const removedText =
    QT_TRANSLATE_NOOP("tarnwick::Installer", "Removed, and the lid override is cleared.");
/// The Linux step's administrator program comes with the package that holds the helper.
const char* const kMissingPackageText = QT_TRANSLATE_NOOP(
    "tarnwick::Installer",
    "The tarnwick-lid package is not installed. Install it first (sudo apt install tarnwick-lid), "
    "then press Install again.");

// Sizes are in device-independent pixels, the unit of the window's own geometry, so that text
// keeps its proportion to the 440 by 400 window on every screen.
constexpr int windowWidth = 440;
constexpr int windowHeight = 400;
constexpr int iconSize = 76;
constexpr int textWidth = 360;
constexpr int detailLines = 3;

/// A marked text of the window, or of its profile, in the person's language.
QString translated(std::string_view text) {
  // Each marked text is a whole literal, so the view ends where its terminating zero is.
  return QCoreApplication::translate("tarnwick::Installer", text.data());
}

bool isDark(const QPalette& palette) {
  return palette.color(QPalette::Window).lightness() < 128;
}

QColor systemGreen() {
  return isDark(QApplication::palette()) ? QColor(0x30, 0xD1, 0x58) : QColor(0x34, 0xC7, 0x59);
}

QColor secondaryLabelColor() {
  const QPalette palette = QApplication::palette();
  QColor color = palette.color(QPalette::WindowText);
  color.setAlphaF(isDark(palette) ? 0.55F : 0.5F);
  return color;
}

void setTextColor(QLabel* label, const QColor& color) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
}

QFont systemFont(int size, QFont::Weight weight = QFont::Normal) {
  QFont font = QApplication::font();
  font.setPixelSize(size);
  font.setWeight(weight);
  return font;
}

/// The application's icon, scaled proportionally to fit a square of `size`.
QPixmap iconPixmap(int size, qreal pixelRatio) {
  QIcon icon = QGuiApplication::windowIcon();
  if (icon.isNull()) icon = QIcon(QStringLiteral(":/orvu.tarnwick.lid/AppIcon.png"));
  const QSize largest = icon.actualSize(QSize(1024, 1024));
  QPixmap pixmap = icon.pixmap(largest).scaled(QSize(size, size) * pixelRatio, Qt::KeepAspectRatio,
                                               Qt::SmoothTransformation);
  pixmap.setDevicePixelRatio(pixelRatio);
  return pixmap;
}

QLabel* makeLabel(const QString& text, const QFont& font) {
  auto* label = new QLabel(text);
  label->setFont(font);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

bool isExecutableFile(const std::filesystem::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

bool somethingExists(const std::filesystem::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

// The detail line's text for a step that failed: "Could not copy “…”: No such file or directory."
std::string failureText(const SystemError& error) {
  return "Could not " + error.message() + ".";
}

}  // namespace

Installer::Installer(InstallerSetup setup, QObject* parent)
    : QObject(parent),
      setup_(std::move(setup)),
      window_(std::make_unique<QWidget>(
          nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                       Qt::WindowCloseButtonHint)),
      statusLabel_(new QLabel(window_.get())),
      detailLabel_(new QLabel(window_.get())),
      actionButton_(new QPushButton(window_.get())),
      removeButton_(new QPushButton(tr("Remove"), window_.get())) {
  window_->installEventFilter(this);
}

Installer::~Installer() = default;

void Installer::buildWindow() {
  QWidget* window = window_.get();
  window->setWindowTitle(QStringLiteral("Tarnwick Lid"));
  window->setFixedSize(windowWidth, windowHeight);

  auto* icon = new QLabel;
  icon->setFixedSize(iconSize, iconSize);
  icon->setAlignment(Qt::AlignCenter);
  icon->setPixmap(iconPixmap(iconSize, window->devicePixelRatioF()));

  QLabel* title = makeLabel(QStringLiteral("Tarnwick Lid"), systemFont(22, QFont::DemiBold));

  QLabel* body = makeLabel(translated(setup_.profile.body), systemFont(12));
  setTextColor(body, secondaryLabelColor());
  body->setWordWrap(true);
  // A wrapping label in a box layout is not given the height its width needs; it gets it here.
  body->setFixedSize(textWidth, body->heightForWidth(textWidth));

  statusLabel_->setFont(systemFont(13, QFont::Medium));
  statusLabel_->setAlignment(Qt::AlignCenter);

  // Up to three lines; the line keeps their height so that the buttons stay in place.
  detailLabel_->setFont(systemFont(11));
  setTextColor(detailLabel_, secondaryLabelColor());
  detailLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  detailLabel_->setWordWrap(true);
  detailLabel_->setFixedSize(textWidth,
                             detailLines * QFontMetrics(detailLabel_->font()).lineSpacing());

  actionButton_->setDefault(true);
  connect(actionButton_, &QPushButton::clicked, this, &Installer::install);
  connect(removeButton_, &QPushButton::clicked, this, &Installer::remove);
  auto* buttons = new QWidget;
  auto* row = new QHBoxLayout(buttons);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  row->addWidget(removeButton_);
  row->addWidget(actionButton_);

  auto* stack = new QVBoxLayout(window);
  stack->setContentsMargins(32, 28, 32, 26);
  stack->setSpacing(0);
  stack->addWidget(icon, 0, Qt::AlignHCenter);
  stack->addSpacing(4);
  stack->addWidget(title, 0, Qt::AlignHCenter);
  stack->addSpacing(12);
  stack->addWidget(body, 0, Qt::AlignHCenter);
  stack->addSpacing(18);
  stack->addWidget(statusLabel_, 0, Qt::AlignHCenter);
  stack->addSpacing(12);
  stack->addWidget(detailLabel_, 0, Qt::AlignHCenter);
  stack->addSpacing(12);
  stack->addWidget(buttons, 0, Qt::AlignHCenter);
  stack->addStretch(1);

  if (const QScreen* screen = window->screen()) {
    window->move(screen->availableGeometry().center() - window->rect().center());
  }
  window->show();
  window->raise();
  window->activateWindow();
}

void Installer::refresh() {
  const bool installed = helperIsInstalled();
  statusLabel_->setText(installed ? tr("Installed") : tr("Not installed"));
  setTextColor(statusLabel_, installed ? systemGreen() : secondaryLabelColor());
  actionButton_->setText(installed ? tr("Reinstall") : tr("Install"));
  removeButton_->setVisible(installed);
  if (installed && detailLabel_->text().isEmpty())
    detailLabel_->setText(translated(setup_.profile.guidanceText));
  busy_ = false;
  actionButton_->setEnabled(true);
  removeButton_->setEnabled(true);
}

void Installer::install() {
  run(false);
}

void Installer::remove() {
  run(true);
}

void Installer::run(bool remove) {
  if (busy_) return;
  busy_ = true;
  actionButton_->setEnabled(false);
  removeButton_->setEnabled(false);
  statusLabel_->setText(remove ? tr("Removing…") : tr("Installing…"));
  setTextColor(statusLabel_, secondaryLabelColor());
  detailLabel_->setText(translated(setup_.profile.passwordText));
  // Queued, so that the window shows the busy state before the password prompt takes over; the
  // context object drops the call if the installer is gone by then.
  QTimer::singleShot(0, this, [this, remove] { perform(remove); });
}

void Installer::perform(bool remove) {
  // The main thread blocks until the script ends: the busy state goes to the screen first.
  window_->repaint();
  detailLabel_->setText(QString::fromStdString(administer(remove)));
  // Presses made while the main thread was blocked are still queued: they are delivered now, while
  // the buttons are disabled and the run is busy, so that they do nothing.
  QCoreApplication::processEvents();
  // refresh() may put its guidance into an empty detail line; this run's outcome stays instead.
  const QString outcome = detailLabel_->text();
  refresh();
  detailLabel_->setText(outcome);
}

std::string Installer::administer(bool remove) {
  // The detail line after the administrator step ends with `error`, or without one.
  const auto text = [](std::string_view english) { return translated(english).toStdString(); };
  const auto outcome = [this, remove, text](const ElevatedResult& run) -> std::string {
    if (run) return text(remove ? removedText : setup_.profile.installedText);
    if (run.error().number == kCancelledNumber) return tr("Cancelled.").toStdString();
    if (!run.error().message) return tr("The install did not finish.").toStdString();
    // The elevation's own sentence is translated; what the programs said follows as they said it.
    std::string message = *run.error().message;
    for (const std::string_view sentence : {kNoPromptSentence, kNoRightsSentence})
      if (message.starts_with(sentence)) message.replace(0, sentence.size(), text(sentence));
    return message;
  };
  if (setup_.profile.step == InstallerProfile::Step::adminProgram) {
    // The package placed every file: the fixed administrator program switches the services.
    // Without the package there is nothing to switch, and no password to ask for.
    if (::access(setup_.adminProgram.c_str(), X_OK) != 0) return text(kMissingPackageText);
    if (setup_.beforeElevating) setup_.beforeElevating();
    return outcome(runElevated(setup_.elevationProgram,
                               {setup_.adminProgram.string(), remove ? "remove" : "install"}));
  }

  const MainBundle bundle = MainBundle::containing(setup_.executable);
  if (!bundle.resources) return tr("This copy of Tarnwick Lid is damaged.").toStdString();
  const Result<Staging> staging =
      stage(bundle.bundle, *bundle.resources, setup_.temporaryDirectory);
  if (!staging) return failureText(staging.error());
  std::string detail;
  if (const auto script = AdministratorScript::prepare(
          administratorStatement(shellCommand(*staging, remove)), setup_.elevationProgram)) {
    if (setup_.beforeElevating) setup_.beforeElevating();
    detail = outcome(script->execute());
  } else {
    detail = tr("Could not prepare the command.").toStdString();
  }
  // The staged copies served this run only; a failure to remove them follows the outcome.
  if (const Result<void> removed = unstage(*staging); !removed) {
    detail += ' ';
    detail += failureText(removed.error());
  }
  return detail;
}

bool Installer::eventFilter(QObject* watched, QEvent* event) {
  // Return presses the action button wherever the focus is, as a window's default button does.
  if (watched == window_.get() && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
      actionButton_->click();
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

bool Installer::helperIsInstalled() const {
  if (qEnvironmentVariableIsSet("TARNWICK_LID_PREVIEW")) return false;
  return isExecutableFile(setup_.daemonBinary) && somethingExists(setup_.daemonJob);
}

}  // namespace tarnwick
