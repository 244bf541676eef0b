/*
 * Turns a plain line edit into a masked one with a checkable action that switches its echo mode.
 */
#include "ui/dialogs/PasswordEdit.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QStyle>

void SetUpPasswordEdit(QLineEdit* AEdit)
{
  AEdit->setEchoMode(QLineEdit::Password);
  AEdit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
  QAction* Reveal = AEdit->addAction(QApplication::style()->standardIcon(QStyle::SP_FileDialogContentsView),
                                     QLineEdit::TrailingPosition);
  // Built from the edit's own name, so ebNewPassword gives ebNewPasswordReveal; the edit must be
  // named before the call.
  Reveal->setObjectName(AEdit->objectName() + QStringLiteral("Reveal"));
  Reveal->setToolTip(QStringLiteral("Show password"));
  Reveal->setCheckable(true);
  // AEdit is also the connection's context, so the captured pointer is not used once the edit is
  // destroyed.
  QObject::connect(Reveal, &QAction::toggled, AEdit,
                   [AEdit](bool AShown) { AEdit->setEchoMode(AShown ? QLineEdit::Normal : QLineEdit::Password); });
}
