/*
 * Turns the notify sink's warnings, questions, beeps and wait cursor into Qt calls, and shows
 * information boxes unless a replaceable hook takes their text. Every box goes through RunBox,
 * which passes the text through BoxText and shows it as plain text. ConfirmButtons become Qt's
 * standard buttons on the way in, and the pressed button becomes a ConfirmAnswer on the way out.
 * The box's owner is the active window, else the main window given to the sink. One function-local
 * hook is shared by SetInformationHook and ShowInformation.
 */
#include "app/ui/MessageBoxes.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>

#include <string>

#include "app/ShellRules.h"

namespace tintara {

namespace {

// A function-local static is made on first use, so it exists before any caller reaches it.
InformationHook& Hook() {
  static InformationHook hook;
  return hook;
}

QMessageBox::StandardButtons ButtonsOf(ConfirmButtons b) {
  switch (b) {
    case ConfirmButtons::OkCancel:
      return QMessageBox::Ok | QMessageBox::Cancel;
    case ConfirmButtons::YesNo:
      return QMessageBox::Yes | QMessageBox::No;
    case ConfirmButtons::YesNoCancel:
      return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
  }
  // Reached only for a value outside the three enum cases; the box then offers Ok alone.
  return QMessageBox::Ok;
}

// Any button not listed, Cancel included, reads as Cancel.
ConfirmAnswer AnswerOf(int button) {
  switch (button) {
    case QMessageBox::Ok:
      return ConfirmAnswer::Ok;
    case QMessageBox::Yes:
      return ConfirmAnswer::Yes;
    case QMessageBox::No:
      return ConfirmAnswer::No;
    default:
      return ConfirmAnswer::Cancel;
  }
}

// A box whose text is never read as rich text.
int RunBox(QWidget* owner, QMessageBox::Icon icon, const QString& caption, std::string_view text,
           QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton) {
  // The box lives on the stack: exec() runs a modal loop, and the box is destroyed when RunBox
  // returns.
  QMessageBox box(icon, caption, BoxText(text), buttons, owner);
  box.setTextFormat(Qt::PlainText);
  // NoButton leaves the default button to QMessageBox's own choice; Confirm passes it.
  if (defaultButton != QMessageBox::NoButton) box.setDefaultButton(defaultButton);
  return box.exec();
}

}  // namespace

QString BoxText(std::string_view utf8) {
  QString s = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
  // "\r\n" must be replaced first, or the lone-'\r' pass would turn each pair into two breaks;
  // e.g. "a\r\nb\rc" becomes "a\nb\nc".
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return s;
}

QString WarningCaption() {
  return QStringLiteral("%1 (%2)").arg(QString::fromUtf8(shell::kWarningWord),
                                       QString::fromUtf8(shell::kProductName));
}

QWidget* CQtNotifySink::Owner() const {
  // main_ may still be null, as the constructor's default; the box then has no parent.
  if (QWidget* w = QApplication::activeWindow()) return w;
  return main_;
}

void CQtNotifySink::Warning(std::string_view text) {
  RunBox(Owner(), QMessageBox::Warning, WarningCaption(), text, QMessageBox::Ok, QMessageBox::Ok);
}

ConfirmAnswer CQtNotifySink::Confirm(std::string_view text, ConfirmButtons buttons) {
  return AnswerOf(RunBox(Owner(), QMessageBox::Question, QString::fromUtf8(shell::kProductName), text,
                         ButtonsOf(buttons), QMessageBox::NoButton));
}

void CQtNotifySink::Beep() { QApplication::beep(); }

void CQtNotifySink::BeginWait() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }

// Qt's override cursors stack, so each EndWait undoes exactly one BeginWait and the calls must
// pair.
void CQtNotifySink::EndWait() { QGuiApplication::restoreOverrideCursor(); }

// Hands back the previous hook so the caller can put it back later; setting an empty function
// brings the boxes back.
InformationHook SetInformationHook(InformationHook hook) {
  InformationHook old = std::move(Hook());
  Hook() = std::move(hook);
  return old;
}

void ShowInformation(std::string_view text) {
  // An empty std::function tests false, so only a set hook diverts the text.
  if (Hook()) {
    Hook()(text);
    return;
  }
  // Unlike the sink there is no main-window fallback: with no active window the box has no owner.
  QWidget* owner = QApplication::activeWindow();
  RunBox(owner, QMessageBox::Information, QString::fromUtf8(shell::kProductName), text, QMessageBox::Ok,
         QMessageBox::Ok);
}

}  // namespace tintara
